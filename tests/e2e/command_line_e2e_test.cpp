// The real program's command line: every form with its exit status and output, the forms
// that need no terminal run without one; DIR, --demo and the hand-over to a command line
// set in AEROSCRIBBLE_MAIN_PROGRAM run in a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/pty_screen.h"
#include "e2e/run_without_terminal.h"
#include "e2e/scratch.h"
#include "e2e/screen_checks.h"

namespace aero::e2e {
namespace {

namespace fs = std::filesystem;

// Runs the program without a terminal: stdin from /dev/null, stdout and stderr to files (or
// stdout to `stdout_path`), in cwd, with TMPDIR set to tmpdir.
Outcome RunWithoutTerminal(const std::vector<std::string>& args, const Scratch& scratch,
                           const fs::path& cwd, const char* stdout_path = nullptr,
                           bool heed_file_modes = false) {
  Invocation how;
  how.heed_file_modes = heed_file_modes;
  how.args = args;
  how.cwd = cwd;
  how.stdout_path = stdout_path ? stdout_path : scratch.path(".out").string();
  how.stderr_path = scratch.path(".err").string();
  how.set = {"TMPDIR=" + scratch.path("tmp").string(), "LC_ALL=C.UTF-8"};
  Outcome outcome;
  outcome.status = RunBinary(how);
  outcome.out = stdout_path ? "" : scratch.read(".out");
  outcome.err = scratch.read(".err");
  return outcome;
}

// The line after a usage error, as GNU tools give it.
const std::string kTry = "Try 'aeroscribble --help' for more information.\n";

std::string Usage() {
  Scratch scratch(Scratch::Access::kEveryone);
  return RunWithoutTerminal({"--help"}, scratch, scratch.dir()).out;
}

// A memo image with code page 437 bytes, NUL and trailing blanks: line 1 a degree sign and a
// blank run inside, line 2 a box corner, a control byte's picture and NUL inside the text,
// line 3 only NUL and blanks, line 18 one character in its last column; 1278 bytes in all.
std::string SampleMemo() {
  std::string image(1278, '\0');
  auto put = [&](int line, int col, std::string_view bytes) {
    image.replace(static_cast<size_t>((line - 1) * 70 + col - 1), bytes.size(), bytes);
  };
  put(1, 1, "Wind 270\xF8 at 12 kt      ");
  put(2, 1, std::string_view("\xC9\xCD\xBB \x01 a\0b  ", 11));
  put(3, 1, "     ");
  put(18, 70, "Z");
  put(19, 1, "OVERFLOW");  // bytes past the 18 lines are not shown
  return image;
}

const std::string kSampleText =
    "Wind 270° at 12 kt\n"
    "╔═╗ ☺ a b\n" +
    std::string(15, '\n') + std::string(69, ' ') + "Z\n";

struct Case {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the scratch directory
  int status;
  // Expected output; "USAGE" stands for the usage text, "TRY" for the line that follows a
  // usage error, "VERSION" for what --version prints, "@" for the scratch directory.
  std::string out;
  std::string err;
};

std::string Version() {
  Scratch scratch(Scratch::Access::kEveryone);
  return RunWithoutTerminal({"--version"}, scratch, scratch.dir()).out;
}

std::string Expand(std::string text, const Scratch& scratch, const std::string& usage) {
  // The scratch directory first: the usage text holds an "@" of its own.
  for (size_t at = 0; (at = text.find('@', at)) != std::string::npos;) {
    text.replace(at, 1, scratch.dir().string());
    at += scratch.dir().string().size();
  }
  for (size_t at; (at = text.find("USAGE")) != std::string::npos;) text.replace(at, 5, usage);
  for (size_t at; (at = text.find("TRY")) != std::string::npos;) text.replace(at, 3, kTry);
  for (size_t at; (at = text.find("VERSION")) != std::string::npos;) text.replace(at, 7, Version());
  return text;
}

class CommandLineForms : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineForms, ExitStatusAndOutput) {
  const Case& c = GetParam();
  Scratch scratch(Scratch::Access::kEveryone);
  scratch.configure(15, 1, "DATA", "data");
  scratch.write("memo/SAMPLE.MEM", SampleMemo());
  scratch.write("memo/SHORT.MEM", "Short\xF8");
  scratch.write("memo/Short.mem", "Other");
  scratch.write("plain-file", "x");
  fs::create_directories(scratch.path("tmp"));
  const std::string usage = Usage();
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(Expand(a, scratch, usage));
  const Outcome got = RunWithoutTerminal(args, scratch, scratch.dir());
  EXPECT_EQ(got.status, c.status);
  EXPECT_EQ(got.out, Expand(c.out, scratch, usage));
  EXPECT_EQ(got.err, Expand(c.err, scratch, usage));
  // Nothing was copied or created on the way.
  EXPECT_TRUE(fs::is_empty(scratch.path("tmp")));
  EXPECT_FALSE(fs::exists(scratch.path("data/AHELP.HLP")));
}

const std::string kShort = "Short°\n" + std::string(17, '\n');

INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineForms,
    ::testing::Values(
        Case{"Help", {"--help"}, 0, "USAGE", ""}, Case{"ShortHelp", {"-h"}, 0, "USAGE", ""},
        Case{"HelpActsWhereItStands", {"--help", "--no-such-option"}, 0, "USAGE", ""},
        Case{"ShortVersion", {"-V"}, 0, "VERSION", ""},
        Case{"AbbreviatedVersion", {"--vers"}, 0, "VERSION", ""},
        Case{"UnknownLongOption",
             {"--colour"},
             2,
             "",
             "aeroscribble: unknown option '--colour'\nTRY"},
        Case{"UnknownShortOption", {"-x"}, 2, "", "aeroscribble: unknown option '-x'\nTRY"},
        Case{
            "UnknownBeforeHelp", {"-x", "--help"}, 2, "", "aeroscribble: unknown option '-x'\nTRY"},
        Case{"UnknownInACluster", {"-Vx"}, 0, "VERSION", ""},
        Case{"UnknownFirstInACluster", {"-xV"}, 2, "", "aeroscribble: unknown option '-x'\nTRY"},
        Case{"HelpAfterADirectory", {"data", "--help"}, 0, "USAGE", ""},
        Case{"OptionGivenAnArgument",
             {"--demo=yes"},
             2,
             "",
             "aeroscribble: option '--demo' takes no argument\nTRY"},
        Case{"UnknownAfterADirectory",
             {"data", "--colour=red"},
             2,
             "",
             "aeroscribble: unknown option '--colour=red'\nTRY"},
        Case{"DashDashAlone", {"--"}, 1, "", "aeroscribble: needs a terminal\n"},
        Case{"TextWithoutFile",
             {"--text"},
             2,
             "",
             "aeroscribble: option '--text' needs a file name\nTRY"},
        Case{"TwoDirectories", {"data", "memo"}, 2, "", "aeroscribble: too many arguments\nTRY"},
        Case{"DemoWithDirectory",
             {"--demo", "data"},
             2,
             "",
             "aeroscribble: unexpected argument 'data'\nTRY"},
        Case{"DemoAndText",
             {"--demo", "--text", "memo/SAMPLE.MEM"},
             2,
             "",
             "aeroscribble: --demo and --text cannot be combined\nTRY"},
        Case{"TextOfAMemo", {"--text", "memo/SAMPLE.MEM"}, 0, kSampleText, ""},
        Case{"TextWithEquals", {"--text=@/memo/SAMPLE.MEM"}, 0, kSampleText, ""},
        Case{"TextOfAShortFileIsEighteenLines", {"--text", "memo/SHORT.MEM"}, 0, kShort, ""},
        // A name is found as the screens find it: in any case, the exact spelling first.
        Case{"TextInAnyCase", {"--text", "memo/sample.mem"}, 0, kSampleText, ""},
        Case{"TextInAnyCaseFromTheCurrentDirectory",
             {"--text", "Plain-File"},
             0,
             std::string(18, '\n').replace(0, 0, "x"),
             ""},
        Case{"TextExactSpellingFirst",
             {"--text", "memo/Short.mem"},
             0,
             "Other\n" + std::string(17, '\n'),
             ""},
        Case{"TextOfAMissingFile",
             {"--text", "memo/NONE.MEM"},
             1,
             "",
             "aeroscribble: memo/NONE.MEM: No such file or directory\n"},
        Case{"TextOfADirectory",
             {"--text", "./memo"},
             1,
             "",
             "aeroscribble: ./memo: Is a directory\n"},
        Case{"MissingDirectory",
             {"nowhere"},
             1,
             "",
             "aeroscribble: nowhere: No such file or directory\n"},
        Case{"DirectoryIsAFile",
             {"plain-file"},
             1,
             "",
             "aeroscribble: plain-file: Not a directory\n"},
        Case{"DashDashEndsOptions",
             {"--", "--help"},
             1,
             "",
             "aeroscribble: --help: No such file or directory\n"},
        // The forms that start the screens need a terminal, and say so having touched nothing.
        Case{"NoArguments", {}, 1, "", "aeroscribble: needs a terminal\n"},
        Case{"DirectoryWithoutTerminal", {"data"}, 1, "", "aeroscribble: needs a terminal\n"},
        Case{"DemoWithoutTerminal", {"--demo"}, 1, "", "aeroscribble: needs a terminal\n"},
        // The history's forms need no terminal; what they list and restore is tested with
        // the history itself.
        Case{"HistoryOfNothing", {"--history", "memo"}, 0, "Nothing is kept for memo.\n", ""},
        Case{"RestoreOfNothing",
             {"--restore", "memo/SAMPLE.MEM"},
             1,
             "",
             "aeroscribble: nothing is kept for memo/SAMPLE.MEM\n"},
        Case{"RestoreOfAStampOfNothing",
             {"--restore", "memo/SAMPLE.MEM", "2026-12-24T10:15:02"},
             1,
             "",
             "aeroscribble: nothing is kept for memo/SAMPLE.MEM\n"},
        Case{"EntryOfNothing",
             {"--text", "memo/SAMPLE.MEM", "--entry", "1"},
             1,
             "",
             "aeroscribble: nothing is kept for memo/SAMPLE.MEM\n"},
        Case{"HistoryInAMissingDirectory",
             {"--history", "nowhere/NOTE.MEM"},
             1,
             "",
             "aeroscribble: nowhere: No such file or directory\n"},
        Case{"RestoreWithoutName",
             {"--restore"},
             2,
             "",
             "aeroscribble: option '--restore' needs a file name\nTRY"},
        Case{"EntryWithoutText",
             {"--entry", "1"},
             2,
             "",
             "aeroscribble: --entry goes with --text FILE\nTRY"},
        Case{"HistoryOfTwoNames",
             {"--history", "data", "memo"},
             2,
             "",
             "aeroscribble: too many arguments\nTRY"},
        Case{"HistoryAndText",
             {"--history", "--text", "memo/SAMPLE.MEM"},
             2,
             "",
             "aeroscribble: --history and --text cannot be combined\nTRY"}),
    [](const auto& info) { return info.param.name; });

