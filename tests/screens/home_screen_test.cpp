// The home screen, its menu, the help topic prompt, the hand-over and the error trap,
// driven through the whole program.
#include <gtest/gtest.h>

#include "rig/rig.h"
#include "shell/home_screen.h"

namespace aero {
namespace {

using rig::Char;
using rig::kEnter;
using rig::kEsc;
using rig::kSpace;
using rig::kTab;
using rig::Machine;
using rig::RunResult;
using rig::Tone;

// Attribute bytes hold the background in the high four bits and the foreground in the low four, so
// the configured 15 on 1 gives 1 * 16 + 15 = 0x1F.
constexpr uint8_t kNormal = 0x1F;  // bright white on blue, as configured
// Black on light grey. It does not follow the configured colours: the tests below expect the same
// value with no configuration and with black on black.
constexpr uint8_t kHighlight = 0x70;

// Takes the code as an unsigned byte because the box and shade characters lie above 127. The cast
// gives the same char values that the screen text is compared with.
std::string Repeat(uint8_t ch, int n) { return std::string(n, static_cast<char>(ch)); }

TEST(HomeScreen, MatchesItsLayoutCellForCell) {
  Machine m;
  m.configure("", "DEMO BANNER", 15, 1);
  // No keys are scripted, so the run stops when the home screen first asks for one, which leaves
  // that screen in place for the checks.
  EXPECT_EQ(m.run().end, RunResult::End::ScriptEnded);

  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE HELP"));
  EXPECT_EQ(m.row(2), rig::Centered("DEMO BANNER"));
  // The topic panel: rows 5-16, columns 10-70.
  EXPECT_EQ(m.screen().text(5, 10, 70), "\xC9" + Repeat(205, 59) + "\xBB");
  EXPECT_EQ(m.screen().text(16, 10, 70), "\xC8" + Repeat(205, 59) + "\xBC");
  const char* topics[] = {
      "A - Airport Records        L - List Records", "B - Backup Files           M - Menus       ",
      "C - Calculations           N - Names       ", "D - Delete Old Files       O - Operations  ",
      "E - Editors                P - Printer     ", "F - Flight Plans           R - Reports     ",
      "G - Get Records            S - System      ", "H - Help                   T - Time Calcs  ",
      "I - Installing             U - Utilities   ", "J - JEPP-Type Data         W - Windows     "};
  for (int r = 6; r <= 15; ++r) {
    std::string expected = rig::Centered(topics[r - 6]);
    // The panel's side borders stand in columns 10 and 70. String indexes start at 0, hence 9 and
    // 69.
    expected[9] = expected[69] = static_cast<char>(186);
    EXPECT_EQ(m.row(r), expected) << "row " << r;
  }
  // The " Menu " window: frame rows 18-22, columns 10-70, titled in its top line.
  EXPECT_EQ(m.screen().text(18, 10, 70), "\xC9[ Menu ]" + Repeat(205, 51) + "\xBB");
  EXPECT_EQ(m.screen().text(22, 10, 70), "\xC8" + Repeat(205, 59) + "\xBC");
  // Its shadow: two columns left of the frame and one row under it, black on black. It is
  // drawn after row 23's text and covers most of it.
  for (int r = 19; r <= 22; ++r) {
    EXPECT_EQ(m.screen().text(r, 8, 9), Repeat(176, 2)) << "row " << r;
    EXPECT_EQ(m.attr(r, 8), 0);
  }
  // The 61 cells are the width of the frame, columns 10 to 70, moved two to the left.
  EXPECT_EQ(m.screen().text(23, 8, 68), Repeat(176, 61));
  EXPECT_EQ(m.screen().text(23, 1, 7), std::string(7, ' '));
  // The menu bar from column 26: " Help " starts at column 25 and is highlighted.
  EXPECT_EQ(m.screen().text(20, 25, 55), " Help   Main Menu   Memos  DOS ");
  for (int c = 25; c <= 30; ++c) EXPECT_EQ(m.attr(20, c), kHighlight) << "col " << c;
  for (int c = 32; c <= 55; ++c) EXPECT_EQ(m.attr(20, c), kNormal) << "col " << c;
  EXPECT_EQ(m.row(24), rig::Centered("Use TAB Key or SPACE Bar to Select - RETurn to Choose"));
  // Pins the column without relying on the centring helper: the text has 53 characters, and (80 -
  // 53) / 2 = 13 in whole numbers.
  EXPECT_EQ(m.screen().text(24, 13, 15), "Use");
  EXPECT_EQ(m.attr(1, 1), kNormal);
}

TEST(HomeScreen, EscSoundsAndRedrawsWithTheHighlightBackOnHelp) {
  Machine m;
  m.configure();
  // Tab first moves the highlight to Main Menu, so finding it on Help afterwards shows that Esc
  // reset it.
  m.terminal.add({kTab, kEsc});
  m.run();
  EXPECT_EQ(m.speaker.log, (std::vector<Tone>{{50, 2}}));
  EXPECT_EQ(m.attr(20, 25), kHighlight);
  EXPECT_EQ(m.attr(20, 32), kNormal);
}

TEST(HomeScreen, QDoesNothingAndSpaceWrapsToTheFirstItem) {
  Machine m;
  m.configure();
  // Four spaces step through the four items and back to Help. Had either Q moved the highlight,
  // the last space would land on another item.
  m.terminal.add({Char('Q'), Char('q'), kSpace, kSpace, kSpace, kSpace});
  m.run();
  EXPECT_TRUE(m.speaker.log.empty());
  EXPECT_EQ(m.attr(20, 25), kHighlight);
  EXPECT_EQ(m.launcher.calls.size(), 0u);
}

TEST(HomeScreen, MChoosesMainMenuNeverMemos) {
  for (char key : {'m', 'M'}) {
    Machine m;
    m.configure();
    m.terminal.add({Char(key)});
    m.run();
    // Comparing the whole list also shows that the key led to exactly one launch.
    EXPECT_EQ(m.launcher.calls, std::vector<std::string>{"XR.EXE"}) << key;
  }
}

// A DOS main program is given the drive of the data, so the launcher hears where it is.
TEST(HomeScreen, MainMenuTellsTheLauncherTheDataPath) {
  Machine m;
  m.configure("D:\\FLY\\");
  m.terminal.add({Char('m')});
  m.run();
  EXPECT_EQ(m.launcher.data_paths, std::vector<std::string>{"D:\\FLY\\"});
}

TEST(HomeScreen, MainMenuWithoutXrShowsFileNotFoundAndComesBack) {
  Machine m;
  m.configure();
  // 2 is the DOS code for a file not found. The program treats it as a trapped error and goes on,
  // so the run does not end in a hand-over.
  m.launcher.result = 2;
  m.terminal.add({kTab, kEnter});
  m.run();
  EXPECT_EQ(m.speaker.log, (std::vector<Tone>{{240, 2}}));
  // The home screen is drawn again after the tone.
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE HELP"));
}

TEST(HomeScreen, MainMenuShowsReturningThenFileNotFoundBelowIt) {
  Machine m;
  m.configure();
  m.terminal.add({kTab, kEnter});
  m.run();
  // While the tone sounds both messages are on the screen, one above the other.
  ASSERT_EQ(m.speaker.screens.size(), 1u);
  // The speaker rig keeps the screen as it stood at each tone. The final screen would not do,
  // since the home screen has replaced both messages by then.
  const Grid& during = m.speaker.screens[0];
  EXPECT_EQ(rig::RowText(during, 12), rig::Centered("Returning To Main Menu"));
  EXPECT_EQ(rig::RowText(during, 24), rig::Centered("File not found..."));
  // A blank first row shows that the home screen was cleared before the messages were written.
  EXPECT_EQ(rig::RowText(during, 1), std::string(80, ' '));
}

TEST(HomeScreen, MainMenuHandsOverToXr) {
  Machine m;
  m.configure();
  // A result of 0 stands for a successful launch. The program then ends without redrawing, so the
  // message on row 12 is still there after the run.
  m.launcher.result = 0;
  m.terminal.add({kTab, kEnter});
  RunResult r = m.run();
  EXPECT_EQ(r.end, RunResult::End::HandedOver);
  EXPECT_EQ(r.handed_to, "XR.EXE");
  EXPECT_EQ(m.row(12), rig::Centered("Returning To Main Menu"));
}

TEST(HomeScreen, NotExecutableXrShowsPathFileAccessError) {
  Machine m;
  m.configure();
  // 5 is the DOS code for access denied. It takes the silent path of the error trap, unlike result
  // 2, which sounds a tone.
  m.launcher.result = 5;
  m.terminal.add({kTab, kEnter});
  m.run();
  EXPECT_TRUE(m.speaker.log.empty());
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE HELP"));
}

TEST(HomeScreen, DosLeavesGreyOnBlack) {
  Machine m;
  // Configured as yellow on red, so a cell left in the program's own colours would show 0x4E where
  // 7 is expected.
  m.configure("", "B", 14, 4);
  m.terminal.add({Char('d')});
  RunResult r = m.run();
  EXPECT_EQ(r.end, RunResult::End::Exit);
  EXPECT_EQ(r.status, 0);
  for (const Cell& cell : m.screen().cells) ASSERT_EQ(cell, (Cell{32, 7}));
}

// Without a configuration every text is light grey on black (the start values 0 and 0 would
// hide all but the highlighted item); the menu window keeps its shadow and highlight.
TEST(StartUp, NoConfigurationShowsFileNotFoundThenGreyOnBlack) {
  Machine m;
  m.run();
  EXPECT_EQ(m.speaker.log, (std::vector<Tone>{{240, 2}}));
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE HELP"));
  EXPECT_EQ(m.row(2), std::string(80, ' '));
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      // The shadow is two strips: columns 8 and 9 beside the frame on rows 19 to 22, and columns 8
      // to 68 below it. Neither meets the highlighted cells, so the order of the choice below does
      // not matter.
      const bool shadow =
          (r >= 19 && r <= 22 && (c == 8 || c == 9)) || (r == 23 && c >= 8 && c <= 68);
      const bool highlight = r == 20 && c >= 25 && c <= 30;
      const uint8_t expected = highlight ? kHighlight : shadow ? 0x00 : 0x07;
      ASSERT_EQ(m.attr(r, c), expected) << "row " << r << " col " << c;
    }
  }
}

