/*
 * Drives the console's colour, cursor, text, region and scrolling services and checks what they
 * leave on the grid, the cursor and the speaker. Tests that guard against stray writes fill the
 * grid with varied cells, copy it, edit the copy into the expected picture and compare whole
 * grids. Others place the cursor or colour first, because the call under test works from that
 * state. Rows and columns count from 1, and illegal arguments surface as a raised error whose
 * number is checked.
 */
#include "services/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "rig/rig.h"

namespace aero {
namespace {

// A console on twins of the terminal and the speaker.
class ConsoleTest : public ::testing::Test {
 protected:
  // Every cell gets its own character and attribute, so a moved or lost cell shows.
  void FillDistinct() {
    // One column to the right moves the letter by 1 and one row down by 7, while the attribute is
    // row plus column, so a shift by one changes both. Cell (1, 1) gets 'I' (8 past 'A') with
    // attribute 2.
    for (int r = 1; r <= kScreenRows; ++r)
      for (int c = 1; c <= kScreenCols; ++c)
        console.grid().at(r, c) = {static_cast<uint8_t>('A' + (r * 7 + c) % 26),
                                   static_cast<uint8_t>((r + c) % 256)};
  }
  void ExpectCursor(int row, int col) {
    EXPECT_EQ(console.cursor_row(), row);
    EXPECT_EQ(console.cursor_col(), col);
  }

  // Declared before the references below, which name its parts, so it is constructed before they
  // are bound. GoogleTest builds a new fixture for each test, so no screen contents or cursor
  // carry over.
  rig::Machine m;
  rig::FakeClock& clock = m.clock;
  rig::FakeTerminal& terminal = m.terminal;
  rig::RecordingSpeaker& speaker = m.speaker;
  Console& console = m.console;
};

// Gives the number of the RaisedError the call throws, or 0 when it returns normally. An exception
// of another type passes through and fails the test.
int16_t RaisedCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const RaisedError& e) {
    return NumberOf(e.code);
  }
  return 0;
}

TEST(ConsoleColorAttribute, CombinesColoursWithBlinkAndFourBackgroundBits) {
  // The low four bits of the foreground are the text colour, its bit 16 becomes blink (128), and
  // the background is shifted up by four. So (20, 3) gives 4 + 48 + 128 = 180, and (1, 9) gives 1
  // + 144 = 145, where background bit 8 lands on the blink bit.
  struct Case {
    int fg, bg, attr;
  } cases[] = {{15, 1, 31}, {0, 7, 112}, {7, 0, 7}, {20, 3, 180}, {1, 9, 145}, {31, 15, 255}};
  for (const Case& c : cases)
    EXPECT_EQ(ColorAttribute(c.fg, c.bg), c.attr)
        << "ColorAttribute(" << c.fg << ", " << c.bg << ")";
}

TEST(ConsoleRegionSize, CountsCellsOrFlagsInvertedCorners) {
  // Both corners belong to the region: rows 5 to 22 and columns 5 to 75 make 18 * 71 = 1278 cells.
  // Corners inverted by just one row or column give -1, not 0.
  struct Case {
    int top, left, bottom, right, size;
  } cases[] = {{1, 1, 25, 80, 2000}, {5, 5, 22, 75, 1278}, {3, 1, 2, 80, -1},
               {1, 5, 1, 4, -1},     {7, 7, 7, 7, 1},      {4, 3, 21, 18, 18 * 16}};
  for (const Case& c : cases)
    EXPECT_EQ(RegionSize(c.top, c.left, c.bottom, c.right), c.size)
        << "RegionSize(" << c.top << ", " << c.left << ", " << c.bottom << ", " << c.right << ")";
}

TEST_F(ConsoleTest, SetColorKeepsOnlyThreeBackgroundBits) {
  // Background 9 is cut to 1 here, so (1, 9) gives 17, where ColorAttribute gives 145. That leaves
  // bit 128 to the blinking foregrounds 16 to 31.
  struct Case {
    int fg, bg, attr;
  } cases[] = {{1, 9, 17}, {15, 1, 31}, {20, 3, 180}, {31, 15, 255}, {0, 7, 112}};
  for (const Case& c : cases) {
    console.SetColor(c.fg, c.bg);
    EXPECT_EQ(console.current_attr(), c.attr) << "SetColor(" << c.fg << ", " << c.bg << ")";
  }
}