// A usage error as GNU tools give one: a line naming the problem, then where the help is, on
// standard error and nothing on standard output, exit 2; on an 80 x 24 terminal it stays in
// view.
TEST(CommandLine, AUsageErrorIsOneLineThenWhereTheHelpIs) {
  const struct {
    std::vector<std::string> args;
    std::string named;  // what the first line names
  } cases[] = {
      {{"-x"}, "'-x'"},
      {{"--frobnicate"}, "'--frobnicate'"},
      {{"--restore"}, "'--restore'"},
      {{"--restore", "NOTE", "x"}, "'x'"},
      {{"--restore", "NOTE", "0"}, "'0'"},
      {{"--restore", "NOTE", "2026-12-24 10:15"}, "'2026-12-24 10:15'"},
      {{"--text", "NOTE", "--entry", "first"}, "'first'"},
  };
  Scratch scratch(Scratch::Access::kEveryone);
  fs::create_directories(scratch.path("tmp"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Outcome got = RunWithoutTerminal(c.args, scratch, scratch.dir());
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.out, "");
    const size_t end = got.err.find('\n');
    ASSERT_NE(end, std::string::npos) << got.err;
    const std::string first = got.err.substr(0, end + 1);
    EXPECT_TRUE(first.starts_with("aeroscribble: ")) << first;
    EXPECT_NE(first.find(c.named), std::string::npos) << first;
    EXPECT_EQ(got.err.substr(end + 1), kTry);
  }
}

