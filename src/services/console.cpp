/*
 * Keeps a grid of text cells in memory and changes it in two ways: directly at given cells, or by
 * printing at a cursor in the current colour. The direct writes skip cells off the screen, while
 * printing relies on Locate and NewLine to keep the cursor inside it. Nothing is drawn here: Stage
 * hands the grid, cursor and focus to the terminal, and Beep and Sound do so before they call the
 * speaker.
 */
#include "services/console.h"

#include <string>
#include <utility>

namespace aero {

uint8_t ColorAttribute(int fg, int bg) {
  return static_cast<uint8_t>((fg & 15) | ((bg & 15) * 16) | ((fg & 16) ? 128 : 0));
}

int RegionSize(int top, int left, int bottom, int right) {
  if (bottom < top || right < left) return -1;
  // A full screen of 25 x 80 gives 2000; an extent of exactly 256 counts as 0.
  return ((bottom - top + 1) % 256) * ((right - left + 1) % 256);
}

namespace {
int CellIndex(int row, int col) { return (row - 1) * kScreenCols + (col - 1); }
}  // namespace

void Console::WriteText(std::string_view text, int row, int col, uint8_t attr) {
  // The index runs on past the end of a row into the next one. It also advances over cells off the
  // grid, so a text that starts before the first cell still shows its later part in place.
  int k = CellIndex(row, col);
  for (char ch : text) {
    if (k >= 0 && k < kScreenCells) grid_.cells[k] = {static_cast<uint8_t>(ch), attr};
    ++k;
  }
}

void Console::WriteChars(std::string_view text, int row, int col) {
  int k = CellIndex(row, col);
  for (char ch : text) {
    if (k >= 0 && k < kScreenCells) grid_.cells[k].ch = static_cast<uint8_t>(ch);
    ++k;
  }
}

void Console::PaintBox(int top, int left, int bottom, int right, uint8_t attr) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c)
      if (r >= 1 && r <= kScreenRows && c >= 1 && c <= kScreenCols) grid_.at(r, c).attr = attr;
}

void Console::SaveRegion(std::span<uint16_t> buffer, int top, int left, int bottom,
                         int right) const {
  size_t i = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c, ++i) {
      if (i >= buffer.size()) return;
      // A skipped cell still uses up its word of the buffer, so RestoreRegion with the same
      // corners finds each cell at the same index.
      if (r < 1 || r > kScreenRows || c < 1 || c > kScreenCols) continue;
      const Cell& cell = grid_.at(r, c);
      buffer[i] = static_cast<uint16_t>(cell.ch | (cell.attr << 8));
    }
}

void Console::RestoreRegion(std::span<const uint16_t> buffer, int top, int left, int bottom,
                            int right) {
  size_t i = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c, ++i) {
      if (i >= buffer.size()) return;
      if (r < 1 || r > kScreenRows || c < 1 || c > kScreenCols) continue;
      grid_.at(r, c) = {static_cast<uint8_t>(buffer[i] & 0xFF),
                        static_cast<uint8_t>(buffer[i] >> 8)};
    }
}

std::pair<int, int> Console::EraseBack() {
  int r = row_, c = col_;
  if (c > 1) {
    --c;
  } else if (r > 1) {
    --r;
    c = kScreenCols;
  }
  // At row 1, column 1 nothing lies before the cursor, so that cell itself is blanked. The
  // attribute stays.
  grid_.at(r, c).ch = 32;
  return {r, c};
}

void Console::ClearScreen() {
  grid_.cells.fill(Cell{32, attr_});
  focus_row_ = focus_col_ = focus_length_ = 0;
  row_ = 1;
  col_ = 1;
}

void Console::SetColor(int fg, int bg) {
  if (fg < 0 || fg > 31 || bg < 0 || bg > 15) Raise(ErrorCode::kIllegalFunctionCall);
  // Only three background bits are kept, unlike in ColorAttribute: colours 4 on 9 give 4 + 16 = 20
  // here, but 148 there, with the blink bit set.
  attr_ = static_cast<uint8_t>((fg & 15) | ((bg & 7) * 16) | (fg >= 16 ? 128 : 0));
}

void Console::Locate(int row, int col) {
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols)
    Raise(ErrorCode::kIllegalFunctionCall);
  row_ = row;
  col_ = col;
}

void Console::Put(uint8_t ch) {
  grid_.at(row_, col_) = {ch, attr_};
  if (++col_ > kScreenCols) NewLine();
}

// The cursor goes to column 1 of the next row; below row 24 the scroll area (rows 1-24)
// moves up instead. Row 25 never scrolls.
void Console::NewLine() {
  col_ = 1;
  if (row_ < kScreenRows - 1) {
    ++row_;
    return;
  }
  // Going from the top down reads each row before it is overwritten. A cursor on row 25 comes here
  // too and ends on row 24.
  for (int r = 1; r < kScreenRows - 1; ++r)
    for (int c = 1; c <= kScreenCols; ++c) grid_.at(r, c) = grid_.at(r + 1, c);
  for (int c = 1; c <= kScreenCols; ++c) grid_.at(kScreenRows - 1, c) = {32, attr_};
  row_ = kScreenRows - 1;
}

void Console::PrintText(std::string_view text) {
  for (char ch : text) Put(static_cast<uint8_t>(ch));
}

void Console::PrintText(int16_t number) {
  std::string s = number < 0 ? "-" : " ";
  // Widened to int first, so that -32768 can change its sign.
  s += std::to_string(number < 0 ? -static_cast<int>(number) : static_cast<int>(number));
  s += ' ';
  PrintText(s);
}

void Console::PrintLine(std::string_view text) {
  PrintText(text);
  NewLine();
}

void Console::Beep() {
  Stage();
  speaker_.beep();
}

void Console::Sound(int hz, double ticks) {
  if (ticks < 0) Raise(ErrorCode::kIllegalFunctionCall);
  Stage();
  speaker_.sound(hz, ticks);
}

void Console::Stage() {
  terminal_.stage(grid_, {row_, col_, visible_, focus_row_, focus_col_, focus_length_});
}

}  // namespace aero
