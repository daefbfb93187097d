#include "editor/text_image.h"

#include "services/files.h"

namespace aero {

std::string TextImage::Line(int n) const {
  std::string line(LineWidth, '\0');
  GetRecord(bytes, n, line);
  return line;
}

void TextImage::SetLine(int n, std::string_view text) { PutRecord(bytes, n, text); }

uint8_t TextImage::At(int p) const {
  std::string cell(1, '\0');
  GetRecord(bytes, p, cell);
  return static_cast<uint8_t>(cell[0]);
}

void TextImage::Put(int p, uint8_t ch) {
  PutRecord(bytes, p, std::string(1, static_cast<char>(ch)));
}

}  // namespace aero
