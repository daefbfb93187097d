/*
 * Runs PickFile on a simulated machine and checks the rows it lists, how the window and its bar
 * move, and the name it returns. Entries come either from real files in the machine's directory or
 * from ListedFileSystem, which returns a fixed list in a fixed order. Pick runs a list to its
 * close. Show gives it keys that never close it, so that the script runs out and the open list can
 * be read from the screen.
 */
#include "widgets/pick_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "rig/rig.h"

namespace aero {
namespace {

using rig::Step;

// The memo list's window: interior rows 4-20 (17 rows), columns 4-17.
constexpr int kTop = 4, kLeft = 4, kBottom = 20, kRows = 17;
// The frame's attribute differs from that of the rows, so cells that only the window wrote can be
// told from cells a row covered.
constexpr uint8_t kFrame = 0x0E, kNormal = 0x1F, kHighlight = 0x70;
constexpr Cell kMarker{'~', 0x42};

std::string Byte(int code) { return std::string(1, static_cast<char>(code)); }

std::vector<Step> Times(int n, Key key) { return std::vector<Step>(n, key); }
std::vector<Step> Then(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A directory that lists exactly the entries given, in the order given.
class ListedFileSystem final : public FileSystem {
 public:
  explicit ListedFileSystem(std::vector<DirEntry> entries) : entries_(std::move(entries)) {}
  // Of the calls with a result only find can succeed; the others return a nonzero code, so a list
  // that leaned on one of them would show up.
  int open(std::string_view, int, int&) override { return 2; }
  int create(std::string_view, int, int&) override { return 5; }
  int read(int, uint8_t*, int, int&) override { return 6; }
  int write(int, const uint8_t*, int, int&) override { return 6; }
  void close(int) override {}
  int remove(std::string_view) override { return 2; }
  int rename(std::string_view, std::string_view) override { return 2; }
  int create_new(std::string_view, int, int&) override { return 5; }
  int stamp(int, FileStamp&) override { return 6; }
  int lock(int, int&) override { return 6; }
  void unlock(int) override {}
  int save(std::string_view, std::span<const uint8_t>, const FileStamp&) override { return 2; }
  int keep_copy(std::string_view, std::span<const uint8_t>, std::string&) override { return 5; }
  int find(std::string_view pattern, uint8_t mask, std::vector<DirEntry>& out) override {
    // Copied into a string, since the view need not outlive the call.
    asked_pattern = std::string(pattern);
    asked_mask = mask;
    // Whatever the caller had in out is replaced, and the order given is kept, so any sorting seen
    // on the screen is the list's own work.
    out = entries_;
    return entries_.empty() ? 18 : 0;
  }
  std::string asked_pattern;
  // The mask arrives as a uint8_t, so -1 can only mean that find was not called.
  int asked_mask = -1;

 private:
  std::vector<DirEntry> entries_;
};

// One pick list on a machine of its own, with the memo list's arguments.
class PickList {
 public:
  // The help lines are written in the console's colours, so these give them attribute 0x1E.
  PickList() { m.console.SetColor(14, 1); }

  void CreateFiles(const std::vector<std::string>& names) {
    for (const std::string& name : names) m.dir.write(name, "");
  }
  // Entries F01.MEM .. Fnn.MEM.
  void CreateNumbered(int n) {
    for (int i = 1; i <= n; ++i) m.dir.write(Numbered(i), "");
  }
  // Two digits with a leading zero make byte order the same as number order, which holds up to 99
  // entries.
  static std::string Numbered(int i) {
    char name[24];
    std::snprintf(name, sizeof name, "F%02d.MEM", i % 100);
    return name;
  }
  // One blank, the base padded to 8, the extension and one blank: 14 cells, exactly the interior's
  // width. Entry 7 gives " F07     .MEM ".
  static std::string NumberedRow(int i) {
    char row[24];
    std::snprintf(row, sizeof row, " F%02d     .MEM ", i % 100);
    return row;
  }

  // The memo list's options, with this list's frame and title.
  PickFileOptions Options() const {
    // SearchAttr is passed on to the search as its mask; the other attributes are colours.
    return {.SearchAttr = 30,
            .TopRow = kTop,
            .LeftCol = kLeft,
            .BottomRow = kBottom,
            .FrameAttr = frame,
            .NormalAttr = kNormal,
            .HighlightAttr = kHighlight,
            .Title = title};
  }
  // Runs the list to its close and gives the name it gives.
  std::string Pick(const std::vector<Step>& keys, Files* files = nullptr) {
    m.terminal.add(keys);
    // Without files of its own, a list reads the machine's directory, where CreateFiles and
    // CreateNumbered put theirs.
    return PickFile(m.console, m.keyboard, files ? *files : m.files, pattern, Options());
  }
  // Runs the list until the keys run out, leaving the screen as the list shows it.
  void Show(const std::vector<Step>& keys, Files* files = nullptr) {
    // The keys must not include one that closes the list, or nothing is thrown and the expectation
    // fails.
    EXPECT_THROW(Pick(keys, files), rig::ScriptEnded);
  }

  // The 14 interior cells of list row i.
  std::string Shown(int i) const { return m.screen().text(kTop + i - 1, kLeft, kLeft + 13); }
  std::vector<std::string> AllShown() const {
    std::vector<std::string> rows;
    // List rows count from 1, so row i stands on screen row kTop + i - 1.
    for (int i = 1; i <= kRows; ++i) rows.push_back(Shown(i));
    return rows;
  }
  // The list rows whose first cell is in the highlight attribute.
  std::vector<int> HighlightedRows() const {
    // A vector and not one number, so that two lit rows or none at all show as a failure.
    std::vector<int> rows;
    for (int i = 1; i <= kRows; ++i)
      if (m.attr(kTop + i - 1, kLeft) == kHighlight) rows.push_back(i);
    return rows;
  }
  rig::Machine m;
  std::string pattern = "*.MEM";
  std::string title;
  uint8_t frame = kFrame;
};

// What a window of numbered entries shows from entry first on.
std::vector<std::string> NumberedWindow(int first, int n) {
  // With first 35 and n 40 this gives F35 to F40 and then 11 blank rows.
  std::vector<std::string> rows;
  for (int k = first; k < first + kRows; ++k)
    rows.push_back(k <= n ? PickList::NumberedRow(k) : std::string(14, ' '));
  return rows;
}

// The bar is on the second entry when ESC is pressed, and still no name may come back.
TEST(PickFile, EscGivesEmptyPatternEvenWithEntries) {
  PickList list;
  list.CreateNumbered(3);
  EXPECT_EQ(list.Pick({rig::kDown, rig::kEsc}), "");
}

TEST(PickFile, FortyEntriesScrollAndPageAsTheKeysSay) {
  struct Case {
    const char* name;
    std::vector<Step> keys;
    // The entry in the window's first row, and the window row of the bar. End gives 40 - 17 + 1 =
    // 24. PgDn adds 17, from 1 to 18 to 35; where that would reach 40 or more, as 23 + 17 does, it
    // gives 24 instead. PgUp takes 17 off and stops at 1.
    int first, bar;
  } cases[] = {
      {"opening", {}, 1, 1},
      {"End shows the last page with the bar on its first row", {rig::kEnd}, 24, 1},
      {"PgDn moves a full page", {rig::kPgDn}, 18, 1},
      {"second PgDn still a full page, blank rows after 40", Times(2, rig::kPgDn), 35, 1},
      {"third PgDn sets the last full page", Times(3, rig::kPgDn), 24, 1},
      {"PgDn from 23 reaches exactly 40: the last full page",
       {rig::kEnd, rig::kUp, rig::kPgDn},
       24,
       1},
      {"PgUp from 24", {rig::kEnd, rig::kPgUp}, 7, 1},
      {"PgUp from 10 goes to 1 and keeps the bar row", Then(Times(25, rig::kDown), {rig::kPgUp}), 1,
       17},
      {"PgUp at the top", {rig::kPgUp}, 1, 1},
      {"PgDn keeps the bar row", Then(Times(5, rig::kDown), {rig::kPgDn}), 18, 6},
      {"PgDn pulls the bar up to the last entry", Then(Times(10, rig::kDown), Times(2, rig::kPgDn)),
       35, 6},
      {"down to the last row", Times(16, rig::kDown), 1, 17},
      {"down on the last row scrolls by one", Times(17, rig::kDown), 2, 17},
      {"down on the last entry is ignored", Then({rig::kEnd}, Times(17, rig::kDown)), 24, 17},
      {"up moves the bar", {rig::kDown, rig::kDown, rig::kUp}, 1, 2},
      {"up on the first row scrolls back", {rig::kEnd, rig::kUp}, 23, 1},
      {"up at the very top is ignored", {rig::kUp}, 1, 1},
      {"Home", {rig::kEnd, rig::kDown, rig::kHome}, 1, 1},
      {"ctrl-X and ctrl-E are down and up",
       {rig::Ctrl('x'), rig::Ctrl('x'), rig::Ctrl('x'), rig::Ctrl('e')},
       1,
       3},
      {"ctrl-C and ctrl-R are page down and up",
       {rig::Ctrl('c'), rig::Ctrl('c'), rig::Ctrl('r')},
       18,
       1},
      {"keypad keys typing digits are not movement keys",
       {rig::kEnd, rig::kDown, Key{'2', 80}, Key{'8', 72}, Key{'3', 81}, Key{'9', 73}, Key{'7', 71},
        Key{'1', 79}},
       24,
       2},
      {"other keys are ignored",
       {rig::kDown, rig::Char('a'), rig::kTab, rig::kLeft, rig::kIns, rig::F(1), rig::Ctrl('q')},
       1,
       2},
  };
  // The bar's row is kept only while an entry stands there. After ten downs it is on row 11, but
  // two pages on the window starts at 35, row 11 would be entry 45, and the bar is pulled up to
  // row 6, entry 40.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PickList list;
    list.CreateNumbered(40);
    list.Show(c.keys);
    // All 17 rows are compared, so a row left over from before a scroll is caught, as are blank
    // rows that were not cleared.
    EXPECT_EQ(list.AllShown(), NumberedWindow(c.first, 40));
    EXPECT_EQ(list.HighlightedRows(), std::vector<int>{c.bar});
  }
}

// With fewer entries than rows the window cannot move. End still sets the bar on the window's
// first row, which here is entry 1 and not the last one.
TEST(PickFile, ThreeEntriesStopTheBarAndKeepTheWindowStill) {
  struct Case {
    const char* name;
    std::vector<Step> keys;
    int bar;
  } cases[] = {
      {"down stops at the third entry", Times(5, rig::kDown), 3},
      {"PgDn leaves the window and the bar", Then(Times(2, rig::kDown), {rig::kPgDn}), 3},
      {"PgUp leaves the window and the bar", Then(Times(2, rig::kDown), {rig::kPgUp}), 3},
      {"End puts the bar on entry 1", Then(Times(2, rig::kDown), {rig::kEnd}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PickList list;
    list.CreateNumbered(3);
    list.Show(c.keys);
    EXPECT_EQ(list.AllShown(), NumberedWindow(1, 3));
    EXPECT_EQ(list.HighlightedRows(), std::vector<int>{c.bar});
  }
}

// The padding in a row is for show only: the name comes back without it, and a directory's name
// ends in a backslash.
TEST(PickFile, EnterGivesTheRecordWithoutTrailingBlanks) {
  struct Case {
    std::vector<Step> keys;
    std::string name;
  } cases[] = {
      {{rig::kEnter}, "ABCDE.MEM"},
      {{rig::kDown, rig::kEnter}, "FOLDER.MEM\\"},
      // A blank inside a directory's name is part of the name: the mark goes after it.
      {{rig::kDown, rig::kDown, rig::kEnter}, "MY DIR.MEM\\"},
      {{rig::kDown, rig::kDown, rig::kDown, rig::kEnter}, "ZZ.MEM"},
      {{rig::kEnd, rig::kDown, rig::kDown, rig::kDown, rig::kEnter}, "ZZ.MEM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PickList list;
    // Created out of order on purpose; the keys count down the sorted list, which is ABCDE,
    // FOLDER, MY DIR, ZZ.
    list.CreateFiles({"ZZ.MEM", "ABCDE.MEM"});
    std::filesystem::create_directory(list.m.dir / "FOLDER.MEM");
    // Its blank must survive the removal of the padding that follows it.
    std::filesystem::create_directory(list.m.dir / "MY DIR.MEM");
    EXPECT_EQ(list.Pick(c.keys), c.name);
    // Each key before ENTER must have been read, so the bar really made the moves listed.
    EXPECT_EQ(list.m.terminal.keys_left(), 0u);
  }
}

// The blank that pads a base sorts before the letters, so A comes before AA; MEMO23-A fills all
// eight places and has no padding.
TEST(PickFile, EntriesAreListedInByteOrderOfTheirPaddedNames) {
  PickList list;
  list.CreateFiles({"C.MEM", "B.MEM", "AA.MEM", "A.MEM", "MEMO23-A.MEM"});
  std::filesystem::create_directory(list.m.dir / "FOLDER.MEM");
  list.Show({});
  std::vector<std::string> expected = {" A       .MEM ", " AA      .MEM ", " B       .MEM ",
                                       " C       .MEM ", " MEMO23-A.MEM "};
  // Filled up to the window's 17 rows before the directory's row goes in at the fifth place; that
  // makes 18, and the pop takes the surplus blank row off again.
  expected.resize(kRows, std::string(14, ' '));
  // The directory's row is one cell wider than the window and covers its right side.
  expected.insert(expected.begin() + 4, " FOLDER  .MEM\\");
  expected.pop_back();
  EXPECT_EQ(list.AllShown(), expected);
  // The backslash makes this row 15 cells long, so its closing blank lands on the frame. The row
  // below still shows the frame's side.
  EXPECT_EQ(list.m.screen().at(kTop + 4, kLeft + 14), (Cell{' ', kNormal}));
  EXPECT_EQ(list.m.screen().at(kTop + 5, kLeft + 14), (Cell{186, kFrame}));
}

// Two is the smallest list that can be out of order, and the search returns it reversed.
TEST(PickFile, TwoEntriesAreSortedToo) {
  ListedFileSystem fs({{"B.MEM", 0}, {"A.MEM", 0}});
  PickList list;
  Files files{fs};
  list.pattern = "C:\\DATA\\*.MEM";
  list.Show({}, &files);
  EXPECT_EQ(list.Shown(1), " A       .MEM ");
  EXPECT_EQ(list.Shown(2), " B       .MEM ");
  // The pattern and the mask must reach the search unchanged, the path included; 30 is the
  // SearchAttr set in Options.
  EXPECT_EQ(fs.asked_pattern, "C:\\DATA\\*.MEM");
  EXPECT_EQ(fs.asked_mask, 30);
}

TEST(PickFile, RowsShowBaseDotAndExtensionWrittenAsTheyCome) {
  // Each row is " " + form + " ", whatever its length; cells after a short row keep what
  // the window put there, and a long row runs over the right side of the frame.
  ListedFileSystem fs(
      {{"SUB", 16}, {"README", 0}, {"DIR.EXT", 16}, {"ABCDEFGH.MEM", 0}, {"A.B", 0}, {".MEM", 0}});
  PickList list;
  Files files{fs};
  list.Show({}, &files);
  const std::string side = Byte(186);
  // Each string is 15 cells: the interior and the cell of the frame's right side, where a row may
  // run over. The base of ".MEM" is empty and pads to eight blanks, which puts it first.
  const std::vector<std::string> expected = {
      "         .    " + side,  // a name that begins with the dot shows nothing after it
      " A       .B   " + side,  " ABCDEFGH.MEM " + side, " DIR     .EXT\\ ",
      " README       " + side,  // no dot: the base padded to 8, no dot added
      " SUB\\         " + side,
  };
  for (int i = 1; i <= 6; ++i)
    EXPECT_EQ(list.m.screen().text(kTop + i - 1, kLeft, kLeft + 14), expected[i - 1])
        << "row " << i;
  // Row 1 is highlighted as far as it was written.
  EXPECT_EQ(list.m.attr(kTop, kLeft + 10), kHighlight);
  EXPECT_EQ(list.m.attr(kTop, kLeft + 11), kFrame);
}

TEST(PickFile, PastTwoThousandEntriesKeepsThoseFirstInByteOrderAndSaysHowManyAreLeftOut) {
  // 2,100 entries, in an order of the search that is neither sorted nor reversed: the list
  // holds N0001..N2000 whatever that order, and is told of the 100 it has no room for.
  struct Case {
    const char* name;
    std::vector<int> order;  // the numbers of the entries, in the order the search gives them
  };
  std::vector<int> reversed, shuffled;
  for (int i = 2100; i >= 1; --i) reversed.push_back(i);
  // 1237 and 2100 have no common factor, so this yields each number from 1 to 2100 exactly once,
  // beginning 1, 1238, 375.
  for (int i = 0; i < 2100; ++i) shuffled.push_back((i * 1237) % 2100 + 1);
  const Case cases[] = {{"reversed", reversed}, {"shuffled", shuffled}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DirEntry> entries;
    for (int i : c.order) {
      char name[16];
      std::snprintf(name, sizeof name, "N%04d.MEM", i);
      entries.push_back({name, 0});
    }
    ListedFileSystem fs(entries);
    Files files{fs};
    // Gathers what each run reports, so that the number of calls is checked as well as the value.
    std::vector<int> told;
    // Each run has a list and a machine of its own over the same files, and returns the rows shown
    // when its keys ran out.
    auto run = [&](const std::vector<Step>& keys) {
      PickList list;
      list.m.terminal.add(keys);
      PickFileOptions options = list.Options();
      options.ShowLeftOut = [&](int left_out) {
        // The list is drawn by then, and no key was read.
        EXPECT_EQ(list.Shown(1), " N0001   .MEM ");
        // The full count of keys is still unread, so the report comes before the first key is
        // taken.
        EXPECT_EQ(list.m.terminal.keys_left(), keys.size());
        told.push_back(left_out);
      };
      EXPECT_THROW(PickFile(list.m.console, list.m.keyboard, files, list.pattern, options),
                   rig::ScriptEnded);
      return list.AllShown();
    };
    EXPECT_EQ(run({}).front(), " N0001   .MEM ");
    const std::vector<std::string> last = run({rig::kEnd});
    // The last full page of the 2000 kept starts at 2000 - 17 + 1 = 1984.
    EXPECT_EQ(last.front(), " N1984   .MEM ");
    EXPECT_EQ(last.back(), " N2000   .MEM ");
    // One report for each of the two runs: 2100 - 2000 = 100 entries left out.
    EXPECT_EQ(told, (std::vector<int>{100, 100}));

    PickList chosen;
    // After End, 16 downs bring the bar to the last row and the 17th is ignored, so ENTER takes
    // the last entry kept. No ShowLeftOut is set here, and the list must work without it.
    EXPECT_EQ(chosen.Pick(Then(Then({rig::kEnd}, Times(17, rig::kDown)), {rig::kEnter}), &files),
              "N2000.MEM");
  }
}

TEST(PickFile, TwoThousandEntriesOrFewerLeaveNothingOut) {
  // None, a few, and exactly the limit, where counting one too many would already make a report.
  for (int n : {0, 3, 2000}) {
    SCOPED_TRACE(n);
    std::vector<DirEntry> entries;
    // Handed over in reverse, so that at 2000 the list must sort them all without dropping any.
    for (int i = n; i >= 1; --i) {
      char name[16];
      std::snprintf(name, sizeof name, "N%04d.MEM", i);
      entries.push_back({name, 0});
    }
    ListedFileSystem fs(entries);
    Files files{fs};
    PickList list;
    bool told = false;
    list.m.terminal.add({rig::kEnd});
    PickFileOptions options = list.Options();
    options.ShowLeftOut = [&](int) { told = true; };
    EXPECT_THROW(PickFile(list.m.console, list.m.keyboard, files, list.pattern, options),
                 rig::ScriptEnded);
    EXPECT_FALSE(told);
    if (n == 2000) {
      // Reaching N2000 on the last row shows that the 2000th entry was kept.
      EXPECT_EQ(list.Shown(kRows), " N2000   .MEM ");
    }
  }
}

TEST(PickFile, EmptyListIgnoresEnterAndShowsBlankRows) {
  // The first pattern matches no file, and the second names a directory that does not exist; both
  // must look the same to the user.
  for (std::string pattern : {"*.MEM", "NOWHERE\\*.MEM"}) {
    SCOPED_TRACE(pattern);
    PickList list;
    list.CreateFiles({"NOTE.TXT"});
    list.pattern = pattern;
    // Show expects the script to run out, so either ENTER closing the list would fail the test.
    list.Show({rig::kEnter, rig::kDown, rig::kEnd, rig::kPgDn, rig::kHome, rig::kEnter});
    EXPECT_EQ(list.pattern, pattern);
    EXPECT_EQ(list.AllShown(), std::vector<std::string>(kRows, std::string(14, ' ')));
    EXPECT_EQ(list.HighlightedRows(), std::vector<int>{});
    // The blank rows are still written in the normal attribute, and with nothing to choose no bar
    // is drawn.
    for (int i = 1; i <= kRows; ++i) EXPECT_EQ(list.m.attr(kTop + i - 1, kLeft), kNormal);

    PickList again;
    again.pattern = pattern;
    // ESC remains the way out of an empty list, after an ENTER that did nothing.
    EXPECT_EQ(again.Pick({rig::kEnter, rig::kEsc}), "");
  }
}

TEST(PickFile, WindowTakesItsColoursFromFrameAttr) {
  struct Case {
    // The frame takes the attribute as it is. The title text keeps only the low three background
    // bits and gets foreground 15: 0x9E & 0x70 is 0x10, which gives 0x1F, and 0xF0 gives 0x7F.
    uint8_t frame_attr, frame, title_text;
  } cases[] = {{0x0F, 0x0F, 0x0F}, {0x1E, 0x1E, 0x1F}, {0x9E, 0x9E, 0x1F}, {0xF0, 0xF0, 0x7F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "FrameAttr " << int{c.frame_attr});
    PickList list;
    list.frame = c.frame_attr;
    list.title = "MEMOS";
    list.Show({});
    const Grid& g = list.m.screen();
    // The 16 cells of the top row: a corner, seven of bracketed title, seven of fill and a corner.
    EXPECT_EQ(g.text(kTop - 1, kLeft - 1, kLeft + 14),
              Byte(201) + "[MEMOS]" + std::string(7, static_cast<char>(205)) + Byte(187));
    EXPECT_EQ(g.text(kBottom + 1, kLeft - 1, kLeft + 14),
              Byte(200) + std::string(14, static_cast<char>(205)) + Byte(188));
    EXPECT_EQ(g.at(kTop, kLeft - 1), (Cell{186, c.frame}));
    EXPECT_EQ(g.at(kTop - 1, kLeft - 1).attr, c.frame);
    EXPECT_EQ(g.at(kTop - 1, kLeft).attr, c.frame);  // "["
    // Only the text inside the brackets is recoloured; the bracket before it keeps the frame's
    // attribute.
    EXPECT_EQ(g.at(kTop - 1, kLeft + 1).attr, c.title_text);
  }
}

TEST(PickFile, HelpLinesGoUnderTheListInTheConsoleColours) {
  PickList list;
  list.CreateNumbered(2);
  list.Show({});
  const Grid& g = list.m.screen();
  const std::string first = "Use " + Byte(24) + " " + Byte(25) + " to select " + Byte(17) +
                            Byte(196) + Byte(196) + Byte(217) + " to choose";
  // The text starts at column 30, so its last column is 29 plus its length.
  EXPECT_EQ(g.text(17, 30, 29 + static_cast<int>(first.size())), first);
  EXPECT_EQ(g.text(18, 34, 57), "PgUp-PgDn scrolls window");
  EXPECT_EQ(g.at(17, 30).attr, 0x1E);
  EXPECT_EQ(g.at(18, 57).attr, 0x1E);
}

// Closing puts back what the window covered, but the two help lines lie outside it and stay on the
// screen. Both ways of closing, by ESC and by choosing, must leave the same picture.
TEST(PickFile, ClosingRestoresTheScreenUnderTheWindowOnly) {
  for (const std::vector<Step>& keys :
       {std::vector<Step>{rig::kEsc}, std::vector<Step>{rig::kDown, rig::kEnter}}) {
    PickList list;
    list.CreateNumbered(20);
    Grid& g = list.m.console.grid();
    for (int r = 1; r <= kScreenRows; ++r)
      for (int c = 1; c <= kScreenCols; ++c)
        g.at(r, c) = {static_cast<uint8_t>('a' + (r + c) % 26), static_cast<uint8_t>(r * 3 + c)};
    // A copy, because g refers to the live grid that the list is about to draw on.
    const Grid before = g;
    list.Pick(keys);

    // Starts from the old screen and adds just the help lines, so the final comparison covers
    // every other cell too.
    Grid expected = before;
    const std::string first = "Use " + Byte(24) + " " + Byte(25) + " to select " + Byte(17) +
                              Byte(196) + Byte(196) + Byte(217) + " to choose";
    for (size_t i = 0; i < first.size(); ++i)
      expected.at(17, 30 + static_cast<int>(i)) = {static_cast<uint8_t>(first[i]), 0x1E};
    const std::string second = "PgUp-PgDn scrolls window";
    for (size_t i = 0; i < second.size(); ++i)
      expected.at(18, 34 + static_cast<int>(i)) = {static_cast<uint8_t>(second[i]), 0x1E};
    EXPECT_EQ(g, expected);
  }
}

}  // namespace
}  // namespace aero
