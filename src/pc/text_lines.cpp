/*
 * Turns UTF-8 text into lines of code page 437 bytes and packs such lines into an image of fixed
 * size. ReadTextLines cuts the text at its line ends and hands each piece to ReadLine, which
 * decodes it and asks ByteOf for each character's byte. Problems are collected beside the lines
 * and do not stop the reading, except when there are too many lines. LinesImage works on its own
 * from a list of lines.
 */
#include "pc/text_lines.h"

#include <algorithm>
#include <optional>

#include "pc/cp437.h"

namespace aero::pc {

namespace {

// The byte a character stands for under the rules.
std::optional<uint8_t> ByteOf(char32_t cp, const TextRules& rules) {
  if (rules.every_glyph) return Cp437FromGlyph(cp);
  if (cp >= 0x20 && cp <= 0x7E) return static_cast<uint8_t>(cp);
  // Bytes 0-31, 127 and 255 are no help text: pictures nobody means to type, and a blank that
  // is none.
  return Cp437FromUnicode(cp);
}

// One line's bytes; its problems go to out.
std::string ReadLine(std::string_view raw, int number, const TextRules& rules,
                     std::vector<TextProblem>& out) {
  std::string bytes;
  int column = 0;
  while (!raw.empty()) {
    ++column;
    const auto decoded = DecodeUtf8(raw);
    if (!decoded) {
      out.push_back({TextProblem::Kind::kNotUtf8, number, column});
      // Dropping one byte keeps the loop moving; the bad byte still takes up a column, so later
      // problems are placed after it.
      raw.remove_prefix(1);
      continue;
    }
    raw.remove_prefix(decoded->second);
    if (const std::optional<uint8_t> byte = ByteOf(decoded->first, rules)) {
      bytes.push_back(static_cast<char>(*byte));
    } else {
      out.push_back({TextProblem::Kind::kNoByte, number, column, decoded->first});
    }
  }
  int width = column;
  if (rules.drop_trailing_blanks) {
    const size_t kept = bytes.find_last_not_of(' ');
    // For "ab" and two blanks, kept is 1 and dropped is 4 - 1 - 1 = 2, which leaves a width of 2;
    // a line of blanks alone becomes empty.
    const size_t dropped = kept == std::string::npos ? bytes.size() : bytes.size() - kept - 1;
    bytes.resize(bytes.size() - dropped);
    width -= static_cast<int>(dropped);
  }
  if (width > LineWidth) out.push_back({TextProblem::Kind::kTooLong, number, 0, 0, width});
  return bytes;
}

}  // namespace

TextLines ReadTextLines(std::string_view utf8, const TextRules& rules) {
  TextLines out;
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
  if (utf8.ends_with('\n')) utf8.remove_suffix(1);
  if (utf8.ends_with('\r')) utf8.remove_suffix(1);
  if (utf8.empty()) return out;
  int number = 0;
  // A text that still ends in LF here gives one more, empty line, because start may equal the
  // size. After the last piece start is the size plus 1, which ends the loop.
  for (size_t start = 0; start <= utf8.size();) {
    size_t end = utf8.find('\n', start);
    if (end == std::string_view::npos) end = utf8.size();
    std::string_view raw = utf8.substr(start, end - start);
    start = end + 1;
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    if (++number > LineCount) {
      out.problems.push_back({TextProblem::Kind::kTooManyLines, number});
      break;
    }
    out.lines.push_back(ReadLine(raw, number, rules, out.problems));
  }
  return out;
}

std::array<uint8_t, ImageSize> LinesImage(const std::vector<std::string>& lines, uint8_t unused) {
  std::array<uint8_t, ImageSize> image{};
  std::fill_n(image.begin(), LineCount * LineWidth, unused);
  for (size_t n = 0; n < static_cast<size_t>(LineCount); ++n) {
    std::string line =
        n < lines.size() ? lines[n] : std::string(LineWidth, static_cast<char>(unused));
    line.resize(LineWidth, ' ');
    std::copy(line.begin(), line.end(), image.begin() + static_cast<ptrdiff_t>(n) * LineWidth);
  }
  return image;
}

}  // namespace aero::pc
