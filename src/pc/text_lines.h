// The one way a plain UTF-8 text becomes the lines of a memo or help file image, for --import
// and for the help files' tool alike: lines split at LF or CR LF (a final line end ends the
// last line, a leading byte order mark is no text), each character turned into its code page
// 437 byte, and what does not fit found and placed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/memo_geometry.h"

namespace aero::pc {

// What a text may hold.
struct TextRules {
  // Every glyph the screens show, the pictures of the control codes included, as a memo takes
  // it; else only printable ASCII and the glyphs of bytes 128 to 254, as a help text.
  bool every_glyph = true;
  // Blanks at the end of a line are no text: dropped, and not counted in its width.
  bool drop_trailing_blanks = false;
};

// Something of the text that does not fit, in the order met.
struct TextProblem {
  enum class Kind {
    kNotUtf8,       // a byte that is no UTF-8 (the decoding goes on at the next byte)
    kNoByte,        // a character code page 437 has no byte for (cp)
    kTooManyLines,  // a line past the 18th (the reading stops there)
    kTooLong,       // a line wider than 70 (width: its characters)
  };
  Kind kind;
  int line = 0;
  int column = 0;   // the character's, from 1; 0 for a problem of the whole line
  char32_t cp = 0;  // kNoByte
  int width = 0;    // kTooLong
};

struct TextLines {
  std::vector<std::string> lines;  // code page 437 bytes, no line ends
  std::vector<TextProblem> problems;
};

TextLines ReadTextLines(std::string_view utf8, const TextRules& rules);

// The image of the lines: each padded with blanks to 70 (longer ones cut), the lines after them
// filled with `unused` (NUL as the editor leaves them, or blanks), the 18 bytes after the text
// NUL.
std::array<uint8_t, ImageSize> LinesImage(const std::vector<std::string>& lines, uint8_t unused);

}  // namespace aero::pc
