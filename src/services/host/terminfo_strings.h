// The current ncurses terminal's terminfo strings, read and edited. Kept in a file of its own
// because <term.h> defines a macro for every capability name (bell, lines, columns, ...).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "services/host/input_decoder.h"

namespace aero::host {

// Removes the switch to and from the alternate screen (smcup/rmcup) from the current
// terminal, so that what the program drew last stays on the terminal when it ends, as it
// did on the PC. newterm has already queued smcup by then: the result is the bytes that
// undo it, to be sent once ncurses has flushed what it queued.
std::string DropAlternateScreen();

// The bytes of the named string capability, padding applied; empty when there is none.
std::string CapabilityBytes(const char* name);

// The bytes that move the cursor to the 0-based row and column; empty when there are none.
std::string CursorAddressBytes(int row, int col);

// The key capabilities of the current terminal: every string capability whose name begins
// with k, the standard ones and the entry's own (kHOM5, kUP, ...), as the entry spells them.
std::vector<KeyString> ReadKeyStrings();

// The key capabilities of the named terminfo entry, read with setupterm; nullopt when the
// entry is unknown. Replaces the current terminal: not for use while a screen is up.
std::optional<std::vector<KeyString>> ReadKeyStringsOf(const char* term);

}  // namespace aero::host
