// The real program in a pseudo-terminal, read back through libvterm as a user's terminal
// shows it: the home screen, a memo's whole life, a help topic, every way out, hostile
// bytes in a memo, hang-ups and resizes, and printing through a real print queue.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cups/cupsd_fixture.h"
#include "e2e/pty_screen.h"
#include "e2e/scratch.h"
#include "e2e/screen_checks.h"
#include "pc/cp437.h"

namespace aero::e2e {
namespace {

namespace fs = std::filesystem;

// ANSI palette indexes of the PC colours the tests meet.
constexpr int kBrightWhite = 15, kBlue = 4, kBlack = 0, kGrey = 7;

PtyScreen::Options Program(const Scratch& scratch, const std::string& term = "xterm-256color",
                           std::vector<std::pair<std::string, std::string>> env = {}) {
  PtyScreen::Options options;
  options.program = AERO_BINARY;
  options.cwd = scratch.dir();
  // The user's own hand-over command stays out of the tests (empty counts as unset).
  options.env = {{"TERM", term}, {"LC_ALL", "C.UTF-8"}, {"AEROSCRIBBLE_MAIN_PROGRAM", ""}};
  for (auto& e : env) options.env.push_back(e);
  return options;
}

// The cells first..last of a row as UTF-8.
std::string Cells(const PtyScreen& screen, int row, int first, int last) {
  std::string out;
  for (int c = first; c <= last; ++c) pc::AppendUtf8(out, screen.cell(row, c).codepoint);
  return out;
}

// From the start of the program to the memo pad.
void OpenMemoPad(PtyScreen& screen) {
  ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP"));
  screen.send(std::string(kTab) + kTab + kEnter);
  ASSERT_TRUE(Shows(screen, 5, "MEMO PAD"));
}

// From the start of the program to the editor on the memo the list shows as listed, the
// first one of the list.
void OpenMemo(PtyScreen& screen, const std::string& listed) {
  ASSERT_NO_FATAL_FAILURE(OpenMemoPad(screen));
  screen.send("s");
  ASSERT_TRUE(Shows(screen, 4, listed));
  screen.send(kEnter);
  ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE NOTES EDITOR"));
}

TEST(Program, HomeScreenCellForCell) {
  Scratch scratch(Scratch::Access::kEveryone);
  scratch.configure();
  PtyScreen screen(Program(scratch));
  ASSERT_TRUE(Shows(screen, 24, "Use TAB Key or SPACE Bar to Select - RETurn to Choose"));
  EXPECT_EQ(Cells(screen, 1, 31, 47), "AEROSCRIBBLE HELP");
  EXPECT_EQ(Cells(screen, 2, 34, 44), "DEMO BANNER");
  const std::pair<std::pair<int, int>, char32_t> glyphs[] = {
      {{5, 10}, U'╔'},  {{5, 70}, U'╗'},  {{16, 10}, U'╚'}, {{16, 70}, U'╝'}, {{10, 10}, U'║'},
      {{18, 10}, U'╔'}, {{18, 11}, U'['}, {{22, 70}, U'╝'}, {{19, 8}, U'░'},  {{23, 68}, U'░'},
  };
  for (auto [pos, cp] : glyphs)
    EXPECT_EQ(screen.cell(pos.first, pos.second).codepoint, static_cast<uint32_t>(cp))
        << pos.first << "," << pos.second;
  ScreenCell text = screen.cell(1, 32);
  EXPECT_EQ(text.fg, kBrightWhite);
  EXPECT_EQ(text.bg, kBlue);
  ScreenCell shadow = screen.cell(20, 8);
  EXPECT_EQ(shadow.fg, kBlack);
  EXPECT_EQ(shadow.bg, kBlack);
  // " Help " at column 25, highlighted black on light grey.
  EXPECT_EQ(Cells(screen, 20, 25, 55), " Help   Main Menu   Memos  DOS ");
  for (int c = 25; c <= 30; ++c) {
    EXPECT_EQ(screen.cell(20, c).fg, kBlack) << c;
    EXPECT_EQ(screen.cell(20, c).bg, kGrey) << c;
  }
  EXPECT_EQ(screen.cell(20, 32).bg, kBlue);
  EXPECT_FALSE(screen.cursor_visible());
  EXPECT_FALSE(screen.alternate_screen());
  screen.send("d");
  EXPECT_EQ(screen.wait_exit(), 0);
}

TEST(Program, AMemoFromCreationToDeletion) {
  Scratch scratch(Scratch::Access::kEveryone);
  scratch.configure();
  PtyScreen screen(Program(scratch, "xterm-256color",
                           {{"AEROSCRIBBLE_LPT1", (scratch.dir() / "lpt1.prn").string()}}));
  ASSERT_NO_FATAL_FAILURE(OpenMemoPad(screen));

  // Create: the name, then text that passes column 70 so the last word wraps.
  screen.send("c");
  ASSERT_TRUE(Shows(screen, 20, "Please enter a new name."));
  screen.send("trip\r");
  ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE NOTES EDITOR"));
  const std::string first = std::string(64, 'x') + " wrapped";
  screen.send(first);
  ASSERT_TRUE(Shows(screen, 6, "wrapped"));
  EXPECT_EQ(Cells(screen, 5, 6, 75), std::string(64, 'x') + std::string(6, ' '));
  screen.send(kEsc);
  ASSERT_TRUE(Shows(screen, 5, "MEMO PAD"));
  std::string saved = scratch.read("TRIP.MEM");
  ASSERT_EQ(saved.size(), 1278u);
  EXPECT_EQ(saved.substr(0, 70), std::string(64, 'x') + std::string(6, ' '));
  EXPECT_EQ(saved.substr(70, 8), std::string("wrapped\0", 8));

  // Select it again and see the text.
  screen.send("s");
  ASSERT_TRUE(Shows(screen, 4, "TRIP    .MEM"));
  screen.send(kEnter);
  ASSERT_TRUE(Shows(screen, 6, "wrapped"));
  screen.send(kEsc);
  ASSERT_TRUE(Shows(screen, 5, "MEMO PAD"));

  // Print it to the file destination.
  screen.send("p");
  ASSERT_TRUE(Shows(screen, 4, "TRIP    .MEM"));
  screen.send(kEnter);
  ASSERT_TRUE(screen.wait_for([&] { return scratch.exists("lpt1.prn"); }));
  ASSERT_TRUE(Shows(screen, 5, "MEMO PAD"));
  std::string expected = "Memo File TRIP.MEM\r\n" + std::string(61, '-') + "\r\n" +
                         std::string(64, 'x') + "\r\nwrapped\r\n";
  for (int i = 0; i < 16; ++i) expected += "\r\n";
  EXPECT_EQ(scratch.read("lpt1.prn"), expected + "\r\n");

  // Rename, then delete.
  screen.send("r");
  ASSERT_TRUE(Shows(screen, 4, "TRIP    .MEM"));
  screen.send(kEnter);
  ASSERT_TRUE(Shows(screen, 20, "Please enter a new name."));
  screen.send("voyage\r");
  ASSERT_TRUE(Shows(screen, 5, "MEMO PAD"));
  EXPECT_FALSE(scratch.exists("TRIP.MEM"));
  EXPECT_EQ(scratch.read("VOYAGE.MEM"), saved);
  screen.send("d");
  ASSERT_TRUE(Shows(screen, 4, "VOYAGE  .MEM"));
  screen.send(kEnter);
  ASSERT_TRUE(Shows(screen, 5, "MEMO PAD"));
  EXPECT_FALSE(scratch.exists("VOYAGE.MEM")) << screen.screen_text();

  screen.send("q");
  ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP"));
  screen.send("d");
  EXPECT_EQ(screen.wait_exit(), 0);
}

TEST(Program, AHelpTopicOpensInTheEditorAndIsSaved) {
  Scratch scratch(Scratch::Access::kEveryone);
  scratch.configure();
  scratch.write("hhelp.hlp", Memo("How to use this help"));
  PtyScreen screen(Program(scratch));
  ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP"));
  screen.send(kEnter);
  ASSERT_TRUE(Shows(screen, 20, "Enter LETTER corresponding to HELP noted above."));
  screen.send("h");
  ASSERT_TRUE(Shows(screen, 5, "How to use this help"));
  // The clock runs on row 3 in 12-hour form.
  ASSERT_TRUE(screen.wait_for([&] {
    std::string row = screen.row_text(3);
    return row.find(" AM") != std::string::npos || row.find(" PM") != std::string::npos;
  }));
  screen.send(kEsc);
  ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP"));
  EXPECT_EQ(scratch.read("hhelp.hlp"), Memo("How to use this help"));
  screen.send("d");
  EXPECT_EQ(screen.wait_exit(), 0);
}

TEST(Program, EveryWayOut) {
  struct Case {
    const char* name;
    const char* config;  // nullptr: the usual one
    const char* keys;
    int row;  // where the text is left: the terminal has 25 rows, so the new line that
              // the prompt gets below the picture moves it up by one
    const char* shown;
    std::pair<int, int> prompt;
  };
  const Case cases[] = {
      {"Dos", nullptr, "d", 0, nullptr, {1, 1}},
      {"XAtTheHelpPrompt", nullptr, "\rx", 0, nullptr, {25, 1}},
      {"UserErrorOnSevenItems",
       "\"\"\r\nx\r\nx\r\nx\r\nB\r\n15\r\n1\r\n",
       "",
       11,
       "USER ERROR  62",
       {25, 1}},
  };
  for (const Case& c : cases) {
    Scratch scratch(Scratch::Access::kEveryone);
    if (c.config)
      scratch.write("XRPARM.OVL", c.config);
    else
      scratch.configure(14, 4);
    PtyScreen screen(Program(scratch));
    if (!c.config) {
      ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP")) << c.name;
    }
    screen.send(c.keys);
    EXPECT_EQ(screen.wait_exit(), 0) << c.name;
    if (c.shown) {
      EXPECT_NE(screen.row_text(c.row).find(c.shown), std::string::npos) << screen.screen_text();
      EXPECT_NE(screen.row_text(14).find("You will have to re-start XR.EXE"), std::string::npos);
    } else {
      EXPECT_EQ(screen.row_text(1), std::string(80, ' ')) << c.name;
    }
    EXPECT_EQ(screen.cursor(), c.prompt) << c.name;
    EXPECT_EQ(screen.row_text(c.prompt.first), std::string(80, ' ')) << c.name;
    const termios now = screen.modes(), before = screen.initial_modes();
    EXPECT_EQ(now.c_lflag, before.c_lflag) << c.name;
    EXPECT_EQ(now.c_iflag, before.c_iflag) << c.name;
  }
}

TEST(Program, DosRestoresGreyOnBlackAndXKeepsTheConfiguredColours) {
  for (const char* keys : {"d", "\rx"}) {
    Scratch scratch(Scratch::Access::kEveryone);
    scratch.configure(14, 4);
    PtyScreen screen(Program(scratch));
    ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP"));
    screen.send(keys);
    ASSERT_EQ(screen.wait_exit(), 0);
    ScreenCell cell = screen.cell(10, 40);
    if (std::string(keys) == "d")
      EXPECT_TRUE(cell.bg == kBlack || cell.bg == -1) << cell.bg;
    else
      EXPECT_EQ(cell.bg, 1) << "PC red background is ANSI 1";
  }
}

TEST(Program, MainMenuStartsXrInItsPlace) {
  Scratch scratch(Scratch::Access::kEveryone);
  scratch.configure();
  scratch.write("xr.exe", "#!/bin/sh\necho \"$# $(pwd)\" > started.txt\n");
  fs::permissions(scratch.dir() / "xr.exe", fs::perms::owner_all);
  PtyScreen screen(Program(scratch));
  ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP"));
  screen.send("m");
  EXPECT_EQ(screen.wait_exit(), 0);
  EXPECT_EQ(scratch.read("started.txt"), "0 " + fs::canonical(scratch.dir()).string() + "\n");
  // One row up: the prompt's new line below the picture.
  EXPECT_NE(screen.row_text(11).find("Returning To Main Menu"), std::string::npos);
}

TEST(Program, MainMenuWithoutXrComesBackAfterFileNotFound) {
  Scratch scratch(Scratch::Access::kEveryone);
  scratch.configure();
  PtyScreen screen(Program(scratch));
  ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP"));
  screen.send("m");
  ASSERT_TRUE(Shows(screen, 24, "File not found..."));
  ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP"));
  screen.send("d");
  EXPECT_EQ(screen.wait_exit(), 0);
}

TEST(Program, ControlBytesInAMemoShowAsGlyphsAndChangeNothingElse) {
  Scratch scratch(Scratch::Access::kEveryone);
  scratch.configure();
  std::string text = "A\x1b[2J\x1b[31mB\x07\x08\x0d\x0a\x7f" + std::string(1, '\x9b') + "Z";
  scratch.write("EVIL.MEM", Memo(text));
  PtyScreen screen(Program(scratch));
  ASSERT_NO_FATAL_FAILURE(OpenMemo(screen, "EVIL    .MEM"));
  ASSERT_TRUE(screen.wait_quiet());
  const char32_t expected[] = {U'A', U'←', U'[', U'2', U'J', U'←', U'[', U'3', U'1',
                               U'm', U'B', U'•', U'◘', U'♪', U'◙', U'⌂', U'¢', U'Z'};
  for (int i = 0; i < static_cast<int>(std::size(expected)); ++i)
    EXPECT_EQ(screen.cell(5, 6 + i).codepoint, static_cast<uint32_t>(expected[i])) << i;
  // Nothing else moved: the titles, the frame and the colours are where they belong.
  EXPECT_NE(screen.row_text(1).find("AEROSCRIBBLE NOTES EDITOR"), std::string::npos);
  EXPECT_EQ(screen.cell(4, 4).codepoint, static_cast<uint32_t>(U'╔'));
  EXPECT_EQ(screen.cell(23, 76).codepoint, static_cast<uint32_t>(U'╝'));
  EXPECT_EQ(screen.cell(5, 12).fg, kBrightWhite);
  EXPECT_EQ(screen.cell(5, 12).bg, kBlue);
  screen.send(kEsc);
  ASSERT_TRUE(Shows(screen, 5, "MEMO PAD"));
  EXPECT_EQ(scratch.read("EVIL.MEM"), Memo(text));
}

TEST(Program, APasteOfTwoThousandCharactersArrivesCompleteAndInOrder) {
  Scratch scratch(Scratch::Access::kEveryone);
  scratch.configure();
  scratch.write("NOTE.MEM", Memo(""));
  PtyScreen screen(Program(scratch));
  ASSERT_NO_FATAL_FAILURE(OpenMemo(screen, "NOTE    .MEM"));
  // 18 lines of 60 characters, back to the top (^QE), then 900 characters over them: the
  // saved text shows whether every key came, and in order.
  auto line = [](char first, int n) {
    std::string s;
    for (int i = 0; i < 60; ++i) s.push_back(static_cast<char>(first + (n + i) % 26));
    return s;
  };
  std::string paste, expected(1278, '\0');
  for (int n = 0; n < 18; ++n) {
    paste += line('a', n) + "\r";
    expected.replace(n * 70, 60, line('a', n));
  }
  paste +=
      "\x11"
      "e";
  for (int n = 0; n < 15; ++n) {
    const std::string text = line('A', n).substr(0, n < 14 ? 60 : 46);
    paste += text + (n < 14 ? "\r" : "");
    expected.replace(n * 70, text.size(), text);
  }
  ASSERT_EQ(paste.size(), 2000u);
  screen.send(paste);
  ASSERT_TRUE(Shows(screen, 19, line('A', 14).substr(0, 46)));
  screen.send(kEsc);
  ASSERT_TRUE(Shows(screen, 5, "MEMO PAD"));
  EXPECT_EQ(scratch.read("NOTE.MEM"), expected);
  screen.send("qd");
  EXPECT_EQ(screen.wait_exit(), 0);
}

TEST(Program, AHangUpInTheEditorSavesTheTextAsEscWould) {
  struct Case {
    const char* name;
    int signal;  // 0: the terminal is closed
  };
  for (Case c : {Case{"SIGHUP", SIGHUP}, Case{"SIGTERM", SIGTERM}, Case{"SIGINT", SIGINT},
                 Case{"SIGUSR1", SIGUSR1}, Case{"SIGUSR2", SIGUSR2}, Case{"SIGPWR", SIGPWR},
                 Case{"SIGXCPU", SIGXCPU}, Case{"SIGVTALRM", SIGVTALRM}, Case{"SIGPROF", SIGPROF},
                 Case{"Closed", 0}}) {
    Scratch scratch(Scratch::Access::kEveryone);
    scratch.configure();
    scratch.write("NOTE.MEM", Memo("old") + "tail");
    PtyScreen screen(Program(scratch));
    ASSERT_NO_FATAL_FAILURE(OpenMemo(screen, "NOTE    .MEM"));
    screen.send("NEW");
    ASSERT_TRUE(Shows(screen, 5, "NEW")) << c.name;
    if (c.signal)
      screen.signal(c.signal);
    else
      screen.hang_up();
    EXPECT_EQ(screen.wait_exit(), 0) << c.name;
    EXPECT_EQ(scratch.read("NOTE.MEM"), Memo("NEW") + "tail") << c.name;
  }
}

TEST(Program, AHangUpElsewhereEndsWithoutWriting) {
  Scratch scratch(Scratch::Access::kEveryone);
  scratch.configure();
  PtyScreen screen(Program(scratch));
  ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP"));
  screen.signal(SIGHUP);
  EXPECT_EQ(screen.wait_exit(), 0);
  EXPECT_FALSE(scratch.exists("NOTE.MEM"));
}

// A menu waits for a key without a time limit: a resize must still end the wait, however
// the signals fall, and the picture is drawn again at once around the terminal's middle.
TEST(Program, ResizesWhileAMenuWaitsAreDrawnAtOnce) {
  Scratch scratch(Scratch::Access::kEveryone);
  scratch.configure();
  PtyScreen screen(Program(scratch));
  ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP"));
  for (int i = 0; i < 40; ++i) screen.resize(26 + i % 3, 82 + i % 5);
  screen.resize(29, 100);
  // 2 rows above the grid and 10 columns beside it: the title from column 41.
  EXPECT_TRUE(screen.wait_for(
      [&] {
        return screen.row_text(3).find("AEROSCRIBBLE HELP") == 40 &&
               screen.row_text(22).find("Help") != std::string::npos;
      },
      2000))
      << screen.screen_text();
  screen.send("d");
  EXPECT_EQ(screen.wait_exit(), 0);
}

TEST(Program, WithoutATerminalItSaysSoAndTouchesNothing) {
  Scratch scratch(Scratch::Access::kEveryone);
  scratch.configure();
  const std::string command =
      "cd '" + scratch.dir().string() + "' && '" AERO_BINARY "' </dev/null >out.txt 2>err.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(scratch.read("err.txt"), "aeroscribble: needs a terminal\n");
  EXPECT_EQ(scratch.read("out.txt"), "");
  std::vector<std::string> names;
  for (auto& entry : fs::directory_iterator(scratch.dir()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"XRPARM.OVL", "err.txt", "out.txt"}));
}

TEST(Program, AnUnknownTerminalIsRefusedCleanly) {
  Scratch scratch(Scratch::Access::kEveryone);
  scratch.configure();
  const struct {
    const char* term;
    const char* said;
  } cases[] = {
      {"no-such-terminal",
       "aeroscribble: unknown terminal type 'no-such-terminal' (try TERM=xterm-256color)"},
      {"dumb",
       "aeroscribble: terminal type 'dumb' cannot place the cursor (try TERM=xterm-256color)"},
  };
  for (const auto& c : cases) {
    PtyScreen::Options options = Program(scratch, c.term);
    options.cols = 120;  // the whole message on one line
    PtyScreen screen(options);
    EXPECT_EQ(screen.wait_exit(), 1) << c.term;
    EXPECT_NE(screen.screen_text().find(c.said), std::string::npos) << c.term << "\n"
                                                                    << screen.screen_text();
    EXPECT_TRUE(screen.modes().c_lflag & ICANON) << c.term;
  }
}

TEST(Program, PrintsThroughARealPrintQueue) {
  test::PrinterSink sink;
  test::PrivateCupsd cupsd;
  AERO_START_PRIVATE_CUPSD(cupsd, sink.port());
  Scratch scratch(Scratch::Access::kEveryone);
  scratch.configure();
  scratch.write("LOG.MEM", Memo("Fuel 40 gal"));
  PtyScreen screen(Program(scratch, "xterm-256color",
                           {{"CUPS_SERVER", cupsd.socket()}, {"PRINTER", "LPT1SOCK"}}));
  ASSERT_NO_FATAL_FAILURE(OpenMemoPad(screen));
  screen.send("p");
  ASSERT_TRUE(Shows(screen, 4, "LOG     .MEM"));
  screen.send(kEnter);
  std::optional<std::string> job = cupsd.AwaitJob(sink, "LPT1SOCK");
  ASSERT_TRUE(job.has_value()) << "no job reached the printer\n"
                               << screen.screen_text() << cupsd.Report();
  std::string expected = "Memo File LOG.MEM\r\n" + std::string(61, '-') + "\r\nFuel 40 gal\r\n";
  for (int i = 0; i < 17; ++i) expected += "\r\n";
  EXPECT_EQ(*job, expected + "\r\n");
  // The queue lists the job by the memo's name, as a PDF printer names its file.
  EXPECT_EQ(cupsd.JobNames("LPT1SOCK"), std::make_pair(0, std::string("LOG.MEM\n")));
  ASSERT_TRUE(Shows(screen, 5, "MEMO PAD"));

  // A queue that rejects jobs is not ready: the " Boo Boo " box.
  cupsd.Tool("cupsreject LPT1SOCK");
  screen.send("p");
  ASSERT_TRUE(Shows(screen, 4, "LOG     .MEM"));
  screen.send(kEnter);
  ASSERT_TRUE(Shows(screen, 12, "Your printer isn't ready!"));
  EXPECT_NE(screen.row_text(10).find("[ Boo Boo ]"), std::string::npos);
  ASSERT_TRUE(Shows(screen, 5, "MEMO PAD"));
  screen.send("qd");
  EXPECT_EQ(screen.wait_exit(), 0);
}

// A queue with a driver (the generic PDF printer) prints the memo from the memo pad as the
// PDF that queue makes of the memo's text: the same one `lp` makes of that text.
TEST(Program, PrintsAMemoOnAQueueWithADriver) {
  test::PrinterSink sink;
  test::PrivateCupsd cupsd;
  AERO_START_PRIVATE_CUPSD(cupsd, sink.port());
  auto [status, output] = cupsd.AddPdfQueue();
  if (status == 2) GTEST_SKIP() << output;
  ASSERT_EQ(status, 0) << output;
  Scratch scratch(Scratch::Access::kEveryone);
  scratch.configure();
  scratch.write("LOG.MEM", Memo("Fuel 40 gal"));
  PtyScreen screen(Program(scratch, "xterm-256color",
                           {{"CUPS_SERVER", cupsd.socket()}, {"PRINTER", "MEMOPDF"}}));
  ASSERT_NO_FATAL_FAILURE(OpenMemoPad(screen));
  screen.send("p");
  ASSERT_TRUE(Shows(screen, 4, "LOG     .MEM"));
  screen.send(kEnter);
  ASSERT_TRUE(Shows(screen, 5, "MEMO PAD"));
  ASSERT_TRUE(cupsd.WaitUntilPrinted("MEMOPDF"));
  auto [printed_status, printed] = test::PrivateCupsd::PdfText(cupsd.pdf_file());
  ASSERT_EQ(printed_status, 0) << printed;
  screen.send("qd");
  EXPECT_EQ(screen.wait_exit(), 0);

  std::string text = "Memo File LOG.MEM\r\n" + std::string(61, '-') + "\r\nFuel 40 gal\r\n";
  for (int i = 0; i < 18; ++i) text += "\r\n";
  const std::string reference = cupsd.dir() + "/memo.txt";
  std::ofstream(reference, std::ios::binary) << text;
  auto [lp_status, lp_output] = cupsd.Tool("lp -d MEMOPDF '" + reference + "'");
  ASSERT_EQ(lp_status, 0) << lp_output;
  ASSERT_TRUE(cupsd.WaitUntilPrinted("MEMOPDF"));
  auto [reference_status, expected] = test::PrivateCupsd::PdfText(cupsd.pdf_file());
  ASSERT_EQ(reference_status, 0) << expected;
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\f'), 1) << printed;
  EXPECT_EQ(printed, expected);
}

char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// Nobody reads the terminal (output stopped, a stalled reader): the program's writes cannot
// go out. A termination must still end it within a second, the text saved as ESC would.
TEST(Program, ATerminationGivesWayEvenWhenTheTerminalTakesNoOutput) {
  Scratch scratch(Scratch::Access::kEveryone);
  scratch.configure();
  scratch.write("NOTE.MEM", Memo("old"));
  PtyScreen screen(Program(scratch));
  ASSERT_NO_FATAL_FAILURE(OpenMemo(screen, "NOTE    .MEM"));
  screen.send("NEW");
  ASSERT_TRUE(Shows(screen, 5, "NEW"));
  // Each resize redraws the whole screen; nothing is read from here on, so the terminal's
  // buffer fills and the program's writes wait.
  for (int i = 0; i < 60; ++i) {
    screen.resize(i % 2 ? 25 : 30, i % 2 ? 80 : 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_NE(ProcessState(screen.pid()), 'Z');
  screen.signal(SIGTERM);
  const auto start = std::chrono::steady_clock::now();
  while (ProcessState(screen.pid()) != 'Z' &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(screen.wait_exit(), 0);
  EXPECT_EQ(scratch.read("NOTE.MEM"), Memo("NEW"));
  EXPECT_TRUE(screen.modes().c_lflag & ICANON);
}

// A crash gives the terminal back (modes, visible cursor, the prompt below the picture) and
// the program dies with the signal, as it would have without the terminal to restore.
TEST(Program, ACrashRestoresTheTerminalAndDiesWithTheSignal) {
  for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT}) {
    Scratch scratch(Scratch::Access::kEveryone);
    scratch.configure();
    scratch.write("NOTE.MEM", Memo("old"));
    PtyScreen screen(Program(scratch));
    ASSERT_NO_FATAL_FAILURE(OpenMemo(screen, "NOTE    .MEM"));
    EXPECT_FALSE(screen.cursor_visible());
    screen.signal(sig);
    EXPECT_EQ(screen.wait_exit(), 128 + sig) << strsignal(sig);
    const termios now = screen.modes(), before = screen.initial_modes();
    EXPECT_EQ(now.c_lflag, before.c_lflag) << strsignal(sig);
    EXPECT_EQ(now.c_iflag, before.c_iflag) << strsignal(sig);
    EXPECT_EQ(now.c_oflag, before.c_oflag) << strsignal(sig);
    EXPECT_TRUE(screen.cursor_visible()) << strsignal(sig);
    EXPECT_EQ(screen.cursor(), std::make_pair(25, 1)) << strsignal(sig);
    EXPECT_EQ(screen.row_text(25), std::string(80, ' ')) << strsignal(sig);
    EXPECT_EQ(scratch.read("NOTE.MEM"), Memo("old")) << strsignal(sig);
  }
}

// ---- Alt keys ------------------------------------------------------------------------------

// Alt+D arrives as ESC then d. Taken as two keys it would save and leave the editor and then
// open the memo pad's Delete list; as the PC's Alt pair (0, 32) every screen ignores it.
TEST(Program, AltKeysAreIgnoredInTheEditorAndOnTheMenuBar) {
  Scratch scratch(Scratch::Access::kEveryone);
  scratch.configure();
  scratch.write("NOTE.MEM", Memo("keep me"));
  PtyScreen screen(Program(scratch));
  ASSERT_NO_FATAL_FAILURE(OpenMemo(screen, "NOTE    .MEM"));
  for (const char* alt : {"\033d", "\033x", "\0331", "\033D"}) {
    screen.send(alt);
    ASSERT_TRUE(screen.wait_quiet(150));
    EXPECT_NE(screen.row_text(1).find("AEROSCRIBBLE NOTES EDITOR"), std::string::npos)
        << "Alt " << alt[1] << "\n"
        << screen.screen_text();
  }
  EXPECT_EQ(Cells(screen, 5, 6, 12), "keep me");
  screen.send(kEsc);
  ASSERT_TRUE(Shows(screen, 5, "MEMO PAD"));
  for (const char* alt : {"\033d", "\033s", "\033q"}) {
    screen.send(alt);
    ASSERT_TRUE(screen.wait_quiet(150));
    EXPECT_NE(screen.row_text(5).find("MEMO PAD"), std::string::npos) << "Alt " << alt[1] << "\n"
                                                                      << screen.screen_text();
  }
  EXPECT_TRUE(scratch.exists("NOTE.MEM"));
  screen.send("q");
  ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP"));
  screen.send("d");
  EXPECT_EQ(screen.wait_exit(), 0);
}

// ---- Where the user works --------------------------------------------------------------------

// The first cell drawn as highlighted: black on grey, or in reverse video.
std::pair<int, int> Highlighted(const PtyScreen& screen) {
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const ScreenCell cell = screen.cell(row, col);
      if (cell.reverse || (cell.fg == kBlack && cell.bg == kGrey)) return {row, col};
    }
  }
  return {0, 0};
}

