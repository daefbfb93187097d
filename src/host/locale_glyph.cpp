#include "host/locale_glyph.h"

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

}  // namespace aero::host
