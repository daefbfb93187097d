// One call of the notes editor: what it reads and writes back, the screen it draws, the one
// marked cell after every command, and the clock it keeps while idle.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "editor/edit_loop.h"
#include "editor_session.h"
#include "seams/terminal.h"

namespace aero::editor_test {
namespace {

using rig::Char;
using rig::Ctrl;
using rig::kBackspace;
using rig::kCtrlEnd;
using rig::kCtrlHome;
using rig::kDel;
using rig::kDown;
using rig::kEnd;
using rig::kEnter;
using rig::kEsc;
using rig::kHome;
using rig::kIns;
using rig::kLeft;
using rig::kRight;
using rig::kTab;
using rig::kUp;
using rig::Step;
using rig::Tone;

const Tone kSaveTone{350, 2};

std::string Pattern(int n, char first = 'A') {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(first + i % 26));
  return s;
}

// --- What the file holds afterwards ---

TEST(EditFile, NewNameBecomes1278BytesWithTheTypedCharacters) {
  Session s;
  s.Run({kDown, kRight, kRight, Char('H'), Char('i')});
  std::string want(1278, '\0');
  want[72] = 'H';  // line 2, column 3: offset (2 - 1) * 70 + 3 - 1
  want[73] = 'i';
  EXPECT_EQ(LineDiff(s.File(), want), "");
  EXPECT_EQ(s.m.dir.list(), std::vector<std::string>{"MEMO1.MEM"});
  EXPECT_TRUE(s.m.speaker.log.empty());
}

// Typing Z at position 1 of files of several lengths: the first 1278 bytes are the edited
// image (missing bytes NUL), every byte from 1278 on and the length stay as they were.
TEST(EditFile, WritesTheImageOverTheFirst1278BytesOnly) {
  for (int length : {0, 100, 1278, 2000}) {
    SCOPED_TRACE("a file of " + std::to_string(length) + " bytes");
    const std::string original = Pattern(length);
    Session s(original);
    s.Run({Char('Z')});
    std::string want = original.substr(0, std::min(length, 1278));
    want.resize(1278, '\0');
    want[0] = 'Z';
    if (length > 1278) want += original.substr(1278);
    EXPECT_EQ(s.File().size(), want.size());
    EXPECT_EQ(s.File() == want, true) << LineDiff(s.File().substr(0, 1278), want.substr(0, 1278));
    EXPECT_TRUE(s.m.speaker.log.empty());
  }
}

TEST(EditFile, EscAtOnceWritesTheSameBytesBack) {
  const std::string original = Pattern(1278, 'a');
  Session s(original);
  s.Run({});
  EXPECT_EQ(s.File(), original);
  // What the editor showed is what it read.
  EXPECT_EQ(ScreenProblems(s.Shown(), Image({}, original + std::string(52, '\0')), 1), "");
}

TEST(EditFile, ReadOnlyFileIsEditedOnScreenButNotSaved) {
  const std::string original = Pattern(100);
  Session s(original);
  std::filesystem::permissions(s.m.dir / "MEMO1.MEM", std::filesystem::perms(0444));
  // The first ESC fails and says why; the second leaves without saving.
  s.Run({Char('Z'), kEsc});
  EXPECT_EQ(s.Shown().at(5, 6).ch, 'Z');
  EXPECT_EQ(rig::RowText(s.Shown(), 24),
            rig::Centered("Not saved: the file is read-only. ESC again leaves without saving."));
  EXPECT_EQ(rig::ToneText(s.m.speaker.log), rig::ToneText({kSaveTone}));
  EXPECT_EQ(s.File(), original);
}

TEST(EditFile, NameThatCannotBeCreatedEditsAnEmptyTextAndSoundsTheTone) {
  Session s;
  s.app.state.CurrentFile = "NO*NAME.MEM";
  s.Run({Char('Z'), kEsc});
  EXPECT_EQ(s.Shown().at(5, 6).ch, 'Z');
  EXPECT_EQ(rig::RowText(s.Shown(), 24),
            rig::Centered("Not saved: the folder or name cannot be used. "
                          "ESC again leaves without saving."));
  EXPECT_EQ(rig::ToneText(s.m.speaker.log), rig::ToneText({kSaveTone}));
  EXPECT_TRUE(s.m.dir.list().empty());
}

#ifdef AERO_POSIX_HOST
TEST(EditFile, FailedOrShortWriteSoundsTheSaveToneAndKeepsTheFile) {
  using Call = rig::FaultySystemCalls::Call;
  struct Case {
    const char* what;
    int err;
    int64_t after;
  } cases[] = {{"refused write", EACCES, 0}, {"disk full after 1000 bytes", ENOSPC, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s(Pattern(1278));
    s.m.calls.arm(Call::Write, c.err, c.after);
    // The failed save keeps the editor open; the second ESC leaves without saving.
    s.Run({Char('Z'), kEsc});
    EXPECT_EQ(rig::ToneText(s.m.speaker.log), rig::ToneText({kSaveTone}));
    EXPECT_NE(s.app.state.FileError, 0);
    EXPECT_EQ(s.File(), Pattern(1278));
  }
}
#endif  // AERO_POSIX_HOST

TEST(EditFile, HangUpSavesTheTextAsEscWouldAndPassesOn) {
  Session s;
  rig::HangingUpTerminal terminal(s.m.terminal);
  Console console(terminal, s.m.speaker);
  Keyboard keyboard(console, terminal, s.m.clock);
  App app{console, keyboard, s.m.files, s.m.printer_service, s.m.launcher, s.app.state};
  s.m.terminal.add({Char('H'), Char('i')});
  EXPECT_THROW(EditFile(app, app.state.CurrentFile), HangUp);
  EXPECT_EQ(LineDiff(s.File(), FileOf(Image({{1, "Hi"}}))), "");
  // The title screen is back, as after ESC.
  EXPECT_EQ(rig::RowText(console.grid(), 1), rig::Centered("AEROSCRIBBLE NOTES EDITOR"));
  EXPECT_EQ(rig::RowText(console.grid(), 5), std::string(80, ' '));
}

// --- The screen ---

std::string Repeat(uint8_t ch, int n) { return std::string(n, static_cast<char>(ch)); }

TEST(EditScreen, MatchesItsLayoutCellForCell) {
  std::string file(1278, '\0');
  file[0] = '1';     // position 1
  file[69] = '2';    // position 70
  file[70] = '3';    // position 71
  file[1259] = '4';  // position 1260
  Session s(file);
  s.Run({});
  const Grid& g = s.Shown();
  EXPECT_EQ(rig::RowText(g, 1), rig::Centered("AEROSCRIBBLE NOTES EDITOR"));
  EXPECT_EQ(rig::RowText(g, 2), rig::Centered("TEST BANNER"));
  EXPECT_EQ(rig::RowText(g, 3), rig::Centered(" 9:00:00 AM"));  // the clock from the start
  // The frame: rows 4-23, columns 4-76, double lines, no title.
  EXPECT_EQ(g.text(4, 4, 76), "\xC9" + Repeat(205, 71) + "\xBB");
  for (int r = 5; r <= 22; ++r) {
    EXPECT_EQ(g.at(r, 4).ch, 186) << "row " << r;
    EXPECT_EQ(g.at(r, 76).ch, 186) << "row " << r;
    EXPECT_EQ(g.at(r, 5), (Cell{' ', kTextAttr})) << "margin, row " << r;
  }
  EXPECT_EQ(g.text(23, 4, 76),
            "\xC8" + Repeat(205, 27) + " ESCape to Exit " + Repeat(205, 28) + "\xBC");
  // The shadow, black on black: columns 2-3 of rows 5-23 and columns 2-74 of row 24.
  for (int r = 5; r <= 23; ++r) {
    EXPECT_EQ(g.text(r, 2, 3), Repeat(176, 2)) << "row " << r;
    EXPECT_EQ(g.at(r, 2).attr, 0) << "row " << r;
  }
  EXPECT_EQ(g.text(24, 1, 80), " " + Repeat(176, 73) + std::string(6, ' '));
  EXPECT_EQ(g.at(24, 74).attr, 0);
  // The corner positions of the text, through the editor's own map as well.
  const struct {
    int p, row, col;
    char ch;
  } corners[] = {{1, 5, 6, '1'}, {70, 5, 75, '2'}, {71, 6, 6, '3'}, {1260, 22, 75, '4'}};
  for (const auto& c : corners) {
    EXPECT_EQ(g.at(c.row, c.col).ch, c.ch) << "position " << c.p;
    EXPECT_EQ(CellRow(c.p), c.row) << "position " << c.p;
    EXPECT_EQ(CellCol(c.p), c.col) << "position " << c.p;
  }
  // NUL cells keep their byte (the terminal shows it blank); only position 1 is marked.
  EXPECT_EQ(ScreenProblems(g, Image({}, file + std::string(52, '\0')), 1), "");
}

TEST(EditScreen, EscLeavesTheTitleScreenAlone) {
  Session s(Pattern(1278));
  s.console.SetColor(7, 0);
  s.Run({Char('x'), kDown, kIns});
  const Grid& g = s.console.grid();
  EXPECT_EQ(rig::RowText(g, 1), rig::Centered("AEROSCRIBBLE NOTES EDITOR"));
  EXPECT_EQ(rig::RowText(g, 2), rig::Centered("TEST BANNER"));
  for (int r = 3; r <= 25; ++r) EXPECT_EQ(rig::RowText(g, r), std::string(80, ' ')) << "row " << r;
  for (const Cell& cell : g.cells) ASSERT_EQ(cell.attr, 7);
}

// --- The marked cell after every command ---

// Runs a script and compares the screen before each key with the editor's own state model
// stepped alongside: every text cell shows its byte and only the cursor's cell is marked.
void CheckEveryStep(const std::vector<Line>& start, const std::vector<Step>& keys) {
  const std::string image = Image(start);
  Session s(FileOf(image));
  s.Run(keys);
  const std::vector<Grid>& shots = s.terminal.shots;
  ASSERT_EQ(shots.size(), keys.size() + 1);

  EditState model;
  std::copy(image.begin(), image.end(), model.image.bytes.begin());
  bool prefix = false;
  for (size_t i = 0; i <= keys.size(); ++i) {
    const std::string now(model.image.bytes.begin(), model.image.bytes.end());
    ASSERT_EQ(ScreenProblems(shots[i], now, model.CursorPos), "")
        << "after " << Script({keys.begin(), keys.begin() + i});
    if (i == keys.size()) break;
    Apply(model, Decode(keys[i].key, prefix), keys[i].key.ch);
  }
  EXPECT_EQ(
      LineDiff(s.File(), FileOf(std::string(model.image.bytes.begin(), model.image.bytes.end()))),
      "");
}

TEST(EditCursor, OneMarkedCellAfterEveryCommand) {
  const std::vector<Line> text = {{1, Fill("abcd ", 66)},
                                  {2, Fill("efgh ", 70)},
                                  {3, "twenty chars exactly", ' '},
                                  {4, "aaaaa bbbbb ccccc ddddd", ' '},
                                  {18, Fill("wxyz ", 70)}};
  struct {
    const char* what;
    std::vector<Step> keys;
  } scripts[] = {
      {"moves", {kRight, kRight, kDown,     kEnd,      kEnd,      kHome,     kTab,      kTab,
                 kUp,    kLeft,  kLeft,     Ctrl('d'), Ctrl('x'), Ctrl('e'), Ctrl('s'), kCtrlEnd,
                 kEnter, kDown,  kRight,    kCtrlHome, kLeft,     Ctrl('q'), Char('x'), kEnd,
                 kRight, kRight, Ctrl('q'), Char('e'), kEnter,    kEnter}},
      {"typing and the wrap",
       {kEnd,     Char(' '), Char('w'), Char('o'), Char('r'), Char('d'), kUp,
        kEnd,     Char('q'), Char('r'), Char('s'), Char('t'), Char('u'), Char('v'),
        kCtrlEnd, kEnd,      Char('z'), kEnd,      kLeft,     Char('y'), Char('y')}},
      {"reflow",
       {kIns, kIns,       kDown,      kDel,      kDel,      Ctrl('v'),  kDown,    kBackspace,
        kEnd, kBackspace, Ctrl('h'),  kDown,     kHome,     kBackspace, kCtrlEnd, kIns,
        kIns, kEnd,       kBackspace, Ctrl('g'), kCtrlHome, kBackspace, kDown,    kBackspace}},
      {"everything mixed",
       {Char('H'), Char('e'), kIns,       kRight,    Ctrl('q'), Char('d'), kBackspace, kEnter,
        Char('x'), kTab,      Char('y'),  kDel,      Ctrl('q'), kEsc,      kUp,        kBackspace,
        Ctrl('q'), Ctrl('s'), kBackspace, kDown,     kDown,     kHome,     kBackspace, kBackspace,
        kEnd,      Char('!'), Ctrl('q'),  Char('X'), kEnter,    kEnd,      Char('#')}},
  };
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.what);
    CheckEveryStep(text, script.keys);
  }
}