TEST(CommandLine, UsageNamesEveryForm) {
  const std::string usage = Usage();
  EXPECT_TRUE(usage.starts_with("Usage: aeroscribble [DIR]\n")) << usage;
  for (const char* form : {"--demo", "--text FILE", "-h, --help", "-V, --version", "DIR"})
    EXPECT_NE(usage.find(form), std::string::npos) << form;
  // It ends with where to read more and where to report bugs: the upstream contact.
  EXPECT_NE(usage.find("See aeroscribble(1)"), std::string::npos) << usage;
  std::ifstream copyright(AERO_SOURCE_DIR "/doc/copyright");
  std::string line, contact;
  while (std::getline(copyright, line)) {
    if (line.starts_with("Upstream-Contact: ")) contact = line.substr(line.find('<'));
  }
  ASSERT_FALSE(contact.empty());
  EXPECT_TRUE(usage.ends_with("Report bugs to " + contact + ".\n")) << usage;
}

// The GNU form: the name and version, the copyright and licence of doc/copyright, that it is
// free software and has no warranty.
TEST(CommandLine, VersionGivesTheCopyrightTheLicenceAndNoWarranty) {
  std::ifstream copyright(AERO_SOURCE_DIR "/doc/copyright");
  std::string line, holder, licence;
  while (std::getline(copyright, line)) {
    if (holder.empty() && line.starts_with("Copyright: ")) holder = line.substr(11);
    if (licence.empty() && line.starts_with("License: ")) licence = line.substr(9);
  }
  ASSERT_FALSE(holder.empty());
  ASSERT_FALSE(licence.empty());
  std::istringstream version(Version());
  std::vector<std::string> lines;
  while (std::getline(version, line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u) << Version();
  EXPECT_EQ(lines[0], "aeroscribble " AERO_VERSION);
  EXPECT_EQ(lines[1], "Copyright (C) " + holder);
  EXPECT_TRUE(lines[2].starts_with("License " + licence + " ")) << lines[2];
  EXPECT_EQ(lines[3], "This is free software: you are free to change and redistribute it.");
  EXPECT_EQ(lines[4], "There is NO WARRANTY, to the extent permitted by law.");
}

TEST(CommandLine, AFailedWriteOfTheOutputIsReported) {
  Scratch scratch(Scratch::Access::kEveryone);
  fs::create_directories(scratch.path("tmp"));
  const Outcome got = RunWithoutTerminal({"--version"}, scratch, scratch.dir(), "/dev/full");
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "aeroscribble: standard output: No space left on device\n");
}

