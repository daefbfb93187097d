// Names as DOS treats them: upper and lower case are one (ASCII letters only; other bytes are
// as they stand), and the host entry that answers to a name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace aero::host {

// An ASCII letter in upper case; any other byte as it is.
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string AsciiUpperCase(std::string_view s);
// Whether a and b are the same name but for the case of ASCII letters.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The entry of dir that answers to name (only a directory when want_dir), or nullopt. A
// host can hold several entries that differ only in case: the exact spelling wins, else the
// first of them in byte order, which is the all-upper-case spelling when there is one.
std::optional<std::string> FindEntryIgnoringCase(const std::filesystem::path& dir,
                                                 std::string_view name, bool want_dir);

}  // namespace aero::host
