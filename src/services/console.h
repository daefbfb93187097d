// Text screen services: the 25 x 80 grid that is the PC text buffer, the direct cell
// services (explicit row, column and attribute; no cursor) and the console statements
// (a current colour and a text cursor, scrolling of rows 1-24).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "seams/terminal.h"
#include "services/speaker.h"
#include "services/types.h"

namespace aero {

// (fg AND 15) OR ((bg AND 15) * 16) OR 128 when fg has bit 16. A background of 8-15 thus
// also sets the blink bit.
uint8_t ColorAttribute(int fg, int bg);
// Cells of the rectangle (each extent taken modulo 256); -1 when the corners are inverted.
int RegionSize(int top, int left, int bottom, int right);

class Console {
 public:
  Console(Terminal& terminal, Speaker& speaker) : terminal_(terminal), speaker_(speaker) {}

  const Grid& grid() const { return grid_; }
  Grid& grid() { return grid_; }
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  bool cursor_visible() const { return visible_; }
  uint8_t current_attr() const { return attr_; }

  // Direct cell services. There is one display page, and no retrace to wait for.
  void WriteText(std::string_view text, int row, int col, uint8_t attr);
  void WriteChars(std::string_view text, int row, int col);
  void PaintBox(int top, int left, int bottom, int right, uint8_t attr);
  // Cells as words, character low and attribute high, row after row.
  void SaveRegion(std::span<uint16_t> buffer, int top, int left, int bottom, int right) const;
  void RestoreRegion(std::span<const uint16_t> buffer, int top, int left, int bottom, int right);
  // Blanks the cell before the cursor and gives its (row, column); the cursor stays.
  std::pair<int, int> EraseBack();

  // Console statements.
  void ClearScreen();
  // Raises 5 for a foreground outside 0-31 or a background outside 0-15.
  void SetColor(int fg, int bg);
  // Raises 5 for a row outside 1-25 or a column outside 1-80.
  void Locate(int row, int col);
  void ShowCursor(bool visible) { visible_ = visible; }
  // The cells the user works at (the editor's cursor cell, a highlighted item), from
  // row, col on: the terminal parks its own cursor on the first, so that magnifiers and
  // screen readers follow, and shows them in reverse video where it has no colours.
  // ClearScreen forgets them.
  void SetFocus(int row, int col, int length = 1) {
    focus_row_ = row;
    focus_col_ = col;
    focus_length_ = length;
  }
  void PrintText(std::string_view text);
  // A number: sign position (blank or "-"), the digits, one trailing blank.
  void PrintText(int16_t number);
  void PrintLine(std::string_view text);
  void Beep();
  // Raises 5 for a negative duration.
  void Sound(int hz, double ticks);

  // Stages the grid and the cursor on the terminal (Terminal::stage), which draws them at its
  // next wait. Called only when the program is about to wait.
  void Stage();

 private:
  void Put(uint8_t ch);
  void NewLine();

  Terminal& terminal_;
  Speaker& speaker_;
  Grid grid_;
  uint8_t attr_ = 7;
  int row_ = 1;
  int col_ = 1;
  bool visible_ = true;
  int focus_row_ = 0;  // 0: none
  int focus_col_ = 0;
  int focus_length_ = 0;
};

}  // namespace aero
