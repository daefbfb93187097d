/*
 * Checks where centred text, panel frames and blank stripping leave their characters, colours and
 * cursor. The screen tests share a fixture that floods the grid with a marker cell and sets one
 * colour, so cells a call must leave alone stand out from those it wrote. Screen tests that loop
 * over cases refill the grid before each call, since earlier output would otherwise remain. The
 * stripping test works on plain strings and needs no screen.
 */
#include "widgets/text_placement.h"

#include <gtest/gtest.h>

#include <string>

#include "rig/rig.h"
#include "widgets/stripblk.h"

namespace aero {
namespace {

// The attribute must differ from the 0x1E expected of drawn cells, (1 << 4) | 14, or an untouched
// cell could pass as a coloured one.
constexpr Cell kMarker{'~', 0x42};

std::string Repeat(int code, int n) { return std::string(n, static_cast<char>(code)); }
std::string Byte(int code) { return std::string(1, static_cast<char>(code)); }

class TextPlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console.grid().cells.fill(kMarker);
    console.SetColor(14, 1);
  }
  const Grid& grid() const { return console.grid(); }

  rig::Machine m;
  // Refers into m, so it stays declared after it: members are initialised in declaration order.
  Console& console = m.console;
};

// A text of n characters "abc..." so a shifted start shows.
std::string Sample(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

TEST_F(TextPlacementTest, PrintCenteredStartsAtHalfTheFreeColumns) {
  // The start is (80 - length) / 2 rounded down, but at least 1: 17 gives 63 / 2 = 31, while 79
  // gives 0, raised to 1.
  struct Case {
    int length, start;
  } cases[] = {{17, 31}, {24, 28}, {53, 13}, {2, 39}, {1, 39}, {78, 1}, {79, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.length << " characters");
    console.grid().cells.fill(kMarker);
    const std::string text = Sample(c.length);
    PrintCentered(console, 7, text);
    std::string expected(80, '~');
    expected.replace(c.start - 1, text.size(), text);
    EXPECT_EQ(rig::RowText(grid(), 7), expected);
    EXPECT_EQ(grid().at(7, c.start).attr, 0x1E);
    EXPECT_EQ(console.cursor_row(), 7);
    EXPECT_EQ(console.cursor_col(), c.start + c.length);
  }
}

TEST_F(TextPlacementTest, PrintCenteredOfNothingOnlyMovesTheCursorToColumn40) {
  const Grid before = grid();
  PrintCentered(console, 12, "");
  EXPECT_EQ(grid(), before);
  EXPECT_EQ(console.cursor_row(), 12);
  EXPECT_EQ(console.cursor_col(), 40);
}

// The text starts at column 1, characters past the 80th are dropped, and the cursor still wraps to
// the next row.
TEST_F(TextPlacementTest, PrintCenteredOfAFullRowOrMoreFillsExactlyThatRow) {
  for (int length : {80, 81, 100}) {
    SCOPED_TRACE(::testing::Message() << length << " characters");
    console.grid().cells.fill(kMarker);
    const std::string text = Sample(length);
    PrintCentered(console, 5, text);
    EXPECT_EQ(rig::RowText(grid(), 5), text.substr(0, 80));
    EXPECT_EQ(rig::RowText(grid(), 6), std::string(80, '~'));
    EXPECT_EQ(console.cursor_row(), 6);
    EXPECT_EQ(console.cursor_col(), 1);
  }
}

TEST_F(TextPlacementTest, DrawPanelFramesWithoutWritingTheInterior) {
  struct Case {
    // With dividers the cursor is expected beside the lower divider, row 14, instead of the bottom
    // edge, row 16.
    int dividers;
    int cursor_row;
  } cases[] = {{0, 16}, {1, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Dividers " << c.dividers);
    console.grid().cells.fill(kMarker);
    DrawPanel(console, 5, 10, 16, 70, c.dividers);
    // Borders take columns 10 and 70, leaving 70 - 10 - 1 = 59 between them.
    const std::string fill = Repeat(205, 59);
    EXPECT_EQ(grid().text(5, 10, 70), Byte(201) + fill + Byte(187));
    EXPECT_EQ(grid().text(16, 10, 70), Byte(200) + fill + Byte(188));
    for (int r = 6; r <= 15; ++r) {
      // Dividers sit at 5 + 3 and 16 - 2.
      const bool divider = c.dividers > 0 && (r == 8 || r == 14);
      if (divider) {
        EXPECT_EQ(grid().text(r, 10, 70), Byte(204) + fill + Byte(185)) << "row " << r;
      } else {
        EXPECT_EQ(grid().text(r, 10, 70), Byte(186) + std::string(59, '~') + Byte(186))
            << "row " << r;
      }
    }
    EXPECT_EQ(rig::RowText(grid(), 4), std::string(80, '~'));
    EXPECT_EQ(rig::RowText(grid(), 17), std::string(80, '~'));
    EXPECT_EQ(grid().at(5, 10).attr, 0x1E);
    EXPECT_EQ(grid().at(11, 70).attr, 0x1E);
    EXPECT_EQ(console.cursor_row(), c.cursor_row);
    EXPECT_EQ(console.cursor_col(), 71);
  }
}

// A string of one character stays as it is, even a blank, yet two blanks shrink to nothing.
TEST(StripBlanks, RemovesBlanksAndControlCharactersAtBothEnds) {
  struct Case {
    const char* name;
    std::string text, stripped;
  } cases[] = {
      {"one blank is too short to strip", " ", " "},
      {"one control character is too short to strip", std::string(1, '\0'), std::string(1, '\0')},
      {"empty", "", ""},
      {"two blanks", "  ", ""},
      {"menu item", " Help ", "Help"},
      {"list record", "ABCDEFGH.MEM", "ABCDEFGH.MEM"},
      {"padded list record", "MEMO1.MEM   ", "MEMO1.MEM"},
      {"leading NUL", std::string("\0ABC", 4), "ABC"},
      {"control characters", "\t\x01X Y\x1F\r\n", "X Y"},
      {"inner blanks stay", "  a  b  ", "a  b"},
      {"127 and high bytes are not blanks", "\x7F\xB0 ", "\x7F\xB0"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    StripBlanks(text);
    EXPECT_EQ(text, c.stripped) << c.name;
  }
}

}  // namespace
}  // namespace aero