TEST(StartUp, AConfigurationThatCannotBeOpenedAlsoGivesGreyOnBlack) {
  Machine m;
  m.configure("", "B", 15, 1);
  // The file exists here, but opening it fails. Its banner and colours must then go unused, which
  // the blank row 2 and the 0x07 cells show.
  m.faults.fail.open_for_reading = 5;
  m.run();
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE HELP"));
  EXPECT_EQ(m.row(2), std::string(80, ' '));
  EXPECT_EQ(m.attr(1, 1), 0x07);
  EXPECT_EQ(m.attr(6, 20), 0x07);
}

// The grey on black fallback depends on the configuration not being read, not on the colours being
// 0 and 0. Values of 0 read from the file are kept.
TEST(StartUp, AConfigurationOfBlackOnBlackKeepsIt) {
  Machine m;
  m.configure("", "B", 0, 0);
  m.run();
  EXPECT_TRUE(m.speaker.log.empty());
  EXPECT_EQ(m.attr(1, 1), 0x00);
  EXPECT_EQ(m.attr(6, 20), 0x00);
  EXPECT_EQ(m.attr(20, 25), kHighlight);
}

TEST(StartUp, SevenItemsEndWithUserError62) {
  Machine m;
  // The file stops after seven items, so reading the next one runs past its end, which is error
  // 62.
  m.dir.write("XRPARM.OVL", "\"\"\r\nA\r\nB\r\nC\r\nBanner\r\n15\r\n1\r\n");
  RunResult r = m.run();
  EXPECT_EQ(r.end, RunResult::End::Exit);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(m.screen().text(12, 35, 49), "USER ERROR  62 ");
  EXPECT_EQ(m.row(13), rig::Centered("An error has been detected."));
  EXPECT_EQ(m.row(15), rig::Centered("You will have to re-start XR.EXE"));
}

