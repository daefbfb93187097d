#include "help_image.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "pc/cp437.h"

namespace aero::tools {
namespace {

std::string Place(int line, int column) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string CodePoint(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

// One code point from the front of `s`, with the number of bytes it took; nullopt for
// malformed, overlong or surrogate sequences.
std::optional<std::pair<char32_t, size_t>> DecodeUtf8(std::string_view s) {
  const auto b0 = static_cast<uint8_t>(s[0]);
  if (b0 < 0x80) return std::pair<char32_t, size_t>{b0, 1};
  size_t len;
  char32_t cp, min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (s.size() < len) return std::nullopt;
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<uint8_t>(s[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return std::pair<char32_t, size_t>{cp, len};
}

// The byte a help text may hold for `cp`: printable ASCII as itself, other glyphs through the
// code page chart. Bytes 0-31, 127 and 255 are refused: the editor treats the first as blanks
// or shows them as pictures nobody means to type, and 255 looks like a space but is none.
std::optional<uint8_t> TextByte(char32_t cp) {
  if (cp >= 0x20 && cp <= 0x7E) return static_cast<uint8_t>(cp);
  for (int byte = 128; byte <= 254; ++byte) {
    if (pc::kCp437ToUnicode[byte] == cp) return static_cast<uint8_t>(byte);
  }
  return std::nullopt;
}

std::string Describe(char32_t cp) {
  if (cp == U'\t') return "a tab (use spaces)";
  if (cp < 0x20 || cp == 0x7F) return "control character " + CodePoint(cp);
  std::string glyph;
  pc::AppendUtf8(glyph, cp);
  return "\"" + glyph + "\" (" + CodePoint(cp) + "), which code page 437 has no printable byte for";
}

std::string TrimTrailingBlanks(std::string_view bytes) {
  size_t n = bytes.size();
  while (n > 0 && static_cast<uint8_t>(bytes[n - 1]) <= 32) --n;
  return std::string(bytes.substr(0, n));
}

}  // namespace

HelpSource ParseHelpSource(std::string_view utf8) {
  HelpSource out;
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  // A final line end closes the last line rather than opening an empty one.
  if (!utf8.empty() && utf8.back() == '\n') utf8.remove_suffix(1);
  if (!utf8.empty() && utf8.back() == '\r') utf8.remove_suffix(1);
  if (utf8.empty()) return out;

  int line_no = 0;
  size_t start = 0;
  while (start <= utf8.size()) {
    size_t end = utf8.find('\n', start);
    if (end == std::string_view::npos) end = utf8.size();
    std::string_view raw = utf8.substr(start, end - start);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    ++line_no;
    if (line_no > kHelpLineCount) {
      out.error = "line " + std::to_string(line_no) + ": a file holds at most " +
                  std::to_string(kHelpLineCount) + " lines";
      out.lines.clear();
      return out;
    }
    std::string bytes;
    int column = 0;
    for (size_t i = 0; i < raw.size();) {
      ++column;
      auto decoded = DecodeUtf8(raw.substr(i));
      if (!decoded) {
        out.error = Place(line_no, column) + ": invalid UTF-8";
        out.lines.clear();
        return out;
      }
      auto [cp, len] = *decoded;
      auto byte = TextByte(cp);
      if (!byte) {
        out.error = Place(line_no, column) + ": " + Describe(cp);
        out.lines.clear();
        return out;
      }
      bytes += static_cast<char>(*byte);
      i += len;
    }
    // Trailing spaces are invisible in the editor, so they never make a line too long.
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    if (static_cast<int>(bytes.size()) > kHelpLineWidth) {
      out.error = "line " + std::to_string(line_no) + ": " + std::to_string(bytes.size()) +
                  " characters, at most " + std::to_string(kHelpLineWidth) + " fit";
      out.lines.clear();
      return out;
    }
    out.lines.push_back(std::move(bytes));
    start = end + 1;
  }
  return out;
}

HelpImage BuildHelpImage(const std::vector<std::string>& lines) {
  HelpImage image{};
  std::fill_n(image.begin(), kHelpLineCount * kHelpLineWidth, uint8_t{' '});
  for (size_t n = 0; n < lines.size() && n < kHelpLineCount; ++n) {
    const size_t len = std::min(lines[n].size(), size_t{kHelpLineWidth});
    std::copy_n(lines[n].begin(), len, image.begin() + n * kHelpLineWidth);
  }
  return image;
}

std::string CheckHelpImage(const std::vector<std::string>& lines, std::string_view file) {
  if (file.size() != kHelpImageSize) {
    return "the file is " + std::to_string(file.size()) + " bytes long, a help or memo file is " +
           std::to_string(kHelpImageSize);
  }
  for (int n = 1; n <= kHelpLineCount; ++n) {
    const std::string got =
        TrimTrailingBlanks(file.substr((n - 1) * kHelpLineWidth, kHelpLineWidth));
    const std::string want =
        n <= static_cast<int>(lines.size()) ? TrimTrailingBlanks(lines[n - 1]) : "";
    if (got != want) {
      return "line " + std::to_string(n) + " reads \"" + Cp437ToUtf8(got) +
             "\" but the source has \"" + Cp437ToUtf8(want) + "\"";
    }
  }
  const std::string_view overflow = file.substr(kHelpLineCount * kHelpLineWidth);
  if (!TrimTrailingBlanks(overflow).empty()) {
    return "the overflow bytes hold \"" + Cp437ToUtf8(overflow) + "\", text no screen shows";
  }
  return "";
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  for (char c : bytes) pc::AppendUtf8(out, pc::kCp437ToUnicode[static_cast<uint8_t>(c)]);
  return out;
}

}  // namespace aero::tools
