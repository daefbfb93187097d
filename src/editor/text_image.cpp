/*
 * Turns 1-based lines and positions into byte indexes and tests each against the image, so a
 * number out of range reads NUL or stores nothing.
 */
#include "editor/text_image.h"

#include <algorithm>

namespace aero {

namespace {

// Whether image byte i (from 0) exists.
constexpr bool InImage(int64_t i) { return i >= 0 && i < ImageBytes; }

}  // namespace

std::string TextImage::Line(int n) const {
  std::string line(LineWidth, '\0');
  const int64_t first = (int64_t{n} - 1) * LineWidth;
  for (int k = 0; k < LineWidth; ++k) {
    if (InImage(first + k)) line[k] = static_cast<char>(bytes[first + k]);
  }
  return line;
}

void TextImage::SetLine(int n, std::string_view text) {
  const int64_t first = (int64_t{n} - 1) * LineWidth;
  const int64_t size = std::min<int64_t>(static_cast<int64_t>(text.size()), LineWidth);
  for (int64_t k = 0; k < size; ++k) {
    if (InImage(first + k)) bytes[first + k] = static_cast<uint8_t>(text[k]);
  }
}

uint8_t TextImage::At(int p) const {
  const int64_t i = int64_t{p} - 1;
  return InImage(i) ? bytes[i] : 0;
}

void TextImage::Put(int p, uint8_t ch) {
  // Position 1330 is the last byte, 1329; position 0 gives -1, which InImage refuses.
  const int64_t i = int64_t{p} - 1;
  if (InImage(i)) bytes[i] = ch;
}

}  // namespace aero