TEST(StartUp, LongBannerStartsAtColumnOne) {
  // The lengths surround the point where centring gives out: 78 gives (80 - 78) / 2 = column 1, 79
  // would give column 0, and 90 is also wider than the screen.
  for (int length : {78, 79, 80, 90}) {
    Machine m;
    std::string banner(length, 'B');
    // The different last letter shows where the banner ends: in column 80 for a length of 80, and
    // cut off for 90.
    banner.back() = 'E';
    m.configure("", banner);
    m.run();
    std::string expected = length >= 79 ? banner.substr(0, 80) : rig::Centered(banner);
    if (length >= 79) expected.resize(80, ' ');
    EXPECT_EQ(m.row(2), expected) << length;
  }
}

TEST(StartUp, BadColourEndsWithUserError5) {
  Machine m;
  // 40 is refused as a foreground colour and ends the program through the error trap with code 5.
  m.configure("", "B", 40, 1);
  RunResult r = m.run();
  EXPECT_EQ(r.end, RunResult::End::Exit);
  EXPECT_EQ(m.screen().text(12, 35, 48), "USER ERROR  5 ");
}

TEST(HelpTopic, PromptReplacesTheMenuBar) {
  Machine m;
  m.configure();
  m.terminal.add({kEnter});
  m.run();
  // Only columns 11 to 68 are compared, which leaves out the window's borders in columns 10 and
  // 70.
  EXPECT_EQ(m.row(20).substr(10, 58),
            rig::Centered("Enter LETTER corresponding to HELP noted above.").substr(10, 58));
  EXPECT_EQ(m.screen().text(21, 11, 69),
            rig::Centered("Press Q to Quit to Help Menu").substr(10, 59));
  EXPECT_EQ(m.screen().text(24, 5, 74), std::string(70, ' '));
}

