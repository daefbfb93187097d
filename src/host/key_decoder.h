// Terminal keys to PC key pairs (character code, scan code), as the PC keyboard gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/pc_types.h"

namespace aero::host {

// Decodes one character into a PC key. Pure and table-driven.
class KeyDecoder {
 public:
  // Printable keys and control keys carry their key's scan code; Enter is (13, 28) and
  // Backspace (8, 14) whatever the terminal sends; characters above 127 give their code
  // page 437 byte with scan code 0. nullopt for a character code page 437 lacks.
  std::optional<Key> decode(uint32_t character) const;
};

// The PC's Alt key pair for a letter or digit typed with Alt: character 0 and the Alt scan
// code (Alt+D is (0, 32), Alt+1 (0, 120)); nullopt for any other character.
std::optional<Key> AltKey(char ch);

// The PC key a terminfo key capability (kcuu1, kHOM5, kspd, ...) stands for; nullopt when it
// names none (kmous, kf13, Shift+Up as kUP): the terminal's sequence for it then gives the
// key xterm's form of it names (XtermKey), or nothing.
std::optional<Key> KeyOfCapability(std::string_view name);

// The PC key of a whole control sequence in xterm's forms (ESC [ params final or ESC O
// params final), which tmux and screen send whatever TERM says: F1-F12 in their SS3 and CSI
// forms; the cursor keys, Home, End, Ins, Del, PgUp and PgDn with and without modifiers
// (Shift gives the plain key and Ctrl the PC's Ctrl key, as the PC's BIOS gives them); the
// keypad in application mode. nullopt for a form with no PC key (Alt with any key, Shift or
// Ctrl with a function key, a report such as a mouse click or the focus).
std::optional<Key> XtermKey(std::string_view sequence);

// A sequence that terminals send while TERM names another one and that is not of xterm's
// forms, with its PC key.
struct FallbackKey {
  const char* bytes;
  Key key;
};

// The fallback sequences: one an entry already binds (or that is a prefix of one of its
// keys) is left to the entry.
std::span<const FallbackKey> FallbackKeys();

}  // namespace aero::host
