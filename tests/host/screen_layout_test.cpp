// Where the grid goes on screens of every kind of size, and the notice on one too small.
#include "host/screen_layout.h"

#include <gtest/gtest.h>

namespace aero::host {
namespace {

// The grid is 25 by 80, and spare space is halved rounding down: 30 by 100 gives top 5 / 2 = 2 and
// left 20 / 2 = 10, while 26 by 81 leaves 0 and 0. A screen that does not fit reports zero for
// every number.
TEST(ScreenLayout, CentresTheGridShortensItToTwentyFourRowsOrGivesUp) {
  struct Case {
    int rows, cols;
    bool fits;
    int top, left, shown;
  };
  const Case cases[] = {
      {25, 80, true, 0, 0, 25}, {30, 100, true, 2, 10, 25}, {26, 81, true, 0, 0, 25},
      {24, 80, true, 0, 0, 24}, {24, 120, true, 0, 20, 24}, {23, 80, false, 0, 0, 0},
      {25, 79, false, 0, 0, 0}, {24, 79, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const ScreenLayout layout = LayOutScreen(c.rows, c.cols);
    EXPECT_EQ(layout.fits, c.fits) << c.rows << "x" << c.cols;
    EXPECT_EQ(layout.top, c.top) << c.rows << "x" << c.cols;
    EXPECT_EQ(layout.left, c.left) << c.rows << "x" << c.cols;
    EXPECT_EQ(layout.rows, c.shown) << c.rows << "x" << c.cols;
  }
}

TEST(ScreenLayout, TheNoticeIsCutToTheWidthAndCentred) {
  SizeNotice notice = SizeNoticeFor(20, 60);
  EXPECT_EQ(notice.text, "Please make this terminal 80 x 24 or larger");
  EXPECT_EQ(notice.row, 10);
  // The full text is 43 characters, so it starts at column 8 of 60.
  EXPECT_EQ(notice.col, (60 - 43) / 2);
  notice = SizeNoticeFor(5, 20);
  // 43 characters do not go into 20 columns, so the 15-character text is used, at (20 - 15) / 2 =
  // 2.
  EXPECT_EQ(notice.text, "80 x 24 or more");
  EXPECT_EQ(notice.col, 2);
  notice = SizeNoticeFor(3, 10);
  EXPECT_EQ(notice.text, "80 x 24 or");
  EXPECT_EQ(notice.col, 0);
}

// Positions count from 1 here, so row 0 and column 90 are brought to 1 and 80. A cursor moved this
// way is reported hidden even if it was visible.
TEST(ScreenLayout, TheCursorShowsOnTheRowsShownAndHiddenStandsOnTheFocus) {
  struct Case {
    const char* name;
    CursorState cursor;
    int rows;
    int row, col;
    bool visible;
  };
  const Case cases[] = {
      {"Visible", {5, 7, true}, 25, 5, 7, true},
      {"VisibleOnRowTwentyFiveOfTwentyFour", {25, 7, true}, 24, 24, 7, false},
      {"HiddenOnTheFocus", {5, 7, false, 9, 3, 4}, 25, 9, 3, false},
      {"HiddenWithoutFocus", {5, 7, false}, 25, 5, 7, false},
      {"FocusBelowTheRowsShown", {5, 7, false, 25, 3, 4}, 24, 24, 3, false},
      {"OutOfTheGrid", {0, 90, true}, 25, 1, 80, false},
  };
  for (const Case& c : cases) {
    const CursorCell at = CursorCellOf(c.cursor, c.rows);
    EXPECT_EQ(at.row, c.row) << c.name;
    EXPECT_EQ(at.col, c.col) << c.name;
    EXPECT_EQ(at.visible, c.visible) << c.name;
  }
}

}  // namespace
}  // namespace aero::host
