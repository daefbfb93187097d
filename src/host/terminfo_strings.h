// The current terminal's terminfo strings. Kept in a file of its own
// because <term.h> defines a macro for every capability name (bell, lines, columns, ...).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/input_decoder.h"

namespace aero::host {

// Reads the terminfo entry that TERM names (libtinfo only: no curses screen is set up, so
// nothing is sent and there is no alternate screen). False, with error naming TERM and an
// entry to try instead, when the entry is unknown or cannot place the cursor.
bool SetUpTerminfo(std::string& error);

// The bytes of the named string capability, padding applied; empty when there is none.
std::string CapabilityBytes(const char* name);

// The bytes that move the cursor to the 0-based row and column; empty when there are none.
std::string CursorAddressBytes(int row, int col);

// The bytes that switch bracketed paste on and off: the entry's BE and BD; xterm's
// (ESC [ ? 2004 h and l) for the families that take it, by the name TERM gives (xterm,
// tmux, screen, rxvt, st, foot, kitty, alacritty, up to the first "-" or "."); empty
// for any other terminal, which would show them.
struct BracketedPaste {
  std::string on;
  std::string off;
};
BracketedPaste BracketedPasteBytes();

// The key capabilities of the current terminal: every string capability whose name begins
// with k, the standard ones and the entry's own (kHOM5, kUP, ...), as the entry spells them.
std::vector<KeyString> ReadKeyStrings();

}  // namespace aero::host
