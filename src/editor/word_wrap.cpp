/*
 * Puts typed characters into the image and moves a word that reaches column 70 to the next line,
 * logging each written position for redrawing.
 */
#include "editor/word_wrap.h"

#include <algorithm>
#include <string>

#include "services/strings.h"

namespace aero {

void TypeCharacter(TextImage& image, int& CursorPos, uint8_t ch, std::vector<int>& written) {
  if (CursorPos == CellCount) return;
  const int P = CursorPos;
  image.Put(P, ch);
  written.push_back(P);
  CursorPos = P + 1;
  if (ColumnOf(CursorPos) == 1) WrapWord(image, P, CursorPos, written);
}

void WrapWord(TextImage& image, int P, int& CursorPos, std::vector<int>& written) {
  std::string run;
  for (int i = P; i >= 1; --i) {
    const uint8_t ch = image.At(i);
    run.push_back(static_cast<char>(ch));
    image.Put(i, ' ');
    written.push_back(i);
    if (ch == ' ') break;
  }
  // The walk collected backwards. With a space at 68 and "ab" at 69-70, " ab" goes to 70-72 and
  // the cursor to 73.
  ReverseInPlace(run);
  int pos = P;
  for (char ch : run) {
    if (pos > ImageBytes) break;
    image.Put(pos, static_cast<uint8_t>(ch));
    written.push_back(pos);
    ++pos;
  }
  CursorPos = std::min(pos, CellCount);
}

}  // namespace aero