// Magnifiers and screen readers follow the terminal's cursor: hidden, it still stands on the
// highlighted menu item, the pick list's bar and the editor's cursor cell.
TEST(Program, TheTerminalsCursorStandsWhereTheUserWorks) {
  for (const char* term : {"xterm-256color", "vt100"}) {
    // vt100 cannot hide its cursor.
    const bool hides = std::string(term) != "vt100";
    Scratch scratch(Scratch::Access::kEveryone);
    scratch.configure();
    scratch.write("NOTE.MEM", Memo("abc"));
    PtyScreen screen(Program(scratch, term));
    ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP"));
    EXPECT_EQ(screen.cursor_visible(), !hides) << term;
    EXPECT_NE(Highlighted(screen), std::make_pair(0, 0)) << term << "\n" << screen.screen_text();
    EXPECT_EQ(screen.cursor(), Highlighted(screen)) << term << " home screen";
    screen.send(kTab);
    ASSERT_TRUE(screen.wait_quiet(100));
    EXPECT_EQ(screen.cursor(), Highlighted(screen)) << term << " next item";
    screen.send(std::string(kTab) + kEnter);
    ASSERT_TRUE(Shows(screen, 5, "MEMO PAD"));
    EXPECT_EQ(screen.cursor(), Highlighted(screen)) << term << " memo pad";
    screen.send("s");
    ASSERT_TRUE(Shows(screen, 4, "NOTE    .MEM"));
    // The bar: the configured foreground on black among the configured colours, or reverse
    // video.
    EXPECT_TRUE(hides ? screen.cell(4, 4).bg == kBlack : screen.cell(4, 4).reverse) << term;
    EXPECT_EQ(screen.cursor(), std::make_pair(4, 4)) << term << " pick list";
    screen.send(kEnter);
    ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE NOTES EDITOR"));
    const std::pair<int, int> cell = Highlighted(screen);
    EXPECT_EQ(Cells(screen, cell.first, cell.second, cell.second), "a") << term;
    EXPECT_EQ(screen.cursor(), cell) << term << " editor";
    screen.send("x");
    ASSERT_TRUE(screen.wait_quiet(100));
    EXPECT_EQ(screen.cursor(), std::make_pair(cell.first, cell.second + 1)) << term << " typed";
    EXPECT_EQ(Highlighted(screen), screen.cursor()) << term;
    EXPECT_EQ(screen.cursor_visible(), !hides) << term;
    screen.send(kEsc);
    ASSERT_TRUE(Shows(screen, 5, "MEMO PAD"));
    screen.send("c");
    ASSERT_TRUE(Shows(screen, 20, "Please enter a new name."));
    EXPECT_TRUE(screen.cursor_visible()) << term << " the name field shows its cursor";
    screen.send("ab");
    ASSERT_TRUE(screen.wait_quiet(100));
    const std::pair<int, int> field = screen.cursor();
    EXPECT_EQ(Cells(screen, field.first, field.second - 2, field.second - 1), "ab") << term;
  }
}

