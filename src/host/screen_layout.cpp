/*
 * Integer arithmetic with no state kept between calls. CursorCellOf needs rows_shown of at least
 * 1, as std::clamp is undefined with crossed bounds, so the 0 rows of a layout that does not fit
 * must not reach it.
 */
#include "host/screen_layout.h"

#include <algorithm>

#include "pc/pc_types.h"

namespace aero::host {

namespace {

constexpr std::string_view kSizeNotice = "Please make this terminal 80 x 24 or larger";
constexpr std::string_view kShortSizeNotice = "80 x 24 or more";

}  // namespace

ScreenLayout LayOutScreen(int rows, int cols) {
  if (rows >= kScreenRows && cols >= kScreenCols) {
    // An odd spare cell falls at the bottom or right: 30 x 101 gives top 2, left 10.
    return {true, (rows - kScreenRows) / 2, (cols - kScreenCols) / 2, kScreenRows};
  }
  if (rows == kScreenRows - 1 && cols >= kScreenCols) {
    return {true, 0, (cols - kScreenCols) / 2, kScreenRows - 1};
  }
  return {};
}

SizeNotice SizeNoticeFor(int rows, int cols) {
  std::string_view text =
      static_cast<int>(kSizeNotice.size()) <= cols ? kSizeNotice : kShortSizeNotice;
  // Unguarded, a negative width would become a huge substr count and keep the whole text.
  if (static_cast<int>(text.size()) > cols) text = text.substr(0, cols > 0 ? cols : 0);
  return {text, rows / 2, (cols - static_cast<int>(text.size())) / 2};
}

CursorCell CursorCellOf(const CursorState& cursor, int rows_shown) {
  if (cursor.visible && cursor.row >= 1 && cursor.row <= rows_shown && cursor.col >= 1 &&
      cursor.col <= kScreenCols) {
    return {cursor.row, cursor.col, true};
  }
  // Focus (5, 0) does not count: both coordinates must be at least 1.
  const bool focus = cursor.focus_row >= 1 && cursor.focus_col >= 1;
  return {std::clamp(focus ? cursor.focus_row : cursor.row, 1, rows_shown),
          std::clamp(focus ? cursor.focus_col : cursor.col, 1, kScreenCols), false};
}

bool AllGreyBlanks(const Grid& grid) {
  return std::all_of(grid.cells.begin(), grid.cells.end(),
                     [](const Cell& c) { return (c.ch == ' ' || c.ch == 0) && c.attr == 7; });
}

}  // namespace aero::host
