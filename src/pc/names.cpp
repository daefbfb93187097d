/*
 * Checks, matches and takes apart file names by DOS rules. IsDosName and IsDosPattern share one
 * grammar check and differ only in whether wildcards pass. MatchesDosPattern checks nothing
 * itself: it compares name and pattern in an 11-character padded form and counts on both being
 * valid. SplitDosPath returns views into the caller's text, which must outlive the result, while
 * the upper-casing and recovery-name functions return strings of their own.
 */
#include "pc/names.h"

#include <string>
#include <utility>

namespace aero::pc {

std::string AsciiUpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

namespace {

bool IsNameChar(unsigned char c) {
  if (c < 32 || c > 126) return false;
  static constexpr std::string_view kForbidden = "\"*+,./:;<=>?[\\]|";
  return kForbidden.find(static_cast<char>(c)) == std::string_view::npos;
}

// Splits at the one dot and checks the 8 + 3 lengths; wildcards only when allowed.
bool IsShortName(std::string_view name, bool wildcards) {
  // Only the first dot splits; a second one lands in the extension, where IsNameChar refuses it,
  // so "A.B.C" fails.
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  // A dot needs an extension after it: "MEMO" passes, "MEMO." does not.
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  auto ok = [wildcards](std::string_view part) {
    // FAT pads names with blanks, so a blank can only stand inside a part.
    if (!part.empty() && (part.front() == ' ' || part.back() == ' ')) return false;
    for (char c : part) {
      bool wild = c == '*' || c == '?';
      if (!(IsNameChar(static_cast<unsigned char>(c)) || (wildcards && wild))) return false;
    }
    return true;
  };
  return ok(base) && ok(ext);
}

// A name part in its fixed-width form: blank-padded names, '?'-filled wildcards.
std::string PaddedPart(std::string_view part, size_t width) {
  std::string out;
  for (char c : part) {
    if (out.size() == width) break;
    if (c == '*') {
      out.append(width - out.size(), '?');
      break;
    }
    out.push_back(AsciiUpper(c));
  }
  out.append(width - out.size(), ' ');
  return out;
}

std::pair<std::string_view, std::string_view> SplitExtension(std::string_view name) {
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

bool IsDosName(std::string_view name) { return IsShortName(name, false); }

bool IsDosPattern(std::string_view pattern) { return IsShortName(pattern, true); }

bool MatchesDosPattern(std::string_view name, std::string_view pattern) {
  auto [name_base, name_ext] = SplitExtension(name);
  auto [pat_base, pat_ext] = SplitExtension(pattern);
  std::string n = PaddedPart(name_base, 8) + PaddedPart(name_ext, 3);
  std::string p = PaddedPart(pat_base, 8) + PaddedPart(pat_ext, 3);
  // Both forms are 11 long, so one index serves both. "A?.MEM" matches "A.MEM" because the "?"
  // meets a padding blank.
  for (size_t i = 0; i < n.size(); ++i) {
    if (p[i] != '?' && p[i] != n[i]) return false;
  }
  return true;
}

DosPath SplitDosPath(std::string_view name) {
  auto is_separator = [](char c) { return c == '\\' || c == '/'; };
  DosPath path;
  const bool has_drive = name.size() >= 2 && name[1] == ':' &&
                         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  if (has_drive) path.drive = name[0];
  std::string_view rest = has_drive ? name.substr(2) : name;
  if (!rest.empty() && is_separator(rest.front())) rest.remove_prefix(1);
  size_t start = 0;
  // Running one step past the end closes the last piece, so folders holds at least one entry when
  // back() is called, even for an empty name. "C:\X\Y.MEM" gives drive C, folders {X} and last
  // "Y.MEM".
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || is_separator(rest[i])) {
      path.folders.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }
  path.last = path.folders.back();
  path.folders.pop_back();
  return path;
}

std::string RecoveryBaseName(std::string_view name) {
  size_t cut = name.find_last_of("\\/:");
  std::string base(cut == std::string_view::npos ? name : name.substr(cut + 1));
  for (char& c : base) {
    c = AsciiUpper(c);
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '_';
  }
  // A name ending in a separator or colon leaves nothing, and "." and ".." would name folders, so
  // these take a fixed name.
  if (base.empty() || base == "." || base == "..") base = "TEXT";
  // Every byte is ASCII by now, so the cut cannot split a character.
  if (base.size() > 64) base.resize(64);
  return base;
}

}  // namespace aero::pc