TEST(CommandLine, AnUnreadableFileIsOneLine) {
  Scratch scratch(Scratch::Access::kEveryone);
  fs::create_directories(scratch.path("tmp"));
  scratch.write("LOCKED.MEM", SampleMemo());
  fs::permissions(scratch.path("LOCKED.MEM"), fs::perms::none);
  const Outcome got =
      RunWithoutTerminal({"--text", "LOCKED.MEM"}, scratch, scratch.dir(), nullptr, true);
  if (got.status == kNoDrop) GTEST_SKIP() << "root here cannot give up reading every file";
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "aeroscribble: LOCKED.MEM: Permission denied\n");
}

// ---- the forms that start the screens, in a pseudo-terminal

PtyScreen::Options InTerminal(const fs::path& cwd, std::vector<std::string> args,
                              std::vector<std::pair<std::string, std::string>> env = {}) {
  PtyScreen::Options options;
  options.program = AERO_BINARY;
  options.args = std::move(args);
  options.cwd = cwd;
  // The user's own hand-over command stays out of the tests unless a test sets one.
  options.env = {{"TERM", "xterm-256color"}, {"LC_ALL", "C.UTF-8"}};
  if (std::none_of(env.begin(), env.end(),
                   [](const auto& e) { return e.first == "AEROSCRIBBLE_MAIN_PROGRAM"; }))
    options.env.emplace_back("AEROSCRIBBLE_MAIN_PROGRAM", "");
  for (auto& e : env) options.env.push_back(e);
  return options;
}

// How `stty -a` shows a flag: "icanon" when it is on, "-icanon" when it is off.
std::string SttyWord(const char* name, bool on) { return (on ? " " : " -") + std::string(name); }