TEST_F(ConsoleTest, IllegalArgumentsRaiseFiveAndChangeNothing) {
  // A colour and position unlike the starting ones, so that a rejected call which still changed
  // something would show below. 0x1E is 14 + 1 * 16.
  console.SetColor(14, 1);
  console.Locate(3, 4);
  const Grid before = console.grid();
  EXPECT_EQ(RaisedCode([&] { console.SetColor(32, 0); }), 5);
  EXPECT_EQ(RaisedCode([&] { console.SetColor(0, 16); }), 5);
  EXPECT_EQ(RaisedCode([&] { console.Locate(26, 1); }), 5);
  EXPECT_EQ(RaisedCode([&] { console.Locate(1, 81); }), 5);
  EXPECT_EQ(RaisedCode([&] { console.Locate(0, 1); }), 5);
  EXPECT_EQ(RaisedCode([&] { console.Sound(50, -1); }), 5);
  EXPECT_EQ(console.current_attr(), 0x1E);
  ExpectCursor(3, 4);
  EXPECT_TRUE(speaker.log.empty());
  EXPECT_EQ(console.grid(), before);

  // The last row and column are still legal; a result of 0 means nothing was raised.
  EXPECT_EQ(RaisedCode([&] { console.Locate(25, 1); }), 0);
  EXPECT_EQ(RaisedCode([&] { console.Locate(25, 80); }), 0);
  ExpectCursor(25, 80);
}

TEST_F(ConsoleTest, WriteTextRunsOnIntoTheNextRowAndLeavesTheCursor) {
  // The cursor is parked away from the text, because WriteText takes its own position and must not
  // move it.
  console.Locate(10, 5);
  console.WriteText("ABCD", 1, 79, 0x4E);
  EXPECT_EQ(console.grid().at(1, 79), (Cell{'A', 0x4E}));
  EXPECT_EQ(console.grid().at(1, 80), (Cell{'B', 0x4E}));
  EXPECT_EQ(console.grid().at(2, 1), (Cell{'C', 0x4E}));
  EXPECT_EQ(console.grid().at(2, 2), (Cell{'D', 0x4E}));
  EXPECT_EQ(console.grid().at(2, 3), Cell{});
  ExpectCursor(10, 5);
}

TEST_F(ConsoleTest, EmptyTextWritesNothing) {
  FillDistinct();
  const Grid before = console.grid();
  console.WriteText("", 5, 5, 0x70);
  console.WriteChars("", 5, 5);
  EXPECT_EQ(console.grid(), before);
}

TEST_F(ConsoleTest, WriteCharsKeepsEachCellsAttribute) {
  // The box covers columns 10 and 11, so the third character falls outside it and shows the
  // attribute 7 of an unpainted cell.
  console.PaintBox(3, 10, 3, 11, 0x70);
  console.WriteChars("XYZ", 3, 10);
  EXPECT_EQ(console.grid().at(3, 10), (Cell{'X', 0x70}));
  EXPECT_EQ(console.grid().at(3, 11), (Cell{'Y', 0x70}));
  EXPECT_EQ(console.grid().at(3, 12), (Cell{'Z', 7}));
}

TEST_F(ConsoleTest, PaintBoxChangesOnlyAttributesInsideTheRectangle) {
  FillDistinct();
  // Starts from the filled grid and changes just the attributes of the 3 by 11 cells, corners
  // included, so a changed character or a cell outside the box fails the comparison.
  Grid expected = console.grid();
  for (int r = 4; r <= 6; ++r)
    for (int c = 20; c <= 30; ++c) expected.at(r, c).attr = 0x2F;
  console.PaintBox(4, 20, 6, 30, 0x2F);
  EXPECT_EQ(console.grid(), expected);
}

TEST_F(ConsoleTest, SaveRegionLaysOutWordsRowAfterRow) {
  console.WriteText("ab", 3, 4, 0x12);
  console.WriteText("cd", 4, 4, 0x34);
  std::vector<uint16_t> buffer(4);
  console.SaveRegion(buffer, 3, 4, 4, 5);
  // Each word has the attribute in its high byte and the character in its low byte: 'a' (0x61) in
  // 0x12 is 0x1261.
  EXPECT_EQ(buffer, (std::vector<uint16_t>{0x1261, 0x1262, 0x3463, 0x3464}));
}

TEST_F(ConsoleTest, RestoreRegionGivesBackTheSavedCellsOnly) {
  FillDistinct();
  const Grid saved_screen = console.grid();
  std::vector<uint16_t> buffer(RegionSize(3, 4, 21, 18));
  console.SaveRegion(buffer, 3, 4, 21, 18);

  console.SetColor(0, 7);
  console.ClearScreen();
  // 2000 characters cover all 25 * 80 cells, and '#' is not among the filled letters, so a cell
  // that was not restored shows.
  console.WriteText(std::string(2000, '#'), 1, 1, 0x5A);
  Grid expected = console.grid();
  for (int r = 3; r <= 21; ++r)
    for (int c = 4; c <= 18; ++c) expected.at(r, c) = saved_screen.at(r, c);

  console.RestoreRegion(buffer, 3, 4, 21, 18);
  EXPECT_EQ(console.grid(), expected);
}

