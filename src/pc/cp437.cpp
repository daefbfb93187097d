#include "pc/cp437.h"

#include <climits>
#include <cwchar>
#include <cwctype>

namespace aero::host {

std::optional<std::string> GlyphInLocale(char32_t cp) {
  const auto wc = static_cast<wchar_t>(cp);
  if (!std::iswprint(static_cast<wint_t>(wc)) || ::wcwidth(wc) != 1) return std::nullopt;
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  const size_t n = std::wcrtomb(bytes, wc, &state);
  if (n == static_cast<size_t>(-1) || n == 0) return std::nullopt;
  // A stateful set (one that shifts) must be back in its first state after the glyph.
  const size_t end = std::wcrtomb(bytes + n, L'\0', &state);
  if (end != 1) return std::nullopt;
  return std::string(bytes, n);
}

std::optional<uint8_t> Cp437FromUnicode(char32_t cp) {
  if (cp < 128) return std::nullopt;
  for (int byte = 128; byte <= 254; ++byte) {
    if (kCp437ToUnicode[byte] == cp) return static_cast<uint8_t>(byte);
  }
  return std::nullopt;
}

std::optional<uint8_t> Cp437FromGlyph(char32_t cp) {
  if (cp == U' ') return uint8_t{32};
  for (int byte = 1; byte <= 254; ++byte) {
    if (kCp437ToUnicode[byte] == cp) return static_cast<uint8_t>(byte);
  }
  return std::nullopt;
}

std::optional<std::pair<char32_t, size_t>> DecodeUtf8(std::string_view utf8) {
  const auto b0 = static_cast<uint8_t>(utf8[0]);
  if (b0 < 0x80) return std::pair<char32_t, size_t>{b0, 1};
  size_t len = 0;
  char32_t cp = 0, min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (utf8.size() < len) return std::nullopt;
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return std::pair<char32_t, size_t>{cp, len};
}

}  // namespace aero::host
