// Where the 25 x 80 grid goes on a screen of a given size, and the notice that stands in for
// it on a screen too small for it. Pure; the terminal and the Windows console both lay their
// screens out with it.
#pragma once

#include <string_view>

#include "seams/terminal.h"

namespace aero::host {

struct ScreenLayout {
  bool fits = false;  // false: too small, the notice is shown instead
  int top = 0;        // 0-based screen row and column of the grid's first cell
  int left = 0;
  int rows = 0;  // grid rows shown: 25, or 24 on a screen of exactly 24 rows
};

// Centred on a screen of at least 25 x 80; on exactly 24 rows, rows 1-24 at the top,
// centred across; anything smaller does not fit.
ScreenLayout LayOutScreen(int rows, int cols);

// The notice on a screen too small for the grid: its text, cut to the width, centred on the
// middle row (0-based).
struct SizeNotice {
  std::string_view text;
  int row = 0;
  int col = 0;
};
SizeNotice SizeNoticeFor(int rows, int cols);

// The grid cell (1-based) where the screen's cursor goes, and whether it shows: the console
// cursor where it is visible on one of the rows shown; hidden, it still stands where the user
// works (the focus cell, else the console cursor, kept to the rows shown), for magnifiers and
// screen readers.
struct CursorCell {
  int row = 1;
  int col = 1;
  bool visible = false;
};
CursorCell CursorCellOf(const CursorState& cursor, int rows_shown);

// Whether the grid is the last screen of " DOS ": every cell a blank in light grey on black.
// A terminal left with it is left cleared whole, the prompt at its top left.
bool AllGreyBlanks(const Grid& grid);

}  // namespace aero::host
