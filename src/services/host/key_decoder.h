// Terminal keys to PC key pairs (character code, scan code), as the PC keyboard gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "services/host/pc_types.h"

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
// is no PC key (kmous, kf13, Shift+Up as kUP): the terminal's sequence for it then gives
// nothing.
std::optional<Key> KeyOfCapability(std::string_view name);

// A sequence that terminals send while TERM names another one, with its PC key.
struct FallbackKey {
  const char* bytes;
  Key key;
};

// The fallback sequences, in the order they are tried: one an entry already binds (or that
// is a prefix of one of its keys) is left to the entry.
std::span<const FallbackKey> FallbackKeys();

}  // namespace aero::host
