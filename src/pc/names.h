// Names as DOS treats them: upper and lower case are one (ASCII letters only; other bytes are
// as they stand), the 8.3 name grammar, and the name a recovery copy takes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace aero::pc {

// An ASCII letter in upper case; any other byte as it is.
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string AsciiUpperCase(std::string_view s);
// Whether a and b are the same name but for the case of ASCII letters.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// A DOS name ends at its first NUL: name up to it, or all of name when it holds none. The
// program's own names hold none; the file services apply this where a name reaches them.
constexpr std::string_view NameBeforeNul(std::string_view name) {
  return name.substr(0, name.find('\0'));
}

// --- The 8.3 names ---

// True for a DOS 8.3 name: 1-8 characters, optionally a dot and 1-3 more, every character
// a printable ASCII byte (32-126) other than "*+,./:;<=>?[\]| and the quote mark. A blank
// may stand inside a part, not at its start or end (FAT stores names blank-padded).
// Lower-case letters count (they are matched case-insensitively).
bool IsDosName(std::string_view name);

// True for a search pattern: as IsDosName, but "*" and "?" are allowed as well.
bool IsDosPattern(std::string_view pattern);

// DOS wildcard matching of a valid name against a valid pattern, case-insensitively. Each
// part (base, extension) is compared in its padded 8 and 3 character form: "?" matches
// any character or the padding, "*" matches the rest of its part, so "*.MEM" matches
// every name with the extension MEM and "*" only names without an extension.
bool MatchesDosPattern(std::string_view name, std::string_view pattern);

// --- Paths ---

// A DOS path taken apart: its drive letter (0 when it names none), the names between its
// separators ("\\" or "/") as they stand, "." and ".." and empty ones among them, and the last
// name. A leading separator (the drive's root, where every path starts) is dropped.
struct DosPath {
  char drive = 0;
  std::vector<std::string_view> folders;
  std::string_view last;
};
DosPath SplitDosPath(std::string_view name);

// The name a recovery copy or record of name (a DOS path or a bare file name) starts with:
// its last component in upper case, with any byte that is not a printable ASCII character
// but a blank (a NUL too) as "_".
std::string RecoveryBaseName(std::string_view name);

}  // namespace aero::pc