TEST(HelpTopic, IgnoredKeysLeaveThePromptWaitingSilently) {
  Machine m;
  m.configure();
  m.terminal.add({kEnter});
  std::vector<rig::Step> ignored;
  // None of these letters has a topic in the panel. Q and X are left out because the prompt acts
  // on them.
  for (char k : {'K', 'v', 'Y', 'z', '1', '9'}) ignored.push_back(Char(k));
  for (Key k : {kEsc, kEnter, rig::kUp, rig::kLeft, rig::F(1)}) ignored.push_back(k);
  m.terminal.add(ignored);
  m.run();
  EXPECT_TRUE(m.speaker.log.empty());
  // Shows that the prompt consumed every key, and that the run did not end before reaching the
  // last of them.
  EXPECT_EQ(m.terminal.keys_left(), 0u);
  EXPECT_EQ(m.screen().text(21, 26, 53), "Press Q to Quit to Help Menu");
}

TEST(HelpTopic, QReturnsToAFreshHomeScreen) {
  Machine m;
  m.configure();
  m.terminal.add({kEnter, Char('q')});
  m.run();
  EXPECT_EQ(m.screen().text(20, 25, 30), " Help ");
  EXPECT_EQ(m.attr(20, 25), kHighlight);
}

TEST(HelpTopic, XClearsInTheConfiguredColoursAndEnds) {
  Machine m;
  m.configure("", "B", 14, 4);
  m.terminal.add({kEnter, Char('x')});
  RunResult r = m.run();
  EXPECT_EQ(r.end, RunResult::End::Exit);
  EXPECT_EQ(r.status, 0);
  // Leaving by X keeps the configured 4 * 16 + 14 = 0x4E, whereas leaving by the DOS item resets
  // the screen to 7.
  for (const Cell& cell : m.screen().cells) ASSERT_EQ(cell, (Cell{32, 0x4E}));
  // The configuration is still the only file, so leaving from the prompt creates nothing.
  EXPECT_EQ(m.dir.list(), std::vector<std::string>{"XRPARM.OVL"});
}

