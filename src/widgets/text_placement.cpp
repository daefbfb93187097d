/*
 * Places text and double-line boxes by moving the console cursor and printing there, so both
 * functions leave the cursor moved and use whatever colours are current.
 */
#include "widgets/text_placement.h"

#include <algorithm>
#include <string>

namespace aero {

void PrintCentered(Console& console, int TextRow, std::string_view Text) {
  // Centring a text of 79 or more characters would give column 0, off the screen.
  if (Text.size() > static_cast<size_t>(kScreenCols)) Text = Text.substr(0, kScreenCols);
  // A text of 10 characters starts at column (80 - 10) / 2 = 35.
  const int col = std::max(1, (kScreenCols - static_cast<int>(Text.size())) / 2);
  console.Locate(TextRow, col);
  console.PrintText(Text);
}

void DrawPanel(Console& console, int TopRow, int LeftCol, int BottomRow, int RightCol,
               int Dividers) {
  // The columns between the corners: LeftCol 1 and RightCol 80 give 78.
  const int w = RightCol - LeftCol - 1;
  auto line = [w](uint8_t left, uint8_t right) {
    std::string s(1, static_cast<char>(left));
    s.append(w, static_cast<char>(205));
    s.push_back(static_cast<char>(right));
    return s;
  };
  const std::string side(1, static_cast<char>(186));
  console.Locate(TopRow, LeftCol);
  console.PrintText(line(201, 187));
  for (int r = TopRow + 1; r <= BottomRow - 1; ++r) {
    console.Locate(r, LeftCol);
    console.PrintText(side);
    console.Locate(r, RightCol);
    console.PrintText(side);
  }
  console.Locate(BottomRow, LeftCol);
  console.PrintText(line(200, 188));
  // Drawn after the sides, as the divider ends replace side characters already printed on those
  // rows.
  if (Dividers > 0) {
    console.Locate(TopRow + 3, LeftCol);
    console.PrintText(line(204, 185));
    console.Locate(BottomRow - 2, LeftCol);
    console.PrintText(line(204, 185));
  }
}

}  // namespace aero