// On a terminal without colours the highlight is reverse video and nothing else is.
TEST(Program, WithoutColoursTheHighlightsAreInReverseVideo) {
  Scratch scratch(Scratch::Access::kEveryone);
  scratch.configure();
  scratch.write("NOTE.MEM", Memo("abc"));
  scratch.write("OTHER.MEM", Memo("def"));
  PtyScreen screen(Program(scratch, "vt100"));
  ASSERT_NO_FATAL_FAILURE(OpenMemoPad(screen));
  screen.send("s");
  ASSERT_TRUE(Shows(screen, 4, "NOTE    .MEM"));
  for (int col = 4; col <= 17; ++col) {
    EXPECT_TRUE(screen.cell(4, col).reverse) << "bar, column " << col;
    EXPECT_FALSE(screen.cell(5, col).reverse) << "next line, column " << col;
  }
  screen.send("\033[B");  // Down: the bar moves, and the reverse video with it
  ASSERT_TRUE(screen.wait_quiet(100));
  EXPECT_TRUE(screen.cell(5, 5).reverse);
  EXPECT_FALSE(screen.cell(4, 5).reverse);
  screen.send(kEsc);
  ASSERT_TRUE(Shows(screen, 5, "MEMO PAD"));
  screen.send("q");
  ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP"));
  screen.send("d");
  EXPECT_EQ(screen.wait_exit(), 0);
}

}  // namespace
}  // namespace aero::e2e