TEST(HelpTopic, LetterOpensItsHelpFileInTheEditor) {
  for (char letter : {'a', 'A'}) {
    Machine m;
    m.configure();
    m.terminal.add({kEnter, Char(letter)});
    m.run();
    EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE NOTES EDITOR")) << letter;
    EXPECT_EQ(m.app.state.CurrentFile, "AHELP.HLP");
  }
}

TEST(HelpTopic, EditorSavesTheHelpFileAndReturnsHome) {
  Machine m;
  m.configure("HLP\\");
  // The data directory is made before the run so that the editor has somewhere to save when Esc is
  // pressed.
  std::filesystem::create_directory(m.dir / "HLP");
  m.terminal.add({kEnter, Char('m'), Char('H'), Char('i'), kEsc});
  m.run();
  std::string bytes = m.dir.read("HLP/MHELP.HLP");
  // The file has the same size however little was typed. Stopping here on a mismatch keeps the
  // next check from reading a short file.
  ASSERT_EQ(bytes.size(), 1278u);
  // The explicit length of 3 keeps the zero byte in the expected string. It shows that zeros, not
  // spaces, follow the typed text.
  EXPECT_EQ(bytes.substr(0, 3), std::string("Hi\0", 3));
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE HELP"));
}

TEST(ErrorTrap, HandlesEachCodeAsTabled) {
  struct Case {
    int16_t code;
    // Whether the trap wipes the screen before its message, seen by whether the XX written at the
    // top left survives.
    bool cleared;
    int row;
    const char* message;
    // True where the trap sounds a tone; the other codes hold their message for a timed, silent
    // pause.
    bool tone;
  };
  const Case cases[] = {
      {25, false, 12, "Turn Printer On", false},
      {27, false, 12, "Printer is out of paper.", false},
      {52, false, 12, "Path File Access Error Occurred", false},
      {53, false, 24, "File not found...", true},
      {71, true, 12, "Drive is not ready", false},
      {72, true, 12, "Disk Media Problem", false},
      {75, true, 12, "Path File Access Error Occurred", false},
  };
  for (const Case& c : cases) {
    Machine m;
    m.console.SetColor(15, 1);
    m.console.WriteText("XX", 1, 1, 0x1F);
    const int64_t before = m.clock.monotonic_us();
    ErrorTrap(m.app, static_cast<ErrorCode>(c.code));
    EXPECT_EQ(m.screen().text(1, 1, 2), c.cleared ? "  " : "XX") << c.code;
    // The search gives an index from 0, hence the - 1. "Turn Printer On" has 15 characters: (80 -
    // 15) / 2 = 32, so column 32 is index 31.
    EXPECT_EQ(m.row(c.row).find(c.message), (80 - std::string(c.message).size()) / 2 - 1) << c.code;
    if (c.tone) {
      EXPECT_EQ(m.speaker.log, (std::vector<Tone>{{240, 2}})) << c.code;
    } else {
      EXPECT_TRUE(m.speaker.log.empty()) << c.code;
      // The pause is 36 ticks of the PC timer, each 65536 / 1193182 of a second, or about 1.977
      // seconds in all, checked to within a millisecond.
      EXPECT_NEAR(m.clock.monotonic_us() - before, 36 * 65536e6 / 1193182, 1000) << c.code;
    }
  }
}

TEST(ErrorTrap, OtherCodesShowUserErrorAndEnd) {
  // Codes outside the table end the program by throwing ProgramExit, even 76, which is next to the
  // tabled 75.
  for (int16_t code : {5, 6, 7, 62, 76}) {
    Machine m;
    try {
      ErrorTrap(m.app, static_cast<ErrorCode>(code));
      FAIL() << "trap returned for " << code;
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.status, 0);
    }
    // The number is shown with a space on each side, so two spaces follow ERROR. The text starts
    // in column 35 and its end moves with the number of digits.
    std::string shown = "USER ERROR  " + std::to_string(code) + " ";
    EXPECT_EQ(m.screen().text(12, 35, 34 + static_cast<int>(shown.size())), shown);
  }
}

}  // namespace
}  // namespace aero