// --- The clock ---

TEST(Clock, ShowsTheTimeInTwelveHourFormWhileIdle) {
  const struct {
    int h, m, sec;
    const char* text;
  } cases[] = {{14, 5, 9, " 2:05:09 PM"},   {0, 30, 0, " 0:30:00 AM"},
               {12, 0, 0, " 12:00:00 PM"},  {11, 59, 59, " 11:59:59 AM"},
               {10, 15, 0, " 10:15:00 AM"}, {23, 0, 1, " 11:00:01 PM"},
               {1, 2, 3, " 1:02:03 AM"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Session s;
    s.m.clock.set_time(c.h, c.m, c.sec);
    s.Run({Step::Idle(60)});
    EXPECT_EQ(rig::RowText(s.Shown(), 3), rig::Centered(c.text));
    EXPECT_EQ(s.Shown().text(3, 34, 34 + std::string_view(c.text).size() - 1), c.text);
  }
}

TEST(Clock, ShrinkingTextLeavesNothingBehind) {
  const struct {
    int h, m, sec;
    const char* before;
    const char* after;
  } cases[] = {{12, 59, 59, " 12:59:59 PM", " 1:00:00 PM"},
               {23, 59, 59, " 11:59:59 PM", " 0:00:00 AM"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    Session s;
    s.m.clock.set_time(c.h, c.m, c.sec);
    // The first idle poll shows the longer text; the clock then runs past the full second.
    s.Run({Step::Idle(1100)});
    EXPECT_EQ(rig::RowText(s.Shown(), 3), rig::Centered(c.after));
    EXPECT_EQ(s.Shown().at(3, 45).ch, ' ');
  }
}

TEST(Clock, UsesTheConsoleColours) {
  Session s;
  s.console.SetColor(14, 4);
  s.Run({Step::Idle(60)});
  for (int c = 34; c <= 45; ++c) EXPECT_EQ(s.Shown().at(3, c).attr, 0x4E) << "column " << c;
}

}  // namespace
}  // namespace aero::editor_test
