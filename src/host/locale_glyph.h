// Glyphs in the character set of the locale, for a terminal that is not UTF-8.
#pragma once

#include <optional>
#include <string>

namespace aero::host {

// The bytes that the character set of the current locale (LC_CTYPE) writes code point cp in,
// converted by the C library, when that set has cp as a printable character one column
// wide; nullopt when it has not.
std::optional<std::string> GlyphInLocale(char32_t cp);

}  // namespace aero::host
