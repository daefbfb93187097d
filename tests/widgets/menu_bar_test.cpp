/*
 * Runs MenuBar with scripted keys and checks where the items land, which one is highlighted and
 * which number comes back. A Bar holds the arguments, RunBar passes them on with three attributes
 * that differ from each other and from the marker's, and the tests read the result off the screen.
 * Items count from 1, and 0 is the answer to ESC. The first item starts one column before the
 * Column given, with one unwritten cell between items.
 */
#include "widgets/menu_bar.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "rig/rig.h"

namespace aero {
namespace {

using rig::Char;
using rig::Step;

constexpr Cell kMarker{'~', 0x42};
// All different, so an attribute alone tells an item, the highlighted item, the prompt and an
// untouched cell apart.
constexpr uint8_t kNormal = 0x1F, kHighlight = 0x70, kPromptAttr = 0x07;

// Entry 0 is a filler that is never shown, so an index is also the item's number. " Main Menu "
// and " Memos" share a first letter, which the hot letter tests depend on.
const std::vector<std::string> kHomeItems = {"", " Help ", " Main Menu ", " Memos", " DOS "};
const std::vector<std::string> kMemoItems = {"",         " Create ", " Print ", " Delete ",
                                             " Rename ", " Quit ",   " Select"};
const std::vector<std::string> kLetters = {"", " A ", " B ", " C ", " D "};

struct Bar {
  std::vector<std::string> items = kHomeItems;
  std::string prompt;
  int16_t row = 20, column = 26;
  // With no value, all items stay on one row.
  std::optional<int> per_row = 4;
};

// Runs the bar on the machine; returns its result.
int RunBar(rig::Machine& m, Bar& bar) {
  return MenuBar(m.console, m.keyboard, bar.items,
                 {.Prompt = bar.prompt,
                  .Row = bar.row,
                  .Column = bar.column,
                  .PerRow = bar.per_row,
                  .NormalAttr = kNormal,
                  .HighlightAttr = kHighlight,
                  .PromptAttr = kPromptAttr});
}

// The items of one screen row, starting at the given columns, whose every cell is in the
// highlight attribute.
std::vector<int> Highlighted(const rig::Machine& m, const Bar& bar, int row,
                             const std::vector<int>& cols) {
  // An item counts only if its whole width is lit, so a highlight that is too short or left half
  // erased gives a wrong list.
  std::vector<int> lit;
  for (size_t i = 1; i < bar.items.size(); ++i) {
    bool all = true;
    // cols starts at index 0 and the items at 1, hence i - 1; cols needs an entry for each item.
    for (size_t k = 0; k < bar.items[i].size(); ++k)
      all = all && m.attr(row, cols[i - 1] + static_cast<int>(k)) == kHighlight;
    if (all) lit.push_back(static_cast<int>(i));
  }
  return lit;
}

class MenuBarTest : public ::testing::Test {
 protected:
  void SetUp() override { Prepare(m); }
  // Static, so that a test can prepare further machines besides the fixture's own.
  static void Prepare(rig::Machine& machine) {
    machine.console.grid().cells.fill(kMarker);
    machine.console.SetColor(14, 1);
  }
  int Run(Bar& bar) { return RunBar(m, bar); }

