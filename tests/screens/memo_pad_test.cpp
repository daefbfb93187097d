// The memo pad and its operations, and memo printing, through the whole program.
#include <gtest/gtest.h>

#include <cstdio>

#include "memo/memo_pad.h"
#include "rig/rig.h"

namespace aero {
namespace {

using rig::Char;
using rig::kDown;
using rig::kEnter;
using rig::kEsc;
using rig::kTab;
using rig::Machine;
using rig::RunResult;
using rig::Step;
using rig::Tone;

// From the home screen, two TABs and ENTER open the memo pad. The fixture queues them first, so a
// test's own keys start there.
const std::vector<Step> kToMemoPad = {kTab, kTab, kEnter};

std::string Memo(std::string_view text) { return rig::MemoImage(text); }

// Steps are only queued here and nothing happens until m.run(). When the queued keys run out the
// run ends, and the screen stays as it was at that moment. That is how a test can look at a window
// it never closes.
class MemoPad : public ::testing::Test {
 protected:
  void SetUp() override {
    m.configure("", "PAD BANNER", 15, 1);
    m.terminal.add(kToMemoPad);
  }
  void keys(std::initializer_list<Step> steps) { m.terminal.add(steps); }
  void type(std::string_view text) { m.terminal.type(text); }
  Machine m;
};

TEST_F(MemoPad, MatchesItsLayoutCellForCell) {
  m.run();
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE"));
  EXPECT_EQ(m.row(2), rig::Centered("PAD BANNER"));
  // Rows and columns count from 1 and both end columns are included: 3 to 20 is 18 characters. The
  // codes 201, 187 and 200 are the double-line corners of the PC character set, so the frame spans
  // rows 4 to 16 and columns 3 to 79.
  EXPECT_EQ(m.screen().text(4, 3, 20), "\xC9[ Introduction ]\xCD");
  EXPECT_EQ(m.screen().at(4, 79).ch, 187);
  EXPECT_EQ(m.screen().at(16, 3).ch, 200);
  const std::pair<int, const char*> lines[] = {
      {5, "MEMO PAD"},
      {7, "This mini-wordprocessor can be used to keep any text you wish."},
      {8, "When you create a new memo and enter a name, do not use an extension."},
      {9, "One is added for you automatically."},
      {10, "You can Create a new memo or Select an existing one."},
      {11, "You can Rename, Delete and Print memos."},
      {13, "GOOD example names: 08-23-89   MANU1   MARY9-29   MEMO23-A"},
      {14, "Names can NOT be longer than 8 characters and periods may NOT be used"},
      {15, "BAD example names : 08.23.89   TOM.TXT   MEMO.TXT"},
  };
  for (auto [row, text] : lines) {
    std::string expected = rig::Centered(text);
    // The expected row is centred over the whole screen, then cut to columns 4 to 78. Offset 3 is
    // column 4, and 75 characters reach column 78, which leaves out the frame at both sides.
    EXPECT_EQ(m.screen().text(row, 4, 78), expected.substr(3, 75)) << row;
  }
  EXPECT_EQ(m.screen().text(6, 4, 78), std::string(75, ' '));
  EXPECT_EQ(m.screen().text(12, 4, 78), std::string(75, ' '));
  EXPECT_EQ(m.screen().text(18, 9, 17), "\xC9[ Menu ]");
  EXPECT_EQ(m.screen().text(20, 15, 63), " Create   Print   Delete   Rename   Quit   Select");
  // Columns 15 and 24 are the blanks before Create and Print. Their attributes differ because the
  // first choice is highlighted when the pad opens.
  EXPECT_EQ(m.attr(20, 15), 0x70);
  EXPECT_EQ(m.attr(20, 24), 0x1F);
  EXPECT_EQ(m.row(24), rig::Centered("Use TAB Key or SPACE Bar to Select - RETurn to Choose"));
}

TEST_F(MemoPad, QuitAndEscReturnHomeWithoutATone) {
  for (Key key : {Char('q'), kEsc}) {
    // Each key needs a machine of its own, since the first key has already left the memo pad.
    Machine fresh;
    fresh.configure();
    fresh.terminal.add(kToMemoPad);
    fresh.terminal.add({key});
    fresh.run();
    EXPECT_EQ(fresh.row(1), rig::Centered("AEROSCRIBBLE HELP")) << rig::KeyName(key);
    EXPECT_TRUE(fresh.speaker.log.empty());
  }
}

TEST_F(MemoPad, CreateEditsAndSavesANewMemo) {
  keys({Char('c')});
  type("memo1");
  keys({kEnter});
  type("Hello");
  keys({kEsc});
  m.run();
  // CurrentFile keeps the name as it was typed, while the file on disk is found under its
  // upper-case name.
  EXPECT_EQ(m.app.state.CurrentFile, "memo1.MEM");
  EXPECT_EQ(m.dir.read("MEMO1.MEM"), Memo("Hello"));
  // After the editor the memo pad, not the home screen, is shown.
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE"));
}

TEST_F(MemoPad, CreateWindowIsTitledAndAsksForTheName) {
  keys({Char('c')});
  type("ab");
  m.run();
  // No ENTER follows the two letters, so the run ends while the name field is still waiting and
  // the window can be read from the screen.
  EXPECT_EQ(m.screen().text(18, 9, 28), "\xC9[ Create New Memo ]");
  EXPECT_EQ(m.screen().text(20, 20, 58), "Please enter a new name. It can only be");
  EXPECT_EQ(m.screen().text(21, 27, 52), "eight (8) characters long.");
  EXPECT_EQ(m.screen().text(21, 54, 55), "ab");
  EXPECT_TRUE(m.terminal.staged_cursor().visible);
}

TEST_F(MemoPad, CreateWithAnEmptyNameOpensNoEditorAndTheNextCreateWorks) {
  keys({Char('c'), kEnter});
  // This second create works only if the first one came back to the pad. Had an editor opened, the
  // c would have become memo text.
  keys({Char('c')});
  type("NEXT");
  keys({kEnter, Char('x'), kEsc});
  m.run();
  EXPECT_EQ(m.dir.list(), (std::vector<std::string>{"NEXT.MEM", "XRPARM.OVL"}));
  EXPECT_EQ(m.dir.read("NEXT.MEM"), Memo("x"));
}

// An empty name ends the create with the name window: no editor, no file, no key read after
// the name's ENTER (a key read would end the test with ScriptEnded).
TEST(MemoOperations, CreateWithAnEmptyNameReturnsFromTheNameWindow) {
  Machine m;
  // CreateMemo is called directly here, without the program's start, so the test sets the data
  // path itself.
  m.app.state.DataPath = "NOTES\\";
  m.terminal.add({kEnter});
  CreateMemo(m.app);
  // The name is joined from data path, typed name and extension even when the typed part is empty:
  // "NOTES\" plus nothing plus ".MEM".
  EXPECT_EQ(m.app.state.CurrentFile, "NOTES\\.MEM");
  EXPECT_NE(m.row(20).find("Please enter a new name"), std::string::npos);
  EXPECT_TRUE(m.dir.list().empty());
}

TEST_F(MemoPad, CreateWithAnExistingNameOpensThatMemo) {
  m.dir.write("OLD.MEM", Memo("Old text"));
  keys({Char('c')});
  // Lower-case "old" must find OLD.MEM. The text then appears in the editor from row 5, column 6.
  type("old");
  keys({kEnter});
  m.run();
  EXPECT_EQ(m.screen().text(5, 6, 13), "Old text");
}

TEST_F(MemoPad, NamesThatAreNotPlainNamesWriteNothing) {
  for (const char* name : {"a.b", "..\\x", "a/b", "C:x"}) {
    Machine fresh;
    fresh.configure();
    // With a directory A present, "a/b" names a place that could really be written, so an empty A
    // shows that the name itself was refused.
    std::filesystem::create_directory(fresh.dir / "A");
    fresh.terminal.add(kToMemoPad);
    fresh.terminal.add({Char('c')});
    fresh.terminal.type(name);
    // The z and ESC after ENTER would type and save a memo if an editor had opened. Here they must
    // leave no file behind.
    fresh.terminal.add({kEnter, Char('z'), kEsc});
    fresh.run();
    EXPECT_EQ(fresh.speaker.log, (std::vector<Tone>{{350, 2}})) << name;
    EXPECT_EQ(fresh.dir.list(), (std::vector<std::string>{"A", "XRPARM.OVL"})) << name;
    EXPECT_TRUE(std::filesystem::is_empty(fresh.dir / "A")) << name;
    // "..\x" would land one level above the data directory, which the listing of that directory
    // cannot show.
    EXPECT_FALSE(std::filesystem::exists(fresh.dir.path().parent_path() / "X.MEM")) << name;
  }
}

TEST_F(MemoPad, SelectShowsTheListAndOpensTheChosenMemo) {
  // The files are written out of order on purpose. The list is sorted by name, so one step down
  // from A.MEM reaches B.MEM.
  m.dir.write("B.MEM", Memo("Bravo"));
  m.dir.write("A.MEM", Memo("Alpha"));
  m.dir.write("C.MEM", Memo("Charlie"));
  keys({Char('s'), kDown, kEnter});
  m.run();
  EXPECT_EQ(m.app.state.CurrentFile, "B.MEM");
  EXPECT_EQ(m.screen().text(5, 6, 10), "Bravo");
}

TEST_F(MemoPad, SelectionScreenLayout) {
  m.dir.write("MANU1.MEM", Memo(""));
  keys({Char('s')});
  m.run();
  EXPECT_EQ(m.row(1), rig::Centered(" System Operating Notes "));
  EXPECT_EQ(m.row(2), rig::Centered("PAD BANNER"));
  EXPECT_EQ(m.screen().text(11, 26, 66), "Please use the arrow keys to position the");
  EXPECT_EQ(m.screen().text(14, 26, 66), "read or edit.                            ");
  EXPECT_EQ(m.screen().text(20, 39, 54), " ESCape to EXIT ");
  // A row of the list is 14 characters between its borders: a blank, the name padded to eight, the
  // four of ".MEM" and a blank.
  EXPECT_EQ(m.screen().text(4, 3, 18), "\xBA MANU1   .MEM \xBA");
  EXPECT_EQ(m.screen().text(18, 34, 57), "PgUp-PgDn scrolls window");
}

TEST_F(MemoPad, SelectWithEscReturnsToThePad) {
  m.dir.write("A.MEM", Memo("Alpha"));
  keys({Char('s'), kEsc});
  m.run();
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE"));
  EXPECT_EQ(m.dir.read("A.MEM"), Memo("Alpha"));
}

TEST_F(MemoPad, DeleteWithEscKeepsAndWithEnterDeletesTheHighlightedMemo) {
  m.dir.write("A.MEM", Memo("Alpha"));
  m.dir.write("B.MEM", Memo("Bravo"));
  keys({Char('d'), kEsc});
  // This delete relies on the ESC before it returning to the pad. The highlight starts at A.MEM
  // again, so one step down selects B.MEM.
  keys({Char('d'), kDown, kEnter});
  m.run();
  EXPECT_EQ(m.dir.list(), (std::vector<std::string>{"A.MEM", "XRPARM.OVL"}));
  EXPECT_TRUE(m.speaker.log.empty());
}

TEST_F(MemoPad, DeleteWindowIsTitled) {
  m.dir.write("A.MEM", Memo("Alpha"));
  keys({Char('d')});
  m.run();
  EXPECT_EQ(m.screen().text(9, 23, 38), "\xC9[Delete a File]");
}

TEST_F(MemoPad, RenameGivesTheMemoItsNewName) {
  m.dir.write("A.MEM", Memo("Alpha"));
  // The first ENTER chooses the highlighted memo, and the one after the typed name confirms the
  // rename.
  keys({Char('r'), kEnter});
  type("zulu");
  keys({kEnter});
  m.run();
  EXPECT_EQ(m.dir.list(), (std::vector<std::string>{"XRPARM.OVL", "ZULU.MEM"}));
  EXPECT_EQ(m.dir.read("ZULU.MEM"), Memo("Alpha"));
  EXPECT_EQ(m.app.state.CurrentFile, "zulu.MEM");
}

TEST_F(MemoPad, RenameOntoAnExistingMemoOrAnEmptyNameFailsWithTheTone) {
  m.dir.write("A.MEM", Memo("Alpha"));
  m.dir.write("B.MEM", Memo("Bravo"));
  keys({Char('r'), kEnter});
  type("b");
  keys({kEnter});
  // The second ENTER confirms an empty name. Both failures must return to the pad, or the keys
  // queued after them would reach the wrong screen.
  keys({Char('r'), kEnter, kEnter});
  // A later select still opens the editor.
  keys({Char('s'), kEnter});
  m.run();
  EXPECT_EQ(m.speaker.log, (std::vector<Tone>{{100, 2}, {100, 2}}));
  EXPECT_EQ(m.dir.read("A.MEM"), Memo("Alpha"));
  EXPECT_EQ(m.dir.read("B.MEM"), Memo("Bravo"));
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE NOTES EDITOR"));
}

TEST_F(MemoPad, RenameToANameHoldingASeparatorFailsAndTouchesNothing) {
  m.dir.write("A.MEM", Memo("Alpha"));
  keys({Char('r'), kEnter});
  type("..\\x");
  keys({kEnter});
  m.run();
  // A refused rename sounds 100, 2, whereas a refused name at create sounds 350, 2.
  EXPECT_EQ(m.speaker.log, (std::vector<Tone>{{100, 2}}));
  EXPECT_EQ(m.dir.list(), (std::vector<std::string>{"A.MEM", "XRPARM.OVL"}));
  EXPECT_FALSE(std::filesystem::exists(m.dir.path().parent_path() / "X.MEM"));
}

TEST(MemoPadManyMemos, RowTwentyFourSaysHowManyMemosTheListLeavesOutWhileItIsOpen) {
  // 2,100 memos M0001..M2100 written in an order of their own: the list holds M0001..M2000.
  struct Case {
    const char* name;
    int memos;
    std::vector<Step> keys;  // after the memo pad is open
    std::string row24;
    std::string first_row;  // of the list, or "" when the list is closed
  };
  const std::string notice =
      rig::Centered("100 more memos not listed (2000 at most): use --find, or another folder");
  const std::string blank(80, ' ');
  // The list shows 17 rows, so the page reached with End starts at 2000 - 17 + 1 = 1984. The case
  // with exactly 2000 memos checks that the notice does not appear at the limit itself.
  const Case cases[] = {
      {"Select with 2100", 2100, {Char('s')}, notice, " M0001   .MEM "},
      {"the last page ends with the 2000th",
       2100,
       {Char('s'), rig::kEnd},
       notice,
       " M1984   .MEM "},
      {"2000 fit", 2000, {Char('s')}, blank, " M0001   .MEM "},
      {"the rename window that follows has row 24 back as it was",
       2100,
       {Char('r'), kEnter},
       blank,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.configure("", "PAD BANNER", 15, 1);
    for (int i = 0; i < c.memos; ++i) {
      char name[16];
      // 1237 shares no factor with 2100 or 2000, so the remainders visit each number once and no
      // name repeats. With 2100 memos the order starts M0001, M1238, M0375.
      std::snprintf(name, sizeof name, "M%04d.MEM", (i * 1237) % c.memos + 1);
      m.dir.write(name, "");
    }
    m.terminal.add(kToMemoPad);
    m.terminal.add(c.keys);
    m.run();
    EXPECT_EQ(m.row(24), c.row24);
    // An empty first_row means the list has closed, so the rename window's prompt is checked in
    // its place.
    if (c.first_row.empty()) {
      EXPECT_NE(m.row(20).find("Please enter a new name"), std::string::npos);
    } else {
      EXPECT_EQ(m.screen().text(4, 4, 17), c.first_row);
    }
  }
}

TEST(MemoPadDataPath, LeadingBlanksOfTheDataPathAreStrippedFromMemoNames) {
  Machine m;
  m.configure("  NOTES\\");
  std::filesystem::create_directory(m.dir / "NOTES");
  m.terminal.add(kToMemoPad);
  m.terminal.add({Char('c')});
  m.terminal.type("m1");
  m.terminal.add({kEnter, Char('k'), kEsc});
  m.run();
  EXPECT_EQ(m.app.state.CurrentFile, "NOTES\\m1.MEM");
  // The program's path uses a backslash, but the rig reads the file with a slash. The blanks
  // before NOTES must not become part of the directory name.
  EXPECT_EQ(m.dir.read("NOTES/M1.MEM"), Memo("k"));
}

// Memo printing.

TEST_F(MemoPad, PrintSendsTheHeadingAndTheLines) {
  m.dir.write("P.MEM", Memo("Hello"));
  keys({Char('p'), kEnter});
  m.run();
  ASSERT_EQ(m.printer.jobs.size(), 1u);
  std::string expected = "Memo File P.MEM\r\n" + std::string(61, '-') + "\r\nHello\r\n";
  // A memo prints as 18 lines however little it holds: "Hello" and these 17 empty ones. One more
  // line end closes the printing.
  for (int i = 0; i < 17; ++i) expected += "\r\n";
  expected += "\r\n";
  EXPECT_EQ(m.printer.jobs[0], expected);
  EXPECT_EQ(m.printer.asked, std::vector<int>{1});
  EXPECT_EQ(m.dir.read("P.MEM"), Memo("Hello"));
}

TEST_F(MemoPad, PrintWithThePrinterNotReadyShowsTheBooBooBox) {
  m.dir.write("P.MEM", Memo("Hello"));
  m.printer.is_ready = false;
  keys({Char('p'), kEnter});
  const int64_t before = m.clock.monotonic_us();
  m.run();
  EXPECT_TRUE(m.printer.jobs.empty());
  // This must stop the test on failure, because the second saved screen is read next. The box is
  // gone by the end of the run, so it can only be seen in the screen saved with a tone.
  ASSERT_EQ(m.speaker.log, (std::vector<Tone>{{50, 2}, {40, 4}}));
  const Grid& during = m.speaker.screens[1];
  EXPECT_EQ(during.text(10, 11, 22), "\xC9[ Boo Boo ]");
  EXPECT_EQ(rig::RowText(during, 12).substr(26, 25), "Your printer isn't ready!");
  EXPECT_EQ(during.at(12, 11).ch, 186);
  // 18 * 54900 is 988,200 microseconds, so nearly a second must pass on the machine's clock during
  // the run.
  EXPECT_GT(m.clock.monotonic_us() - before, 18 * 54900);
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE"));
}

TEST_F(MemoPad, PrintWithEscPrintsNothingAndShowsNoPrintingLine) {
  m.dir.write("P.MEM", Memo("Hello"));
  keys({Char('p'), kEsc});
  m.run();
  EXPECT_TRUE(m.printer.jobs.empty());
  // The printer is not even asked whether it is ready until a memo has been chosen.
  EXPECT_TRUE(m.printer.asked.empty());
}

TEST(MemoPrinting, PrinterFaultShowsTurnPrinterOnOverThePrintingLineThenHome) {
  Machine m;
  m.configure("NOTES\\");
  std::filesystem::create_directory(m.dir / "NOTES");
  m.dir.write("NOTES/P.MEM", Memo("Hello"));
  // The printer still reports ready here and fails only when printing. That ends on the home
  // screen, while a printer that is not ready leads back to the memo pad.
  m.printer.fail_code = ErrorCode::kDeviceFault;
  m.terminal.add(kToMemoPad);
  m.terminal.add({Char('p'), kEnter});
  m.run();
  // Taking the last element of an empty vector is undefined, so the test stops here if no screen
  // was saved.
  ASSERT_FALSE(m.terminal.paused_screens.empty());
  // "Printing NOTES\P.MEM" (20 characters) stands at columns 30-49; the message covers
  // columns 32-46 and the ends of the line stay visible beside it.
  const std::string during = rig::RowText(m.terminal.paused_screens.back(), 12);
  EXPECT_EQ(during.substr(29, 20), "PrTurn Printer OnMEM");
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE HELP"));
  EXPECT_TRUE(m.printer.jobs.empty());
}

}  // namespace
}  // namespace aero
