// Help and memo files from plain text: a UTF-8 source of at most 18 lines of at most 70
// characters becomes the 1278-byte file image the editor reads (18 lines of 70 code page 437
// bytes, no line ends, then 18 overflow bytes), and an image can be read back against its source.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/memo_geometry.h"

namespace aero::tools {

inline constexpr int kHelpLineCount = LineCount;
inline constexpr int kHelpLineWidth = LineWidth;
inline constexpr int kHelpImageSize = ImageSize;  // the text bytes and the overflow bytes

using HelpImage = std::array<uint8_t, kHelpImageSize>;

// A parsed source: its lines as code page 437 bytes (trailing spaces dropped, no line ends),
// or, when `error` is not empty, why the source cannot become a file ("line 3: ...").
struct HelpSource {
  std::vector<std::string> lines;
  std::string error;
  bool ok() const { return error.empty(); }
};

// Reads a UTF-8 source. Lines end with LF or CR LF; a leading byte order mark is skipped.
// Every character must be printable ASCII or a glyph of code page 437 bytes 128-254; tabs,
// other control characters, the pictures of the control codes, invalid UTF-8, lines longer
// than 70 characters and more than 18 lines are refused with a message naming the place.
HelpSource ParseHelpSource(std::string_view utf8);

// The file image of parsed lines: each line padded with spaces to 70, missing lines all
// spaces, the 18 overflow bytes NUL. Lines longer than 70 bytes are cut (ParseHelpSource
// never gives such lines).
HelpImage BuildHelpImage(const std::vector<std::string>& lines);

// "" when `file` is a 1278-byte image whose lines read back as `lines` (each file line
// without its trailing bytes of code 32 or less, NUL included, as the editor trims them)
// and whose overflow bytes hold no text; otherwise what differs, naming the line.
std::string CheckHelpImage(const std::vector<std::string>& lines, std::string_view file);

// The UTF-8 text of code page 437 bytes, for messages; control bytes show as their pictures.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace aero::tools
