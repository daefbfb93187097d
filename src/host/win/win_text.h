// Text between the program's UTF-8 and the Windows API's UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace aero::host {

// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8Of(std::wstring_view text);
// UTF-8 as UTF-16; a malformed sequence becomes U+FFFD.
std::wstring WideOf(std::string_view text);

}  // namespace aero::host