TEST_F(ConsoleTest, EraseBackBlanksTheCellBeforeTheCursorAndLeavesTheCursor) {
  // From column 1 the target is column 80 of the row above; at (1, 1) there is no earlier cell, so
  // that cell itself is blanked. The attribute stays, and EraseBack returns the target instead of
  // moving the cursor there.
  struct Case {
    int row, col, target_row, target_col;
  } cases[] = {{5, 1, 4, 80}, {1, 1, 1, 1}, {3, 10, 3, 9}, {25, 80, 25, 79}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "cursor at (" << c.row << ", " << c.col << ")");
    FillDistinct();
    Grid expected = console.grid();
    expected.at(c.target_row, c.target_col).ch = 32;
    console.Locate(c.row, c.col);
    auto [row, col] = console.EraseBack();
    EXPECT_EQ(row, c.target_row);
    EXPECT_EQ(col, c.target_col);
    EXPECT_EQ(console.grid(), expected);
    ExpectCursor(c.row, c.col);
  }
}

TEST_F(ConsoleTest, ClearScreenBlanksAllCellsInTheCurrentColours) {
  FillDistinct();
  console.SetColor(14, 1);
  console.Locate(12, 40);
  console.ClearScreen();
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c)
      ASSERT_EQ(console.grid().at(r, c), (Cell{32, 0x1E})) << "cell (" << r << ", " << c << ")";
  ExpectCursor(1, 1);
}

TEST_F(ConsoleTest, PrintLineOnRow24ScrollsRowsOneTo24Only) {
  FillDistinct();
  const Grid before = console.grid();
  console.SetColor(15, 4);
  // The text goes to row 24 first and rows 1 to 24 then move up, so 'Z' ends in row 23 in front of
  // the rest of the old row 24. The freed row 24 is blank in 0x4F (15 + 4 * 16), and row 25 stays
  // as it was.
  console.Locate(24, 1);
  console.PrintLine("Z");
  for (int r = 1; r <= 22; ++r)
    EXPECT_EQ(rig::RowText(console.grid(), r), rig::RowText(before, r + 1));
  EXPECT_EQ(console.grid().at(23, 1), (Cell{'Z', 0x4F}));
  EXPECT_EQ(console.grid().text(23, 2, 80), before.text(24, 2, 80));
  for (int c = 1; c <= kScreenCols; ++c) EXPECT_EQ(console.grid().at(24, c), (Cell{32, 0x4F}));
  for (int c = 1; c <= kScreenCols; ++c) EXPECT_EQ(console.grid().at(25, c), before.at(25, c));
  ExpectCursor(24, 1);
}

TEST_F(ConsoleTest, PrintLineAboveRow24JustMovesToTheNextRow) {
  FillDistinct();
  Grid expected = console.grid();
  expected.at(10, 1) = {'x', 7};
  console.Locate(10, 1);
  console.PrintLine("x");
  EXPECT_EQ(console.grid(), expected);
  ExpectCursor(11, 1);
}

TEST_F(ConsoleTest, PrintTextWrapsAfterColumn80) {
  // 'a' and 'b' take columns 79 and 80, 'c' opens row 4, and the cursor stops behind it in column
  // 2.
  console.Locate(3, 79);
  console.PrintText("abc");
  EXPECT_EQ(console.grid().text(3, 79, 80), "ab");
  EXPECT_EQ(console.grid().at(4, 1).ch, 'c');
  ExpectCursor(4, 2);
}

TEST_F(ConsoleTest, PrintTextOfANumberHasASignPositionAndATrailingBlank) {
  struct Case {
    int16_t number;
    std::string text;
  } cases[] = {{-5, "-5 "}, {0, " 0 "}, {62, " 62 "}, {-32768, "-32768 "}, {32767, " 32767 "}};
  for (const Case& c : cases) {
    console.ClearScreen();
    console.Locate(2, 10);
    console.PrintText(c.number);
    // Reads one cell past the text to show that nothing more was written: " 62 " fills columns 10
    // to 13, column 14 is still blank, and the cursor waits there.
    EXPECT_EQ(console.grid().text(2, 10, 9 + static_cast<int>(c.text.size()) + 1), c.text + " ")
        << c.number;
    ExpectCursor(2, 10 + static_cast<int>(c.text.size()));
  }
}

TEST_F(ConsoleTest, BeepAndSoundReachTheSpeakerWithTheScreenShown) {
  console.WriteText("X", 1, 1, 7);
  console.Beep();
  // No separate refresh is called, so the 'X' found here was handed to the terminal on the way to
  // the beep.
  EXPECT_EQ(terminal.staged().at(1, 1).ch, 'X');
  console.Sound(50, 2);
  EXPECT_EQ(speaker.log, (std::vector<rig::Tone>{rig::kBeep, {50, 2}}));
}

}  // namespace
}  // namespace aero
