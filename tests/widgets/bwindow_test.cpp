/*
 * Draws text windows on the rig's console and compares the grid cell by cell with what the
 * arguments call for. A test fills the grid with a marker, sets the fields of a Window that matter
 * to it and calls Draw, which hands them to DrawWindow; cells still holding the marker afterwards
 * were not written. Rows and columns count from 1, and the rectangle given is the interior, with
 * the frame one cell outside it. The growing steps of an exploding window are checked on their
 * own, as rectangles with no console involved.
 */
#include "widgets/bwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rig/rig.h"

namespace aero {
namespace {

// No window here is drawn with this character or this attribute, so a cell written with a plain
// blank still differs from one left alone.
constexpr Cell kMarker{'~', 0x42};
// The character expected in each shadow cell, whatever attribute the shadow has.
constexpr uint8_t kShade = 176;

// Takes ints because codes above 127 would be a narrowing error in a braced list of char.
std::string Bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s.push_back(static_cast<char>(c));
  return s;
}

// The parentheses matter: braces would choose the list constructor and give a string of two
// characters.
std::string Repeat(int code, int n) { return std::string(n, static_cast<char>(code)); }

// The window's arguments.
struct Window {
  // Interior rows 5-8 and columns 10-19, so the frame covers rows 4-9 and columns 9-20, which is 6
  // by 12 cells.
  int top = 5, left = 10, bottom = 8, right = 19;
  int style = 2;
  // Together these give attribute 1 * 16 + 14 = 0x1E, the value most checks below compare with.
  int fore = 14, back = 1;
  bool explode = false;
  // 0 draws no shadow and -1 draws one with attribute 0; another value is itself the shadow's
  // attribute.
  int shadow = 0;
  // -1 leaves the title in the colours of the frame.
  int title_fore = -1;
  std::string title;
};

class WindowTest : public ::testing::Test {
 protected:
  // Runs once per test, so a test that loops over cases must fill the grid again itself wherever
  // leftovers of the last case could matter.
  void SetUp() override { console.grid().cells.fill(kMarker); }

  void Draw(const Window& w) {
    DrawWindow(console, {w.top, w.left, w.bottom, w.right},
               {.FrameStyle = w.style,
                .Fore = w.fore,
                .Back = w.back,
                .Explode = w.explode,
                .Shadow = w.shadow,
                .TitleFore = w.title_fore,
                .Title = w.title});
  }
  const Grid& grid() const { return console.grid(); }
  // True when every cell outside the frame (and outside the extra rectangle, if any) still
  // holds the marker.
  ::testing::AssertionResult OutsideUntouched(const Window& w) const {
    for (int r = 1; r <= kScreenRows; ++r)
      for (int c = 1; c <= kScreenCols; ++c) {
        // The frame lies one cell outside the interior on each side, hence the -1 and +1.
        bool in_frame = r >= w.top - 1 && r <= w.bottom + 1 && c >= w.left - 1 && c <= w.right + 1;
        if (!in_frame && grid().at(r, c) != kMarker)
          return ::testing::AssertionFailure() << "cell (" << r << ", " << c << ") was written";
      }
    return ::testing::AssertionSuccess();
  }

