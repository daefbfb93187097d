/*
 * Reverse lookup from Unicode to code page 437 by linear table search.
 */
#include "services/host/cp437.h"

namespace aero::host {

std::optional<uint8_t> Cp437FromUnicode(char32_t cp) {
  if (cp < 128) return std::nullopt;
  // Byte 255 is never returned.
  for (int byte = 128; byte <= 254; ++byte) {
    if (kCp437ToUnicode[byte] == cp) return static_cast<uint8_t>(byte);
  }
  return std::nullopt;
}

}  // namespace aero::host