TEST(CommandLine, ADirectoryStartsThereAndHandsOverToTheMainProgramCommand) {
  Scratch scratch(Scratch::Access::kEveryone);
  scratch.configure(15, 1, "PILOT DATA", "pilot data");
  // The command line stands for the suite's main program: it records its arguments, its
  // directory and the terminal's modes as it found them.
  scratch.write("bin/record.sh",
                "#!/bin/sh\n"
                "printf '%s\\n' \"$@\" > args.txt\n"
                "pwd -P > cwd.txt\n"
                "stty -a > modes.txt\n"
                "exit 7\n");
  fs::permissions(scratch.path("bin/record.sh"), fs::perms::owner_all);
  const std::string command = "'" + scratch.path("bin/record.sh").string() + "' one 'two words'";
  PtyScreen screen(
      InTerminal(scratch.dir(), {"pilot data"}, {{"AEROSCRIBBLE_MAIN_PROGRAM", command}}));
  ASSERT_TRUE(Shows(screen, 2, "PILOT DATA"));
  screen.send("m");
  EXPECT_EQ(screen.wait_exit(), 7) << screen.screen_text();
  // One row up: the prompt's new line below the picture.
  EXPECT_NE(screen.row_text(11).find("Returning To Main Menu"), std::string::npos)
      << screen.screen_text();
  EXPECT_EQ(scratch.read("pilot data/args.txt"), "one\ntwo words\n");
  EXPECT_EQ(scratch.read("pilot data/cwd.txt"),
            fs::canonical(scratch.path("pilot data")).string() + "\n");
  // The modes were those the terminal had before the program started.
  const std::string modes =
      " " + std::regex_replace(scratch.read("pilot data/modes.txt"), std::regex("[\n;]"), " ") +
      " ";
  const termios& before = screen.initial_modes();
  struct Flag {
    const char* name;
    bool on;
  };
  for (const Flag& flag :
       {Flag{"icanon", (before.c_lflag & ICANON) != 0}, Flag{"echo", (before.c_lflag & ECHO) != 0},
        Flag{"isig", (before.c_lflag & ISIG) != 0}, Flag{"iexten", (before.c_lflag & IEXTEN) != 0},
        Flag{"ixon", (before.c_iflag & IXON) != 0}, Flag{"icrnl", (before.c_iflag & ICRNL) != 0},
        Flag{"opost", (before.c_oflag & OPOST) != 0}}) {
    EXPECT_NE(modes.find(SttyWord(flag.name, flag.on) + " "), std::string::npos)
        << flag.name << " should be " << (flag.on ? "on" : "off") << " in: " << modes;
  }
  const termios after = screen.modes();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

// The signals a process ignores, from its /proc status line (bit n-1 for signal n).
uint64_t IgnoredSignals(const std::string& status) {
  std::smatch m;
  if (!std::regex_search(status, m, std::regex("SigIgn:\\s*([0-9a-f]+)"))) return ~uint64_t{0};
  return std::stoull(m[1].str(), nullptr, 16);
}

TEST(CommandLine, TheMainProgramGetsTheSignalDispositionsOfAProgramStartedFromTheShell) {
  // A hang-up ignored by whoever started the program (nohup) stays ignored; the broken pipe
  // and the file-size limit, which this program ignores to see them as errors, are back at
  // their defaults, so that the pipelines of the program started behave as usual.
  Scratch scratch(Scratch::Access::kEveryone);
  scratch.configure(15, 1, "DATA", "data");
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &before);
  int status = -1;
  {
    PtyScreen screen(
        InTerminal(scratch.path("data"), {},
                   {{"AEROSCRIBBLE_MAIN_PROGRAM", "cat /proc/$$/status > status.txt"}}));
    sigaction(SIGHUP, &before, nullptr);
    if (Shows(screen, 2, "DATA")) {
      screen.send("m");
      status = screen.wait_exit().value_or(-1);
    }
  }
  sigaction(SIGHUP, &before, nullptr);
  ASSERT_EQ(status, 0);
  const uint64_t ignored = IgnoredSignals(scratch.read("data/status.txt"));
  auto bit = [](int sig) { return uint64_t{1} << (sig - 1); };
  EXPECT_NE(ignored & bit(SIGHUP), 0u) << std::hex << ignored;
  EXPECT_EQ(ignored & bit(SIGPIPE), 0u) << std::hex << ignored;
  EXPECT_EQ(ignored & bit(SIGXFSZ), 0u) << std::hex << ignored;
}