  rig::Machine m;
  // Refers into m and so has to be declared after it.
  Console& console = m.console;
};

// Style 0 must still write every cell, frame and interior alike, as a blank in the window's
// colours: 15 on 1 is 0x1F.
TEST_F(WindowTest, FrameStyleZeroDrawsABlankBox) {
  Window w;
  w.style = 0;
  w.fore = 15;
  Draw(w);
  for (int r = w.top - 1; r <= w.bottom + 1; ++r)
    for (int c = w.left - 1; c <= w.right + 1; ++c)
      EXPECT_EQ(grid().at(r, c), (Cell{32, 0x1F})) << "cell (" << r << ", " << c << ")";
  EXPECT_TRUE(OutsideUntouched(w));
}

TEST_F(WindowTest, EachStyleHasItsFrameCharacters) {
  struct Case {
    int style;
    // In drawing order: top left corner, top fill, top right corner, the side used both left and
    // right, then the bottom row in the same way.
    int tl, tf, tr, side, bl, bf, br;
  } cases[] = {
      {1, 218, 196, 191, 179, 192, 196, 217}, {2, 201, 205, 187, 186, 200, 205, 188},
      {3, 214, 196, 183, 186, 211, 196, 189}, {4, 213, 205, 184, 179, 212, 205, 190},
      {5, 32, 32, 32, 32, 32, 32, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "style " << c.style);
    // Without this the frame of the style before could pass for the one under test.
    console.grid().cells.fill(kMarker);
    Window w;
    w.style = c.style;
    Draw(w);
    const int width = w.right - w.left + 1;
    EXPECT_EQ(grid().text(w.top - 1, w.left - 1, w.right + 1),
              Bytes({c.tl}) + Repeat(c.tf, width) + Bytes({c.tr}));
    for (int r = w.top; r <= w.bottom; ++r)
      EXPECT_EQ(grid().text(r, w.left - 1, w.right + 1),
                Bytes({c.side}) + std::string(width, ' ') + Bytes({c.side}));
    EXPECT_EQ(grid().text(w.bottom + 1, w.left - 1, w.right + 1),
              Bytes({c.bl}) + Repeat(c.bf, width) + Bytes({c.br}));
    // Frame and interior share one attribute, so a single value is expected over the whole box.
    for (int r = w.top - 1; r <= w.bottom + 1; ++r)
      for (int col = w.left - 1; col <= w.right + 1; ++col)
        ASSERT_EQ(grid().at(r, col).attr, 0x1E) << "cell (" << r << ", " << col << ")";
    EXPECT_TRUE(OutsideUntouched(w));
  }
}

TEST_F(WindowTest, TitleIsShownOnlyWhenOneFillCharacterStaysBeforeTheCorner) {
  // Interior columns 10-19: w = 10, so titles up to 7 characters fit.
  struct Case {
    // All 12 cells from corner to corner. For seven characters that is the corner, 9 cells of
    // bracketed title, one fill character and the corner; an eighth character would use up that
    // last fill, and the title is dropped whole instead of cut.
    std::string title, top_line;
  } cases[] = {
      {"1234567", Bytes({201}) + "[1234567]" + Bytes({205, 187})},
      {"AB", Bytes({201}) + "[AB]" + Repeat(205, 6) + Bytes({187})},
      {"12345678", Bytes({201}) + Repeat(205, 10) + Bytes({187})},
      {"", Bytes({201}) + Repeat(205, 10) + Bytes({187})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("title \"" + c.title + "\"");
    Window w;
    w.title = c.title;
    Draw(w);
    EXPECT_EQ(grid().text(w.top - 1, w.left - 1, w.right + 1), c.top_line);
  }
}

TEST_F(WindowTest, TitleForeColoursTheTitleTextButNotTheBrackets) {
  struct Case {
    int title_fore;
    std::string title;
    // Only columns 11 and 12, the letters of "AB", turn to 0x1F; the brackets in columns 10 and 13
    // stay 0x1E.
    std::vector<int> attrs;  // columns 9-20 of the top frame line
  } cases[] = {
      {-1, "AB", std::vector<int>(12, 0x1E)},
      {15, "AB", {0x1E, 0x1E, 0x1F, 0x1F, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E}},
      {15, "12345678", std::vector<int>(12, 0x1E)},  // too long: nothing is recoloured
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "TitleFore " << c.title_fore << ", " << c.title);
    console.grid().cells.fill(kMarker);
    Window w;
    w.title_fore = c.title_fore;
    w.title = c.title;
    Draw(w);
    std::vector<int> attrs;
    for (int col = w.left - 1; col <= w.right + 1; ++col)
      attrs.push_back(grid().at(w.top - 1, col).attr);
    EXPECT_EQ(attrs, c.attrs);
  }
}

// The shadow is two columns wide at the side and one row high below. It starts one row under the
// frame's top and is shifted two columns left, so the last two frame columns have none beneath
// them.
TEST_F(WindowTest, ShadowFallsOnTheBandLeftOfAndBelowTheFrame) {
  struct Case {
    int shadow;
    uint8_t attr;
  } cases[] = {{-1, 0}, {8, 8}, {0x70, 0x70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Shadow " << c.shadow);
    console.grid().cells.fill(kMarker);
    Window w;  // frame rows 4-9, columns 9-20
    w.shadow = c.shadow;
    Draw(w);
    for (int r = 1; r <= kScreenRows; ++r)
      for (int col = 1; col <= kScreenCols; ++col) {
        const bool in_frame = r >= 4 && r <= 9 && col >= 9 && col <= 20;
        // Starts at row 5, as the frame's top row 4 casts nothing beside it.
        const bool in_side_band = r >= 5 && r <= 9 && (col == 7 || col == 8);
        // As wide as the frame, 12 cells, but moved from columns 9-20 to 7-18.
        const bool in_bottom_band = r == 10 && col >= 7 && col <= 18;
        if (in_side_band || in_bottom_band) {
          ASSERT_EQ(grid().at(r, col), (Cell{kShade, c.attr}))
              << "cell (" << r << ", " << col << ")";
        } else if (!in_frame) {
          ASSERT_EQ(grid().at(r, col), kMarker) << "cell (" << r << ", " << col << ")";
        }
      }
  }
}

// Exploding draws several windows in turn, so the intermediate ones are held to the same bounds as
// the last.
TEST_F(WindowTest, NoShadowTouchesNothingOutsideTheFrame) {
  for (bool explode : {false, true}) {
    console.grid().cells.fill(kMarker);
    Window w;
    w.explode = explode;
    Draw(w);
    EXPECT_TRUE(OutsideUntouched(w)) << "Explode " << explode;
  }
}

// The arguments are the caller's as they were: the same call draws the same window again,
// title and shadow included, and hides the cursor each time.
TEST_F(WindowTest, TheSameCallDrawsTheSameWindowAgainAndHidesTheCursor) {
  for (bool explode : {false, true}) {
    for (int shadow : {0, -1, 8}) {
      SCOPED_TRACE(::testing::Message() << "Explode " << explode << ", Shadow " << shadow);
      Window w;
      w.explode = explode;
      w.shadow = shadow;
      w.title = "T";
      console.grid().cells.fill(kMarker);
      // Switched on before each draw; otherwise the second check could pass on the state the first
      // draw left behind.
      console.ShowCursor(true);
      Draw(w);
      EXPECT_FALSE(console.cursor_visible());
      // A copy, since grid() returns a reference to cells that the second draw changes.
      const Grid first = grid();
      // Makes sure the title was there the first time, as two pictures that both lack it would
      // also be equal.
      EXPECT_EQ(first.text(w.top - 1, w.left, w.left + 2), "[T]");
      // Wipes the first picture, so a second call that draws nothing cannot pass.
      console.grid().cells.fill(kMarker);
      console.ShowCursor(true);
      Draw(w);
      EXPECT_FALSE(console.cursor_visible());
      EXPECT_EQ(grid(), first);
    }
  }
}

// Columns 11-69 show the count: the first step has its left edge at 37, and nine moves of at most
// 3 cover the 26 columns down to 11, which makes ten steps.
TEST(WindowExplode, StepsGrowFromTheCentreToTheFullInterior) {
  struct Case {
    WindowRect target;
    size_t steps;
    WindowRect first;
  } cases[] = {
      {{19, 11, 21, 69}, 10, {19, 37, 21, 43}},
      {{5, 4, 15, 78}, 13, {9, 38, 11, 44}},
      {{10, 40, 10, 40}, 1, {10, 40, 10, 40}},
      {{10, 40, 11, 41}, 1, {10, 40, 11, 41}},  // even extents: the inverted start is skipped
      {{2, 2, 24, 3}, 11, {12, 2, 14, 3}},      // rows go on after the columns stopped
  };
  for (const Case& c : cases) {
    const WindowRect& t = c.target;
    SCOPED_TRACE(::testing::Message() << "interior rows " << t.top << "-" << t.bottom
                                      << ", columns " << t.left << "-" << t.right);
    std::vector<WindowRect> steps = ExplodeSteps(t.top, t.left, t.bottom, t.right);
    // Must be an ASSERT, because front() and back() on an empty vector are undefined.
    ASSERT_EQ(steps.size(), c.steps);
    EXPECT_EQ(steps.front(), c.first);
    EXPECT_EQ(steps.back(), t);
    for (size_t i = 1; i < steps.size(); ++i) {
      const WindowRect &a = steps[i - 1], &b = steps[i];
      // The lower bound of 0 lets a side that has arrived stand still while others go on, but no
      // side may move back inwards.
      EXPECT_TRUE(a.left - b.left >= 0 && a.left - b.left <= 3 && b.right - a.right >= 0 &&
                  b.right - a.right <= 3 && a.top - b.top >= 0 && a.top - b.top <= 1 &&
                  b.bottom - a.bottom >= 0 && b.bottom - a.bottom <= 1)
          << "step " << i + 1 << " does not grow by at most 3 columns and 1 row per side";
    }
  }
}

// The intermediate steps must leave no trace. The rectangles include an 8-column one where "Title"
// just fits with one fill character left, and a single cell where it does not fit.
TEST_F(WindowTest, ExplodeLeavesTheSamePictureAsOneDraw) {
  struct Case {
    int top, left, bottom, right;
  } cases[] = {{19, 11, 21, 69}, {5, 4, 15, 78}, {6, 5, 9, 12}, {4, 30, 4, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "interior rows " << c.top << "-" << c.bottom
                                      << ", columns " << c.left << "-" << c.right);
    // Both windows come from here, so that Explode is the only argument in which they differ.
    auto make = [&](bool explode) {
      Window w;
      w.top = c.top;
      w.left = c.left;
      w.bottom = c.bottom;
      w.right = c.right;
      w.explode = explode;
      w.shadow = -1;
      w.title_fore = 15;
      w.title = "Title";
      return w;
    };
    console.grid().cells.fill(kMarker);
    Window once = make(false);
    Draw(once);
    const Grid expected = grid();
    console.grid().cells.fill(kMarker);
    Window exploded = make(true);
    Draw(exploded);
    EXPECT_EQ(grid(), expected);
  }
}

}  // namespace
}  // namespace aero