  rig::Machine m;
};

// Item start columns of the home menu at Column 26.
const std::vector<int> kHomeCols = {25, 32, 44, 51};

// With Column 26 the items take columns 25-30, 32-42, 44-49 and 51-55. The gaps at 31, 43 and 50
// keep both the character and the attribute they had.
TEST_F(MenuBarTest, LaysOutItemsOneUnwrittenCellApartWithTheFirstHighlighted) {
  Bar bar;
  m.terminal.add({rig::kEsc});
  EXPECT_EQ(Run(bar), 0);
  // The shift to column 25 must not reach the caller's own value.
  EXPECT_EQ(bar.column, 26);

  EXPECT_EQ(m.screen().text(20, 24, 56), "~ Help ~ Main Menu ~ Memos~ DOS ~");
  for (int col = 25; col <= 55; ++col) {
    const uint8_t expected = col <= 30                             ? kHighlight
                             : col == 31 || col == 43 || col == 50 ? kMarker.attr
                                                                   : kNormal;
    EXPECT_EQ(m.attr(20, col), expected) << "column " << col;
  }
  // The help text is 53 characters long and stands in columns 13-65 of the 80, which leaves the
  // cursor at 66.
  EXPECT_EQ(m.row(24), std::string(12, '~') +
                           "Use TAB Key or SPACE Bar to Select - RETurn to Choose" +
                           std::string(15, '~'));
  // The help line takes the console's current colours, 14 on 1, and none of the bar's attributes.
  EXPECT_EQ(m.attr(24, 13), 0x1E);
  EXPECT_EQ(m.console.cursor_row(), 24);
  EXPECT_EQ(m.console.cursor_col(), 66);
}

// The result and the highlight are checked apart because they can differ: three TABs and then 'h'
// return 1 while item 4 stays lit.
TEST_F(MenuBarTest, KeysMoveTheHighlightAndChooseAnItem) {
  struct Case {
    const char* name;
    std::vector<Step> keys;
    int result;
    int highlighted;
  } cases[] = {
      {"ESC at once", {rig::kEsc}, 0, 1},
      {"ESC with the highlight elsewhere", {rig::kTab, rig::kTab, rig::kEsc}, 0, 3},
      {"ENTER at once", {rig::kEnter}, 1, 1},
      {"TAB moves on", {rig::kTab, rig::kEnter}, 2, 2},
      {"SPACE moves on", {rig::kSpace, rig::kSpace, rig::kEnter}, 3, 3},
      {"SPACE on the last item wraps to the first",
       {rig::kSpace, rig::kSpace, rig::kSpace, rig::kSpace, rig::kEnter},
       1,
       1},
      {"BACKSPACE on the first item wraps to the last", {rig::kBackspace, rig::kEnter}, 4, 4},
      {"Delete on the first item wraps to the last", {rig::kDel, rig::kEnter}, 4, 4},
      {"Delete counts whatever its character code", {Key{'.', 83}, rig::kEnter}, 4, 4},
      {"BACKSPACE moves back", {rig::kTab, rig::kTab, rig::kBackspace, rig::kEnter}, 2, 2},
      {"? chooses the highlighted item", {rig::kTab, rig::kTab, Char('?')}, 3, 3},
      {"a hot letter chooses without moving the highlight", {Char('d')}, 4, 1},
      {"a hot letter after moving leaves the highlight where it was",
       {rig::kTab, rig::kTab, rig::kTab, Char('h')},
       1,
       4},
      {"arrows, Home and F1 do nothing",
       {rig::kLeft, rig::kRight, rig::kUp, rig::kDown, rig::kHome, rig::F(1), rig::kEnter},
       1,
       1},
      {"a key without a character never matches a hot letter", {Key{0, 35}, rig::kEnter}, 1, 1},
      {"letters that start no item are ignored",
       {Char('e'), Char('a'), Char('x'), rig::kTab, rig::kEnter},
       2,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine for each case, so no highlight or unread key carries over.
    rig::Machine fresh;
    Prepare(fresh);
    Bar bar;
    fresh.terminal.add(c.keys);
    EXPECT_EQ(RunBar(fresh, bar), c.result);
    EXPECT_EQ(Highlighted(fresh, bar, 20, kHomeCols), std::vector<int>{c.highlighted});
    // Ignored keys must be read as well; one left over would mean the bar closed too early.
    EXPECT_EQ(fresh.terminal.keys_left(), 0u);
  }
}

// Case does not matter, and the lowest number wins: 'm' gives 2 for " Main Menu " and never
// reaches " Memos" at 3.
TEST_F(MenuBarTest, HotLettersTakeTheFirstItemThatStartsWithThem) {
  struct Case {
    const std::vector<std::string>* items;
    char key;
    int result;
  } cases[] = {
      {&kHomeItems, 'h', 1}, {&kHomeItems, 'H', 1}, {&kHomeItems, 'm', 2}, {&kHomeItems, 'M', 2},
      {&kHomeItems, 'd', 4}, {&kMemoItems, 'c', 1}, {&kMemoItems, 'P', 2}, {&kMemoItems, 'd', 3},
      {&kMemoItems, 'r', 4}, {&kMemoItems, 'q', 5}, {&kMemoItems, 's', 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "key " << c.key << " in " << (*c.items)[1] << "...");
    Bar bar;
    bar.items = *c.items;
    bar.column = 16;
    // Six to a row keeps the longest list here on a single row.
    bar.per_row = 6;
    m.terminal.add({Char(c.key)});
    EXPECT_EQ(Run(bar), c.result);
  }
}

TEST_F(MenuBarTest, HotLetterLooksOnlyAtTheFirstTwoCharactersOfAnItem) {
  // "Quit" begins with "Qu", which is not "Q"; "  Go" begins with two blanks.
  Bar bar;
  // 'g' finds nothing because a second blank stands where the letter should be. 'q' passes over
  // "Quit" and takes " Q ", which is item 3.
  bar.items = {"", "Quit", "  Go", " Q "};
  m.terminal.add({Char('g'), Char('q')});
  EXPECT_EQ(Run(bar), 3);
  EXPECT_EQ(m.terminal.keys_left(), 0u);

  // An item that is a single character is matched by that character alone, with no blank before
  // it.
  Bar single;
  single.items = {"", "X", "Y"};
  m.terminal.add({Char('y')});
  EXPECT_EQ(Run(single), 2);
}

// Column 1 would put the first item at column 0, off the screen; taken as 2 it starts at column 1.
TEST_F(MenuBarTest, ColumnOneBecomesTwo) {
  Bar bar;
  bar.items = kLetters;
  bar.column = 1;
  m.terminal.add({rig::kEsc});
  Run(bar);
  EXPECT_EQ(m.screen().text(20, 1, 16), " A ~ B ~ C ~ D ~");
}

// With a prompt, it is the prompt that starts one column before Column: its nine characters fill
// 19-27 and the first item follows at 28.
TEST_F(MenuBarTest, PromptStandsBeforeTheFirstItemWithNoGap) {
  Bar bar;
  bar.items = kLetters;
  bar.prompt = "Pick one:";
  bar.column = 20;
  m.terminal.add({rig::kEsc});
  Run(bar);
  EXPECT_EQ(m.screen().text(20, 18, 31), "~Pick one: A ~");
  for (int col = 19; col <= 27; ++col) EXPECT_EQ(m.attr(20, col), kPromptAttr) << col;
  EXPECT_EQ(m.attr(20, 28), kHighlight);
}

TEST_F(MenuBarTest, ItemsAfterPerRowGoOnTheNextRowUnderTheFirst) {
  struct Case {
    // Items on the first row only. With 1, item 1 stands alone and the other three share the next
    // row, which puts item 3 at 33 and not 29.
    int per_row;
    std::string row10, row11;
    int item3_col;
  } cases[] = {
      {2, "~ A ~ B ~~~~~~~~", "~ C ~ D ~~~~~~~~", 29},
      {1, "~ A ~~~~~~~~~~~~", "~ B ~ C ~ D ~~~~", 33},  // the bar wraps once only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "PerRow " << c.per_row);
    // Clears the items of the case before, which stood in other places on the same two rows.
    m.console.grid().cells.fill(kMarker);
    Bar bar;
    bar.items = kLetters;
    bar.row = 10;
    bar.column = 30;
    bar.per_row = c.per_row;
    // Two TABs lead to item 3, on the second row in both cases, so the highlight has to cross the
    // row break.
    m.terminal.add({rig::kTab, rig::kTab, rig::kEnter});
    EXPECT_EQ(Run(bar), 3);
    EXPECT_EQ(m.screen().text(10, 28, 43), c.row10);
    EXPECT_EQ(m.screen().text(11, 28, 43), c.row11);
    EXPECT_EQ(m.attr(11, c.item3_col), kHighlight);
    EXPECT_EQ(m.attr(10, 29), kNormal);
  }
}

TEST_F(MenuBarTest, WithoutPerRowEveryItemStandsOnTheOneRow) {
  Bar bar;
  bar.items = kLetters;
  bar.row = 10;
  bar.column = 30;
  bar.per_row = std::nullopt;
  m.terminal.add({rig::kTab, rig::kTab, rig::kEnter});
  EXPECT_EQ(Run(bar), 3);
  EXPECT_EQ(m.screen().text(10, 28, 44), "~ A ~ B ~ C ~ D ~");
  EXPECT_EQ(m.screen().text(11, 28, 44), std::string(17, '~'));
  // The items start at 29, 33 and 37, so this is the third.
  EXPECT_EQ(m.attr(10, 37), kHighlight);
}

// Left as they are, the options give the menus' bar: the black on light grey highlight, the
// items in light grey on black, no prompt, one row.
TEST_F(MenuBarTest, DefaultOptionsGiveTheMenusBar) {
  m.terminal.add({rig::kTab, rig::kEnter});
  // Only the place is given; the checks that follow rest on the defaults for the attributes, the
  // prompt and the row length.
  EXPECT_EQ(MenuBar(m.console, m.keyboard, kLetters, {.Row = 10, .Column = 30}), 2);
  EXPECT_EQ(m.screen().text(10, 28, 44), "~ A ~ B ~ C ~ D ~");
  EXPECT_EQ(m.attr(10, 29), 0x07);
  EXPECT_EQ(m.attr(10, 33), 0x70);
}

}  // namespace
}  // namespace aero