TEST(CommandLine, AMainProgramCommandThatFailsEndsTheRunWithItsStatus) {
  // The shell starts; what it runs is its own affair, as for any program started in place.
  Scratch scratch(Scratch::Access::kEveryone);
  scratch.configure(15, 1, "DATA", "data");
  PtyScreen screen(InTerminal(scratch.path("data"), {},
                              {{"AEROSCRIBBLE_MAIN_PROGRAM", "no-such-emulator XR.EXE"}}));
  ASSERT_TRUE(Shows(screen, 2, "DATA"));
  screen.send("m");
  EXPECT_EQ(screen.wait_exit(), 127);
}

TEST(CommandLine, AnEmptyMainProgramCommandLooksForXrAsBefore) {
  Scratch scratch(Scratch::Access::kEveryone);
  scratch.configure(15, 1, "DATA", "data");
  PtyScreen screen(InTerminal(scratch.path("data"), {}));
  ASSERT_TRUE(Shows(screen, 2, "DATA"));
  screen.send("m");
  ASSERT_TRUE(Shows(screen, 24, "File not found..."));
  ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP"));
  screen.send("d");
  EXPECT_EQ(screen.wait_exit(), 0);
}

TEST(CommandLine, DemoRunsOnAFreshCopyAndSaysWhereAfterwards) {
  Scratch scratch(Scratch::Access::kEveryone);
  fs::create_directories(scratch.path("tmp"));
  PtyScreen screen(InTerminal(scratch.dir(), {"--demo"}, {{"TMPDIR", scratch.path("tmp")}}));
  ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP"));
  EXPECT_NE(screen.row_text(2).find("demo"), std::string::npos) << screen.screen_text();
  screen.send("d");
  EXPECT_EQ(screen.wait_exit(), 0);
  std::vector<fs::path> copies;
  for (const auto& entry : fs::directory_iterator(scratch.path("tmp"))) copies.push_back(entry);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(fs::exists(copies[0] / "XRPARM.OVL"));
  EXPECT_TRUE(fs::exists(copies[0] / "HHELP.HLP"));
  EXPECT_TRUE(fs::exists(copies[0] / "WEATHER.MEM"));
  // " DOS " cleared the terminal; the line below it names the copy.
  EXPECT_EQ(screen.row_text(1).substr(0, 18 + copies[0].string().size()),
            "Demo data kept in " + copies[0].string())
      << screen.screen_text();
}

TEST(CommandLine, WithoutAConfigurationTheHomeScreenIsGreyOnBlack) {
  Scratch scratch(Scratch::Access::kEveryone);
  PtyScreen screen(InTerminal(scratch.dir(), {}));
  ASSERT_TRUE(Shows(screen, 24, "Use TAB Key"));
  for (auto [row, col] : {std::pair{1, 32}, {6, 20}, {20, 35}, {24, 20}}) {
    const ScreenCell cell = screen.cell(row, col);
    EXPECT_EQ(cell.fg, 7) << row << "," << col;
    EXPECT_TRUE(cell.bg == 0 || cell.bg == -1) << row << "," << col << ": " << cell.bg;
  }
  EXPECT_NE(screen.row_text(1).find("AEROSCRIBBLE HELP"), std::string::npos);
  screen.send("d");
  EXPECT_EQ(screen.wait_exit(), 0);
  // Once the screens have ended, one line says where the files went and how to start on
  // the demo or on existing data. " DOS " cleared the terminal: it starts on row 1.
  std::string below;
  for (int row = 1; row <= 5; ++row) below += screen.row_text(row);
  std::replace(below.begin(), below.end(), '\0', ' ');
  const std::string line =
      "aeroscribble: XRPARM.OVL could not be read, so memos and help "
      "files went to " +
      fs::canonical(scratch.dir()).string() +
      "; try aeroscribble --demo, or aeroscribble DIR with the directory "
      "that holds XRPARM.OVL";
  EXPECT_TRUE(below.starts_with(line)) << screen.screen_text();
}

}  // namespace
}  // namespace aero::e2e
