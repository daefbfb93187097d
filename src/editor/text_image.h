// The editor's text image: the 18 lines of a memo or help file and the overflow line 19,
// 70 bytes each, addressed by line or by text position.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pc/memo_geometry.h"

namespace aero {

// The text image: 18 lines and the overflow line 19.
inline constexpr int ImageLines = 19, ImageBytes = ImageLines * LineWidth;

// Line arithmetic of text positions: position p is image byte p - 1, and p = (n - 1) * 70 + c
// for line n and column c.
constexpr int LineOf(int p) { return (p - 1) / LineWidth + 1; }
constexpr int ColumnOf(int p) { return p - (LineOf(p) - 1) * LineWidth; }
constexpr int FirstOfLine(int n) { return (n - 1) * LineWidth + 1; }

// The start of the last line, where ^QX and Ctrl+End go.
inline constexpr int LastLineStart = (LineCount - 1) * LineWidth + 1;

// 19 lines of 70 bytes, all NUL when made. The first ImageSize bytes are what a file holds.
struct TextImage {
  std::array<uint8_t, ImageBytes> bytes{};

  // Line n (1-19), 70 bytes; what lies outside the image reads as NUL.
  std::string Line(int n) const;
  // Stores text as line n (1-19) from the line's first byte: at most 70 bytes, so a longer
  // text never reaches the next line, and a shorter one leaves the rest of the line as it
  // was. What would fall outside the image is left out.
  void SetLine(int n, std::string_view text);
  // The byte at position p (1-1330); 0 outside the image, where Put stores nothing.
  uint8_t At(int p) const;
  void Put(int p, uint8_t ch);

  // The bytes read from and written to the file.
  std::span<uint8_t> FileBytes() { return std::span(bytes).first(ImageSize); }
  std::span<const uint8_t> FileBytes() const { return std::span(bytes).first(ImageSize); }

  friend bool operator==(const TextImage&, const TextImage&) = default;
};

}  // namespace aero
