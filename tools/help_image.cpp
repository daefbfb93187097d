/*
 * Turns UTF-8 text into the lines of a fixed-size help image and compares an image with such
 * lines. Parsing yields either lines or one error message, so callers test ok() before handing the
 * lines to the build or check step. The check works on code page 437 bytes and converts to UTF-8
 * only to word its messages.
 */
#include "help_image.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "pc/cp437.h"
#include "pc/text_lines.h"

namespace aero::tools {
namespace {

std::string Place(int line, int column) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string CodePoint(char32_t cp) {
  char buf[16];
  // Pads to at least four hex digits: 7 gives U+0007, while 0x1F600 keeps all five.
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

std::string Describe(char32_t cp) {
  // Tab is below 0x20 too, so it must be tested before the control character case.
  if (cp == U'\t') return "a tab (use spaces)";
  if (cp < 0x20 || cp == 0x7F) return "control character " + CodePoint(cp);
  std::string glyph;
  pc::AppendUtf8(glyph, cp);
  return "\"" + glyph + "\" (" + CodePoint(cp) + "), which code page 437 has no printable byte for";
}

// The cast matters where char is signed: bytes from 128 up would be negative, compare as <= 32 and
// be trimmed as blanks.
std::string TrimTrailingBlanks(std::string_view bytes) {
  size_t n = bytes.size();
  while (n > 0 && static_cast<uint8_t>(bytes[n - 1]) <= 32) --n;
  return std::string(bytes.substr(0, n));
}

}  // namespace

HelpSource ParseHelpSource(std::string_view utf8) {
  HelpSource out;
  // Trailing spaces are invisible in the editor, so they never make a line too long.
  pc::TextLines text =
      pc::ReadTextLines(utf8, {.every_glyph = false, .drop_trailing_blanks = true});
  if (text.problems.empty()) {
    out.lines = std::move(text.lines);
    return out;
  }
  // Only the first problem is reported, and lines stays empty.
  const pc::TextProblem& p = text.problems.front();
  switch (p.kind) {
    case pc::TextProblem::Kind::kNotUtf8:
      out.error = Place(p.line, p.column) + ": invalid UTF-8";
      break;
    case pc::TextProblem::Kind::kNoByte:
      out.error = Place(p.line, p.column) + ": " + Describe(p.cp);
      break;
    case pc::TextProblem::Kind::kTooManyLines:
      out.error = "line " + std::to_string(p.line) + ": a file holds at most " +
                  std::to_string(kHelpLineCount) + " lines";
      break;
    case pc::TextProblem::Kind::kTooLong:
      out.error = "line " + std::to_string(p.line) + ": " + std::to_string(p.width) +
                  " characters, at most " + std::to_string(kHelpLineWidth) + " fit";
      break;
  }
  return out;
}

HelpImage BuildHelpImage(const std::vector<std::string>& lines) {
  return pc::LinesImage(lines, ' ');
}

std::string CheckHelpImage(const std::vector<std::string>& lines, std::string_view file) {
  // The later substr calls rely on this exact size; one starting past the end would throw.
  if (file.size() != kHelpImageSize) {
    return "the file is " + std::to_string(file.size()) + " bytes long, a help or memo file is " +
           std::to_string(kHelpImageSize);
  }
  for (int n = 1; n <= kHelpLineCount; ++n) {
    const std::string got =
        TrimTrailingBlanks(file.substr((n - 1) * kHelpLineWidth, kHelpLineWidth));
    // Image lines beyond the end of the source must be blank.
    const std::string want =
        n <= static_cast<int>(lines.size()) ? TrimTrailingBlanks(lines[n - 1]) : "";
    if (got != want) {
      return "line " + std::to_string(n) + " reads \"" + Cp437ToUtf8(got) +
             "\" but the source has \"" + Cp437ToUtf8(want) + "\"";
    }
  }
  // Starts at byte 18 * 70 = 1260; NULs and spaces here count as empty.
  const std::string_view overflow = file.substr(kHelpLineCount * kHelpLineWidth);
  if (!TrimTrailingBlanks(overflow).empty()) {
    return "the overflow bytes hold \"" + Cp437ToUtf8(overflow) + "\", text no screen shows";
  }
  return "";
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  // The unsigned cast keeps bytes from 128 up from becoming negative indexes.
  for (char c : bytes) pc::AppendUtf8(out, pc::kCp437ToUnicode[static_cast<uint8_t>(c)]);
  return out;
}

}  // namespace aero::tools
