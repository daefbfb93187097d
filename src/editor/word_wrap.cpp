#include "editor/word_wrap.h"

#include <algorithm>
#include <string>

#include "services/strings.h"

namespace aero {

std::vector<int> TypeCharacter(TextImage& image, int& CursorPos, uint8_t ch) {
  if (CursorPos == CellCount) return {};
  const int P = CursorPos;
  image.Put(P, ch);
  std::vector<int> written{P};
  CursorPos = P + 1;
  if (ColumnOf(CursorPos) == 1) {
    std::vector<int> wrapped = WrapWord(image, P, CursorPos);
    written.insert(written.end(), wrapped.begin(), wrapped.end());
  }
  return written;
}

std::vector<int> WrapWord(TextImage& image, int P, int& CursorPos) {
  std::vector<int> written;
  std::string run;
  for (int i = P; i >= 1; --i) {
    const uint8_t ch = image.At(i);
    run.push_back(static_cast<char>(ch));
    image.Put(i, ' ');
    written.push_back(i);
    if (ch == ' ') break;
  }
  ReverseInPlace(run);
  int pos = P;
  for (char ch : run) {
    if (pos > ImageBytes) break;
    image.Put(pos, static_cast<uint8_t>(ch));
    written.push_back(pos);
    ++pos;
  }
  CursorPos = std::min(pos, CellCount);
  return written;
}

}  // namespace aero
