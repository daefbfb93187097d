// The terminal code seen from outside: a program drawing through it runs in a pseudo-terminal
// and libvterm shows what a user would see. The test-only present_demo draws a fixed grid
// (see tests/e2e/demo/present_demo.cpp); the last test starts the real program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/pty_screen.h"
#include "e2e/scratch.h"

namespace aero::e2e {
namespace {

namespace fs = std::filesystem;

// Builds the options for one run of the demo. The default 25 by 80 is exactly the size of the
// demo's picture, so a grid position and a terminal position are then the same; larger sizes shift
// the picture. The locale goes in as LC_ALL, which overrides the other locale variables, so the
// result does not depend on the machine running the test. Callers may still change the returned
// options, for instance the working directory.
PtyScreen::Options Demo(const std::string& term, int rows = 25, int cols = 80,
                        const std::string& locale = "C.UTF-8") {
  PtyScreen::Options options;
  options.program = PRESENT_DEMO;
  options.env = {{"TERM", term}, {"LC_ALL", locale}};
  options.rows = rows;
  options.cols = cols;
  return options;
}

// Waits for the demo's first full picture: its title, then its last row.
::testing::AssertionResult Started(PtyScreen& screen, int top = 1) {
  // top is the terminal row that holds the picture's first row: 1 on 25 rows, 3 on 30 rows, where
  // two rows stay free above. The last row is then top + 24, so 25 or 27. Both texts must be on
  // the screen in the same look; a title alone could be a picture still half drawn.
  if (screen.wait_for([&] {
        return screen.row_text(top).find("PRESENT DEMO") != std::string::npos &&
               screen.row_text(top + 24).find("ROW 25") != std::string::npos;
      })) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the demo never drew its grid:\n" << screen.screen_text();
}

// Code points are compared as these strings so that a failure prints U+2554 instead of a decimal
// number. The longest result, eight hex digits with the prefix and the final NUL, takes 11 of the
// 16 bytes.
std::string Hex(uint32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", cp);
  return buf;
}

// Compares field by field, since a comparison of the raw bytes of two termios could trip over
// padding. The line speeds are left out: a difference there does not count as a changed mode.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// The clock ticks of CPU time the process has used (user and system).
long CpuTicks(pid_t pid) {
  // The second field of the stat file is the command name in parentheses, which may itself hold
  // spaces and parentheses. Searching for the last ')' and skipping it and the space after it puts
  // the stream at field 3, the state. The process must still have its /proc entry when this is
  // called.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  // i is the field number as proc(5) counts, starting at 3 because the first two fields were cut
  // off. Field 14 is user time and field 15 system time, both in clock ticks.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// Gives the state letter that follows the command name: from "12 (a) b) T 1" the last ')' leads to
// 'T', a stopped process. A process that is gone gives an empty text and so '?', which lets a
// caller poll without handling errors.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  // The npos test has to come first: npos + 2 wraps round to 1 and could pass for a valid index in
  // the second test.
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// ---- Glyphs and colours ------------------------------------------------------------------

struct Palette {
  // What one kind of terminal is expected to make of the PC's bright colours. With enough colours
  // a bright one has its own palette index, 8 above the dark one; with eight colours it is the
  // dark index plus bold. So PC 15 is either 15 without bold or 7 with it.
  const char* term;
  int bright_white;  // palette index of PC 15 as the terminal shows it
  bool bright_is_bold;
};

class TerminalColours : public ::testing::TestWithParam<Palette> {};

// Reads single cells of the fixed picture. Rows and columns count from 1, and on the default 25 by
// 80 terminal they are the picture's own.
TEST_P(TerminalColours, FramesTitleGlyphsAndColourPairs) {
  const Palette& p = GetParam();
  PtyScreen screen(Demo(p.term));
  ASSERT_TRUE(Started(screen));

  struct GlyphAt {
    int row, col;
    uint32_t cp;
    const char* what;
  };
  // The numbers in the descriptions are bytes of the PC character set, code page 437, and the code
  // points are their Unicode equivalents. Bytes 1 and 27 are control codes to a terminal, so they
  // have to arrive as pictures; sent raw, byte 27 would start an escape sequence.
  const GlyphAt glyphs[] = {
      {3, 10, 0x2554, "top left corner 201"},     {3, 11, 0x2550, "top line 205"},
      {3, 70, 0x2557, "top right corner 187"},    {4, 10, 0x2551, "side 186"},
      {12, 10, 0x255A, "bottom left corner 200"}, {12, 70, 0x255D, "bottom right corner 188"},
      {7, 20, 0x2190, "byte 27 as its picture"},  {7, 21, 0x263A, "byte 1 as its picture"},
      {7, 22, 0x2591, "light shade 176"},         {7, 23, 0x0020, "byte 0 as a blank"},
  };
  for (const GlyphAt& g : glyphs) {
    EXPECT_EQ(Hex(screen.cell(g.row, g.col).codepoint), Hex(g.cp))
        << g.what << " at (" << g.row << "," << g.col << ")";
  }
  EXPECT_NE(screen.row_text(1).find("PRESENT DEMO"), std::string::npos);

  // PC 15 on 1: bright white on ANSI blue (4).
  ScreenCell frame = screen.cell(3, 10);
  // PC and ANSI colours swap the red and blue bits, which is why background 1 on the PC is 4 here,
  // while 0 and 7 keep their numbers.
  EXPECT_EQ(frame.fg, p.bright_white);
  EXPECT_EQ(frame.bg, 4);
  EXPECT_EQ(frame.bold, p.bright_is_bold);
  // PC 0 on 7: black on light grey, never bold.
  ScreenCell highlight = screen.cell(5, 20);
  EXPECT_EQ(highlight.codepoint, U'B');
  EXPECT_EQ(highlight.fg, 0);
  EXPECT_EQ(highlight.bg, 7);
  EXPECT_FALSE(highlight.bold);
  // Attribute 0x9E: yellow (PC 14 = bright ANSI 3) on blue, blinking.
  ScreenCell blink = screen.cell(8, 20);
  // 0x9E splits into the blink bit 0x80, background 1 and foreground 14. Without its bright bit,
  // 14 is 6, red and green, which is 3 in ANSI order; the bright form is 3 + 8 = 11, or 3 with
  // bold where there are eight colours.
  EXPECT_TRUE(blink.blink);
  EXPECT_EQ(blink.fg, p.bright_is_bold ? 3 : 11);
  EXPECT_EQ(blink.bg, 4);
  EXPECT_FALSE(screen.cursor_visible());
  // The picture is drawn on the normal screen: leaving the alternate screen would take the picture
  // away, and the exit tests expect it to stay.
  EXPECT_FALSE(screen.alternate_screen());
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalColours,
                         ::testing::Values(Palette{"xterm-256color", 15, false},
                                           Palette{"xterm", 7, true}, Palette{"linux", 7, true}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in the names
                           // of parameterised tests, so xterm-256color becomes xterm_256color.
                           std::string name = info.param.term;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// The C locale rules out UTF-8 while the terminal type stays the same, so differences from the
// glyphs above come from the locale alone.
TEST(TerminalGlyphs, WithoutUnicodeBoxesUseTheLineDrawingSetAndOthersAscii) {
  PtyScreen screen(Demo("xterm-256color", 25, 80, "C"));
  ASSERT_TRUE(Started(screen));
  // libvterm shows the DEC line-drawing set in Unicode; the double lines fall back to single.
  EXPECT_EQ(Hex(screen.cell(3, 10).codepoint), Hex(0x250C));
  EXPECT_EQ(Hex(screen.cell(3, 11).codepoint), Hex(0x2500));
  EXPECT_EQ(Hex(screen.cell(4, 10).codepoint), Hex(0x2502));
  // Byte 27 is a left arrow, which '<' resembles, so it gets that character; a glyph with no such
  // likeness becomes '?'.
  EXPECT_EQ(Hex(screen.cell(7, 20).codepoint), Hex('<'));
  EXPECT_EQ(Hex(screen.cell(7, 21).codepoint), Hex('?')) << "a face has no stand-in";
}

// ---- Keys --------------------------------------------------------------------------------

struct KeyCase {
  // Bytes to type and the key they must become. The pair is the character and the PC scan code:
  // 'a' is (97,30), and keys without a character, such as the arrows, have 0 first. The bytes are
  // a C string, so a NUL cannot be part of a case.
  const char* bytes;
  const char* pair;  // as the demo shows it
  const char* what;
};

struct KeysOf {
  const char* term;
  std::vector<KeyCase> keys;
};

class TerminalKeys : public ::testing::TestWithParam<KeysOf> {};

// The bytes each terminal sends (xterm, tmux, the Linux console) reach the program as the PC
// keys, through terminfo and the fallback sequences.
TEST_P(TerminalKeys, TerminalBytesBecomePcKeys) {
  const KeysOf& t = GetParam();
  PtyScreen screen(Demo(t.term));
  ASSERT_TRUE(Started(screen));
  // Mirrors the demo's own count of keys. Sequences are sent one at a time, each after the
  // previous one was shown, so that neighbouring bytes cannot run together. If a sequence were
  // read as two keys, the demo's count would run ahead and the next case would fail.
  int n = 0;
  for (const KeyCase& k : t.keys) {
    screen.send(k.bytes);
    const std::string expected = "Key " + std::to_string(++n) + ": " + k.pair;
    // Stops at the first mismatch, because the expected numbers after it would no longer mean
    // anything.
    ASSERT_TRUE(screen.wait_for_text(14, expected))
        << t.term << " " << k.what << ": expected " << expected << ", row 14 shows "
        << screen.row_text(14);
  }
  // The common keys include Ctrl+C and Ctrl+Z, so this also shows that neither of them ended the
  // program.
  EXPECT_TRUE(screen.running());
}

// Sent to each of the terminals below. Several of these bytes mean something to the terminal
// driver in its usual mode: 0x03 and 0x1a raise signals, 0x13 and 0x11 stop and restart output,
// and a carriage return turns into a newline. They come through as keys only if raw mode switches
// that off. The two UTF-8 bytes of the umlaut must make one key, 132 in code page 437, with no
// scan code.
const std::vector<KeyCase> kCommonKeys = {
    {"\033[2~", "(0,82)", "Ins"},
    {"\033[3~", "(0,83)", "Del"},
    {"\033[5~", "(0,73)", "PgUp"},
    {"\033[6~", "(0,81)", "PgDn"},
    {"\x7f", "(8,14)", "Backspace 127"},
    {"\x08", "(8,14)", "Ctrl+H"},
    {"\r", "(13,28)", "Enter"},
    {"\t", "(9,15)", "Tab"},
    {"\x13", "(19,31)", "Ctrl+S"},
    {"\x11", "(17,16)", "Ctrl+Q"},
    {"\x03", "(3,46)", "Ctrl+C"},
    {"\x16", "(22,47)", "Ctrl+V"},
    {"\x1a", "(26,44)", "Ctrl+Z"},
    {"\x0f", "(15,24)", "Ctrl+O"},
    {"a", "(97,30)", "a"},
    {"A", "(65,30)", "A"},
    {"1", "(49,2)", "1"},
    {" ", "(32,57)", "space"},
    {"\xc3\xa4", "(132,0)", "UTF-8 a-umlaut"},
};

// Puts a terminal's own sequences before the common ones, which fixes the numbering: the 13 of
// xterm-256color are keys 1 to 13, and Ins, the first common one, is key 14.
std::vector<KeyCase> With(std::vector<KeyCase> own) {
  own.insert(own.end(), kCommonKeys.begin(), kCommonKeys.end());
  return own;
}

// The same PC key may arrive in several forms: Home is ESC O H from xterm and ESC [ 1 ~ from tmux,
// screen and the Linux console, and each form must give (0,71). The xterm-256color list holds both
// forms, so that a mismatched TERM does not lose the key.
INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalKeys,
    ::testing::Values(KeysOf{"xterm-256color",
                             With({{"\033OA", "(0,72)", "Up"},
                                   {"\033OB", "(0,80)", "Down"},
                                   {"\033OD", "(0,75)", "Left"},
                                   {"\033OC", "(0,77)", "Right"},
                                   {"\033OH", "(0,71)", "Home"},
                                   {"\033OF", "(0,79)", "End"},
                                   {"\033[1;5H", "(0,119)", "Ctrl+Home"},
                                   {"\033[1;5F", "(0,117)", "Ctrl+End"},
                                   {"\033OP", "(0,59)", "F1"},
                                   {"\033[21~", "(0,68)", "F10"},
                                   {"\033OM", "(13,28)", "keypad Enter"},
                                   {"\033[1~", "(0,71)", "Home as tmux sends it"},
                                   {"\033[4~", "(0,79)", "End as tmux sends it"}})},
                      // Plain xterm: eight colours, the same keys.
                      KeysOf{"xterm", With({{"\033OA", "(0,72)", "Up"},
                                            {"\033OH", "(0,71)", "Home"},
                                            {"\033OF", "(0,79)", "End"},
                                            {"\033[1;5H", "(0,119)", "Ctrl+Home"},
                                            {"\033[1;5F", "(0,117)", "Ctrl+End"},
                                            {"\033[2~", "(0,82)", "Ins"},
                                            {"\033[3~", "(0,83)", "Del"},
                                            {"\033OP", "(0,59)", "F1"}})},
                      KeysOf{"tmux-256color", With({{"\033OA", "(0,72)", "Up"},
                                                    {"\033[1~", "(0,71)", "Home"},
                                                    {"\033[4~", "(0,79)", "End"},
                                                    {"\033[1;5H", "(0,119)", "Ctrl+Home"},
                                                    {"\033[1;5F", "(0,117)", "Ctrl+End"},
                                                    {"\033OP", "(0,59)", "F1"}})},
                      KeysOf{"screen-256color",
                             With({{"\033OA", "(0,72)", "Up"},
                                   {"\033[1~", "(0,71)", "Home"},
                                   {"\033[4~", "(0,79)", "End"},
                                   {"\033[1;5H", "(0,119)", "Ctrl+Home (not in its terminfo)"},
                                   {"\033[1;5F", "(0,117)", "Ctrl+End (not in its terminfo)"}})},
                      KeysOf{"linux", With({{"\033[A", "(0,72)", "Up"},
                                            {"\033[D", "(0,75)", "Left"},
                                            {"\033[1~", "(0,71)", "Home"},
                                            {"\033[4~", "(0,79)", "End"},
                                            {"\033[[A", "(0,59)", "F1"}})}),
    [](const auto& info) {
      std::string name = info.param.term;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

// An arrow or End key begins with the same byte as ESC itself, so the demo has to tell a lone ESC
// from the start of a sequence. The first two keys must be counted and leave it running; the last
// must end it with status 0.
TEST(TerminalEscape, EscAloneEndsItAndAnArrowDoesNot) {
  PtyScreen screen(Demo("xterm-256color"));
  ASSERT_TRUE(Started(screen));
  screen.send_key(VTERM_KEY_UP);
  ASSERT_TRUE(screen.wait_for_text(14, "Key 1: (0,72)")) << screen.row_text(14);
  screen.send_key(VTERM_KEY_END, VTERM_MOD_CTRL);
  ASSERT_TRUE(screen.wait_for_text(14, "Key 2: (0,117)")) << screen.row_text(14);
  EXPECT_TRUE(screen.running());
  screen.send("\033");
  EXPECT_EQ(screen.wait_exit(), 0);
}

// ---- Bracketed paste -------------------------------------------------------------------

TEST(TerminalPaste, BracketedPasteIsOnWhileTheProgramRunsAndOffOnEveryWayOut) {
  // Covers both ways out, since a signal may reach the terminal clean-up by another path than a
  // key does. The Linux console entry expects neither the switch-on nor the switch-off sequence.
  const struct {
    const char* term;
    bool signal;  // leaves on SIGTERM rather than ESC
    bool takes_paste;
  } cases[] = {
      {"xterm-256color", false, true}, {"xterm-256color", true, true},
      {"tmux-256color", false, true},  {"screen", true, true},
      {"linux", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.signal ? ", SIGTERM" : ", ESC"));
    PtyScreen screen(Demo(c.term));
    ASSERT_TRUE(Started(screen));
    const std::string on = "\033[?2004h";
    const std::string off = "\033[?2004l";
    EXPECT_EQ(screen.output().find(on) != std::string::npos, c.takes_paste);
    if (c.signal) {
      screen.signal(SIGTERM);
    } else {
      screen.send("\033");
    }
    // (The demo ends with its own status after a signal.)
    ASSERT_TRUE(screen.wait_exit().has_value());
    // Looked at after the exit, because the switch-off is written while the program leaves.
    const std::string& out = screen.output();
    if (c.takes_paste) {
      // This has to be an ASSERT: when the sequence is absent, rfind returns npos, the largest
      // size_t, and the comparison on the next line would pass.
      ASSERT_NE(out.rfind(off), std::string::npos) << "never switched off";
      EXPECT_GT(out.rfind(off), out.rfind(on)) << "left on";
    } else {
      EXPECT_EQ(out.find(off), std::string::npos);
    }
  }
}

// ---- Leaving -----------------------------------------------------------------------------

class TerminalExit : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalExit, RestoresModesKeepsThePictureAndLeavesTheCursorForTheShell) {
  PtyScreen screen(Demo(GetParam()));
  ASSERT_TRUE(Started(screen));
  // Guards the comparison after the exit: if the modes had never been changed, finding them equal
  // there would prove nothing.
  EXPECT_FALSE(SameModes(screen.modes(), screen.initial_modes())) << "raw mode was not set";
  screen.send("\033");
  ASSERT_EQ(screen.wait_exit(), 0);
  EXPECT_TRUE(SameModes(screen.modes(), screen.initial_modes()));
  EXPECT_FALSE(screen.alternate_screen());
  // The terminal has the picture's 25 rows: the shell's clean line below it moves it up
  // by one, and nothing of it is erased.
  EXPECT_EQ(Hex(screen.cell(2, 10).codepoint), Hex(0x2554)) << screen.screen_text();
  EXPECT_NE(screen.row_text(24).find("ROW 25"), std::string::npos) << screen.screen_text();
  // The new line scrolled the 25 rows up by one, so the frame's corner went from row 3 to row 2
  // and the last row from 25 to 24. Row 25 is left blank, with the cursor at its first column.
  EXPECT_EQ(screen.row_text(25), std::string(80, ' '));
  EXPECT_EQ(screen.cursor(), std::make_pair(25, 1));
  EXPECT_TRUE(screen.cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalExit, ::testing::Values("xterm-256color", "linux"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// With 30 rows the picture takes rows 3 to 27, so there is room below it and nothing scrolls. The
// shell's line is 28, wherever the console cursor stood inside the picture.
TEST(TerminalExitCursor, OnALargerTerminalTheShellGoesOnBelowThePicture) {
  PtyScreen screen(Demo("xterm-256color", 30, 100));
  ASSERT_TRUE(Started(screen, 3));
  screen.send("k");  // console cursor to (22, 5): inside the picture, which stays whole
  // Row 14 of the picture is row 16 here. Waiting for the key makes sure the cursor was moved
  // before ESC is sent.
  ASSERT_TRUE(screen.wait_for_text(16, "Key 1:"));
  screen.send("\033");
  ASSERT_EQ(screen.wait_exit(), 0);
  EXPECT_EQ(screen.cursor(), std::make_pair(28, 1));
  EXPECT_NE(screen.row_text(27).find("ROW 25"), std::string::npos) << screen.screen_text();
  EXPECT_EQ(screen.row_text(28), std::string(100, ' '));
}

// A signal and the exit status it must lead to: 3 for requests to end, and 128 plus the signal
// number for SIGQUIT and the crashes, as a shell reports them, so 139 for SIGSEGV on Linux.
struct SignalCase {
  int sig;
  int status;
  const char* what;
};

class TerminalSignals : public ::testing::TestWithParam<SignalCase> {};

// The terminal must be put back just as on a normal exit, whatever the signal: same modes, picture
// kept, cursor visible on a clean line.
TEST_P(TerminalSignals, EndTheProgramWithTheTerminalRestored) {
  const SignalCase& c = GetParam();
  PtyScreen screen(Demo("xterm-256color"));
  ASSERT_TRUE(Started(screen));
  screen.signal(c.sig);
  EXPECT_EQ(screen.wait_exit(), c.status) << c.what;
  EXPECT_TRUE(SameModes(screen.modes(), screen.initial_modes())) << c.what;
  // Below the picture, on a new line: the picture moves up by one.
  EXPECT_EQ(Hex(screen.cell(2, 10).codepoint), Hex(0x2554)) << c.what;
  EXPECT_EQ(screen.cursor(), std::make_pair(25, 1)) << c.what;
  EXPECT_TRUE(screen.cursor_visible()) << c.what;
  // Bracketed paste off again, crash signals included.
  const std::string& out = screen.output();
  ASSERT_NE(out.rfind("\033[?2004l"), std::string::npos) << c.what;
  EXPECT_GT(out.rfind("\033[?2004l"), out.rfind("\033[?2004h")) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignals,
                         ::testing::Values(SignalCase{SIGTERM, 3, "SIGTERM"},
                                           SignalCase{SIGHUP, 3, "SIGHUP"},
                                           SignalCase{SIGUSR1, 3, "SIGUSR1"},
                                           SignalCase{SIGPWR, 3, "SIGPWR"},
                                           SignalCase{SIGPROF, 3, "SIGPROF"},
                                           SignalCase{SIGQUIT, 128 + SIGQUIT, "SIGQUIT"},
                                           SignalCase{SIGSEGV, 128 + SIGSEGV, "SIGSEGV"},
                                           SignalCase{SIGABRT, 128 + SIGABRT, "SIGABRT"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(TerminalHangUp, ClosingTheTerminalEndsTheProgramLikeSighup) {
  PtyScreen screen(Demo("xterm-256color"));
  ASSERT_TRUE(Started(screen));
  // Only the status is checked, as there is no terminal left on which to look at the modes or the
  // picture.
  screen.hang_up();
  EXPECT_EQ(screen.wait_exit(), 3);
}

TEST(TerminalJobControl, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
  PtyScreen screen(Demo("xterm-256color"));
  ASSERT_TRUE(Started(screen));
  screen.signal(SIGTSTP);
  // A signal is handled some time after it is sent, so the state is polled. Once it is 'T' the
  // process can do nothing more, and the modes on the next line are those it left to the shell.
  ASSERT_TRUE(screen.wait_for([&] { return ProcessState(screen.pid()) == 'T'; }))
      << "state " << ProcessState(screen.pid());
  EXPECT_TRUE(SameModes(screen.modes(), screen.initial_modes()));
  screen.signal(SIGCONT);
  // Canonical mode going off is the sign that the demo has taken the terminal back. A key typed
  // before that could be held by the driver until the end of a line.
  ASSERT_TRUE(screen.wait_for([&] { return (screen.modes().c_lflag & ICANON) == 0; }));
  screen.send("a");
  EXPECT_TRUE(screen.wait_for_text(14, "Key 1: (97,30)")) << screen.row_text(14);
  EXPECT_EQ(Hex(screen.cell(3, 10).codepoint), Hex(0x2554));
}

// ---- Size --------------------------------------------------------------------------------

TEST(TerminalSize, TheGridIsCentredOnLargerTerminalsAndCutToRows1To24On24Rows) {
  PtyScreen screen(Demo("xterm-256color", 30, 100));
  ASSERT_TRUE(Started(screen, 3));
  // (30 - 25) / 2 = 2 rows and (100 - 80) / 2 = 10 columns above and left of the grid.
  EXPECT_EQ(Hex(screen.cell(5, 20).codepoint), Hex(0x2554)) << screen.screen_text();
  EXPECT_NE(screen.row_text(27).find("ROW 25"), std::string::npos);

  // Both margins vanish at this size, so the corner returns to (3, 10), and the picture's 25th row
  // has no place left. The title staying on row 1 shows that the cut is at the bottom.
  screen.resize(24, 80);
  ASSERT_TRUE(screen.wait_for([&] { return screen.cell(3, 10).codepoint == 0x2554; }))
      << screen.screen_text();
  EXPECT_NE(screen.row_text(1).find("PRESENT DEMO"), std::string::npos);
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(screen.row_text(row).find("ROW 25"), std::string::npos) << "row " << row;
  }
}

TEST(TerminalSize, ASmallTerminalShowsANoticeAndHoldsKeysBackUntilItIsLargeEnough) {
  PtyScreen screen(Demo("xterm-256color"));
  ASSERT_TRUE(Started(screen));
  screen.resize(20, 60);
  ASSERT_TRUE(screen.wait_for([&] {
    return screen.screen_text().find("80 x 24") != std::string::npos;
  })) << screen.screen_text();
  EXPECT_EQ(screen.screen_text().find("PRESENT DEMO"), std::string::npos);
  // Typed while the notice is up. It must turn up as key 1 once there is room again, neither
  // dropped nor acted on unseen.
  screen.send("a");
  screen.resize(25, 80);
  ASSERT_TRUE(screen.wait_for_text(14, "Key 1: (97,30)")) << screen.screen_text();
  EXPECT_EQ(Hex(screen.cell(3, 10).codepoint), Hex(0x2554));
  EXPECT_NE(screen.row_text(1).find("PRESENT DEMO"), std::string::npos);
}

TEST(TerminalSize, AResizeDuringAPauseIsRedrawnAtOnceAndKeysTypedMeanwhileStay) {
  PtyScreen screen(Demo("xterm-256color"));
  ASSERT_TRUE(Started(screen));
  screen.send("p");
  ASSERT_TRUE(screen.wait_for_text(16, "PAUSING"));
  // The 'p' that began the pause is key 1, so this one has to come out as key 2, after the resize
  // and the end of the pause.
  screen.send("z");
  screen.resize(30, 100);
  // Still pausing (the demo stages nothing meanwhile), yet drawn at the new place.
  EXPECT_TRUE(screen.wait_for([&] {
    return screen.cell(5, 20).codepoint == 0x2554 &&
           screen.row_text(18).find("PAUSING") != std::string::npos;
  })) << screen.screen_text();
  // The longer timeout allows for the rest of the pause. The picture now lies two rows lower,
  // hence the + 2 on both rows.
  EXPECT_TRUE(screen.wait_for_text(16 + 2, "PAUSED", 10000)) << screen.screen_text();
  EXPECT_TRUE(screen.wait_for_text(14 + 2, "Key 2: (122,44)")) << screen.screen_text();
}

// ---- Cost and cursor ---------------------------------------------------------------------

TEST(TerminalIdle, PresentingAnUnchangedGridWritesNothing) {
  PtyScreen screen(Demo("xterm-256color"));
  ASSERT_TRUE(Started(screen));
  // The demo stages about 18 times a second; half a second of silence means each of
  // those stages wrote nothing.
  EXPECT_TRUE(screen.wait_quiet(500, 5000));
  // Taken after the silence, so that late bytes of the first picture are not charged to the key.
  const size_t before = screen.bytes_received();
  screen.send("x");
  ASSERT_TRUE(screen.wait_for_text(14, "Key 1: (120,45)"));
  EXPECT_TRUE(screen.wait_quiet(500, 5000));
  // One short row changed: far fewer bytes than a full repaint (about 1200).
  EXPECT_LT(screen.bytes_received() - before, 200u);
}

// A terminal that an earlier program left non-blocking: keys still come, and the waits
// between them still wait instead of spinning.
TEST(TerminalIdle, ANonBlockingTerminalIsWaitedOnNotSpunOn) {
  PtyScreen::Options options = Demo("xterm-256color");
  options.env.emplace_back("PRESENT_DEMO_NONBLOCK", "1");
  PtyScreen screen(options);
  ASSERT_TRUE(Started(screen));
  screen.send("x");
  // A key must get through before measuring, which also puts the start-up cost outside the
  // measured time.
  ASSERT_TRUE(screen.wait_for_text(14, "Key 1: (120,45)")) << screen.screen_text();
  const auto start = std::chrono::steady_clock::now();
  const long before = CpuTicks(screen.pid());
  EXPECT_TRUE(screen.wait_quiet(1000, 5000));
  // With 100 ticks a second and one second of waiting, a loop that never sleeps would use about
  // 100 ticks; the limit below would be 20.
  const long used = CpuTicks(screen.pid()) - before;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Spinning would take every tick of the clock; a fifth is far more than waiting needs.
  EXPECT_LT(used, seconds * sysconf(_SC_CLK_TCK) / 5) << used << " ticks in " << seconds << " s";
  screen.send("y");
  EXPECT_TRUE(screen.wait_for_text(14, "Key 2: (121,21)")) << screen.screen_text();
}

// As the editor's cursor steps: the cell it leaves back in text colours, the next one painted
// black on grey. Goes out as a step back, two attribute changes and two glyphs.
class TerminalCost : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalCost, AStepOfThePaintedCursorCostsAtMost24BytesAndAnUnchangedGridNothing) {
  PtyScreen screen(Demo(GetParam()));
  ASSERT_TRUE(Started(screen));
  ASSERT_TRUE(screen.wait_quiet(300));
  // The first step starts from wherever drawing the picture left the cursor: not counted.
  for (int step = 1; step <= 4; ++step) {
    // Each step is measured on its own, from the silence after one to the silence after the next.
    // Step 1 paints column 11 and step 4 column 14.
    const size_t before = screen.bytes_received();
    screen.send("c");
    ASSERT_TRUE(screen.wait_for([&] { return screen.cell(20, 10 + step).bg == 7; }))
        << "step " << step << "\n"
        << screen.screen_text();
    // The demo presents about 18 times a second: quiet means those stages wrote nothing.
    ASSERT_TRUE(screen.wait_quiet(300)) << "step " << step;
    if (step > 1) {
      EXPECT_LE(screen.bytes_received() - before, 24u) << "step " << step;
    }
    EXPECT_EQ(screen.cell(20, 10 + step).fg, 0) << "step " << step;
    // The cell just left must be back on blue, and the text must be unharmed: index 9 of the row
    // is column 10, where the nine characters of "A painted" begin.
    EXPECT_EQ(screen.cell(20, 9 + step).bg, 4) << "step " << step;
    EXPECT_EQ(screen.row_text(20).substr(9, 9), "A painted") << "step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalCost,
                         ::testing::Values("xterm-256color", "tmux-256color", "linux"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// An entry whose cursor wraps as soon as the last column is written (no xenl): the
// bottom-right cell must be drawn without scrolling the picture up.
TEST(TerminalCorner, AnEntryThatWrapsAtOnceStillGetsItsBottomRightCell) {
  PtyScreen screen(Demo("ansi"));
  ASSERT_TRUE(Started(screen));
  // The corner is waited for separately, because the text that Started looks for can be there
  // before this last cell is.
  ASSERT_TRUE(screen.wait_for([&] { return screen.cell(25, 80).codepoint == U'*'; }))
      << screen.screen_text();
  EXPECT_EQ(screen.cell(25, 80).bg, 4);
  // The cell to the left must still be a blank on black, whatever detour was taken to fill the
  // corner. The title on row 1 and the text on row 25 then show that nothing scrolled.
  EXPECT_EQ(screen.cell(25, 79).codepoint, U' ');
  EXPECT_EQ(screen.cell(25, 79).bg, 0);
  EXPECT_NE(screen.row_text(1).find("PRESENT DEMO"), std::string::npos) << screen.screen_text();
  EXPECT_NE(screen.row_text(25).find("ROW 25"), std::string::npos) << screen.screen_text();
}

TEST(TerminalBell, RingsBeforeThePauseThatFollowsIt) {
  PtyScreen screen(Demo("xterm-256color"));
  ASSERT_TRUE(Started(screen));
  screen.send("b");  // bell, then a 3 s pause before the key is shown on row 14
  // The 2.5 s limit is shorter than the 3 s pause, so a bell held back until after the pause would
  // come too late for it.
  ASSERT_TRUE(screen.wait_for([&] { return screen.bells() == 1; }, 2500));
  EXPECT_EQ(screen.row_text(14).find("Key 1"), std::string::npos)
      << "the bell waited for the pause";
}

TEST(TerminalCursor, TheCursorIsShownOnlyWhereTheConsoleShowsIt) {
  PtyScreen screen(Demo("xterm-256color"));
  ASSERT_TRUE(Started(screen));
  EXPECT_FALSE(screen.cursor_visible());
  screen.send("v");  // console cursor visible at (9, 20)
  ASSERT_TRUE(screen.wait_for([&] { return screen.cursor_visible(); }));
  // Showing the cursor and moving it may reach the screen in separate reads, so the position is
  // waited for as well.
  EXPECT_TRUE(screen.wait_for([&] { return screen.cursor() == std::make_pair(9, 20); }))
      << screen.cursor().first << "," << screen.cursor().second;
}

// ---- Hand-over ---------------------------------------------------------------------------

TEST(TerminalLaunch, MissingOrNotExecutableProgramsReportTheirCodeAndTheDemoGoesOn) {
  Scratch scratch;
  PtyScreen::Options options = Demo("xterm-256color");
  options.cwd = scratch.dir();
  {
    PtyScreen screen(options);
    ASSERT_TRUE(Started(screen));
    screen.send("l");
    // 2 and 5 are the DOS codes for a file not found and for access denied. The first run finds an
    // empty directory; the second finds a file that may be read but not executed.
    EXPECT_TRUE(screen.wait_for_text(15, "Launch: 2")) << screen.screen_text();
  }
  scratch.write("Xr.Exe", "#!/bin/sh\necho should not run\n", fs::perms::owner_read);
  {
    PtyScreen screen(options);
    ASSERT_TRUE(Started(screen));
    screen.send("l");
    EXPECT_TRUE(screen.wait_for_text(15, "Launch: 5")) << screen.screen_text();
    // The 'l' was key 1, so the count goes on at 2: the demo kept its state and took its keys back
    // after the failed start.
    screen.send("a");
    EXPECT_TRUE(screen.wait_for_text(14, "Key 2: (97,30)")) << "keys after a failed start";
  }
}

TEST(TerminalLaunch, StartsTheProgramInPlaceWithTheTerminalRestored) {
  Scratch scratch;
  // The script prints its own path and whether the terminal is in canonical mode, as stty shows
  // -icanon when it is off. The -- keeps grep from taking that word for an option.
  scratch.write("xr.exe",
                "#!/bin/sh\n"
                "printf 'XR RAN %s ' \"$0\"\n"
                "stty -a | grep -q -- '-icanon' && echo RAW || echo COOKED\n"
                "exit 7\n",
                fs::perms::owner_all);
  PtyScreen::Options options = Demo("xterm-256color");
  options.cwd = scratch.dir();
  PtyScreen screen(options);
  ASSERT_TRUE(Started(screen));
  screen.send("l");
  // The script's own status comes back from the process the test started, so the demo neither
  // outlived it nor replaced its status.
  EXPECT_EQ(screen.wait_exit(), 7) << screen.screen_text();
  const std::string text = screen.screen_text();
  EXPECT_NE(text.find("XR RAN " + (scratch.dir() / "xr.exe").string() + " COOKED"),
            std::string::npos)
      << text;
  // Bracketed paste was switched off before the other program started.
  const std::string& out = screen.output();
  const size_t ran = out.find("XR RAN");
  ASSERT_NE(ran, std::string::npos);
  // rfind searches backwards from the script's first output. If the sequence were absent, npos
  // would be larger than ran and the check would fail, so this also proves that it was sent.
  EXPECT_LT(out.rfind("\033[?2004l", ran), ran);
  EXPECT_LT(out.rfind("\033[?2004h", ran), out.rfind("\033[?2004l", ran));
}

// ---- The real program --------------------------------------------------------------------

TEST(TerminalHomeScreen, ShowsTheHelpPanelAndTheMenuInTheConfiguredColours) {
  Scratch scratch;
  // Colours 15 on 1 are the PC numbers; the checks at the end expect them as 15 on 4. The program
  // runs in this directory and so finds the file there.
  scratch.write("XRPARM.OVL", "\"\"\r\nx\r\nx\r\nx\r\n\"DEMO BANNER\"\r\n15\r\n1\r\nx\r\n",
                fs::perms::owner_read | fs::perms::owner_write);
  PtyScreen::Options options;
  options.program = AERO_BINARY;
  options.env = {{"TERM", "xterm-256color"}, {"LC_ALL", "C.UTF-8"}};
  options.cwd = scratch.dir();
  PtyScreen screen(options);
  ASSERT_TRUE(screen.wait_for([&] {
    return screen.row_text(1).find("AEROSCRIBBLE HELP") != std::string::npos &&
           screen.row_text(20).find("Help") != std::string::npos;
  })) << screen.screen_text();
  // The two texts may appear before the rest of the frame, so the cells are read once the output
  // has gone quiet.
  ASSERT_TRUE(screen.wait_quiet(200));

  // Centred as the program centres: from column floor((80 - 17) / 2) = 31.
  EXPECT_EQ(screen.row_text(1).find("AEROSCRIBBLE HELP"), 30u) << screen.row_text(1);

  struct GlyphAt {
    int row, col;
    uint32_t cp;
  };
  for (const GlyphAt& g :
       {GlyphAt{5, 10, 0x2554}, GlyphAt{5, 70, 0x2557}, GlyphAt{16, 10, 0x255A},
        GlyphAt{16, 70, 0x255D}, GlyphAt{10, 10, 0x2551}, GlyphAt{5, 40, 0x2550}}) {
    EXPECT_EQ(Hex(screen.cell(g.row, g.col).codepoint), Hex(g.cp))
        << "panel at (" << g.row << "," << g.col << ")\n"
        << screen.screen_text();
  }
  EXPECT_NE(screen.row_text(18).find("[ Menu ]"), std::string::npos) << screen.row_text(18);
  EXPECT_EQ(Hex(screen.cell(22, 10).codepoint), Hex(0x255A)) << screen.screen_text();

  std::string help;
  // Columns 25 to 30, read cell by cell so that the blanks on both sides of the word count too:
  // the highlight, black on grey, covers them as part of the menu entry.
  for (int col = 25; col < 31; ++col)
    help.push_back(static_cast<char>(screen.cell(20, col).codepoint));
  EXPECT_EQ(help, " Help ");
  EXPECT_EQ(screen.cell(20, 26).fg, 0);
  EXPECT_EQ(screen.cell(20, 26).bg, 7);
  EXPECT_EQ(screen.cell(18, 10).fg, 15);
  EXPECT_EQ(screen.cell(18, 10).bg, 4);
}

}  // namespace
}  // namespace aero::e2e
