// The real program's saves under what a host does to files: a file system that fills up, a
// file-size limit, SIGKILL in the middle of saves, two instances on one memo, a hang-up
// with a save that fails, and a current directory that is gone.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_screen.h"
#include "e2e/run_without_terminal.h"
#include "e2e/scratch.h"
#include "e2e/screen_checks.h"

namespace aero::e2e {
namespace {

namespace fs = std::filesystem;

PtyScreen::Options Program(const fs::path& cwd,
                           std::vector<std::pair<std::string, std::string>> env = {}) {
  PtyScreen::Options options;
  options.program = AERO_BINARY;
  options.cwd = cwd;
  options.env = {
      {"TERM", "xterm-256color"},
      {"LC_ALL", "C.UTF-8"},
      {"XDG_STATE_HOME", (cwd.parent_path() / (cwd.filename().string() + "-state")).string()}};
  for (auto& e : env) options.env.push_back(e);
  return options;
}

// From the start of the program to the editor on the first memo of the list.
void OpenMemo(PtyScreen& screen, const std::string& listed) {
  ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP"));
  screen.send(std::string(kTab) + kTab + kEnter);
  ASSERT_TRUE(Shows(screen, 5, "MEMO PAD"));
  screen.send("s");
  ASSERT_TRUE(Shows(screen, 4, listed));
  screen.send(kEnter);
  ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE NOTES EDITOR"));
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag;
}

// Types over the first cell, saves, finds the save refused with the reason on row 24, and
// leaves with the second ESC; then leaves the program through DOS.
void EditAndFailToSave(PtyScreen& screen, const std::string& why) {
  screen.send("Z");
  ASSERT_TRUE(Shows(screen, 5, "Z"));
  screen.send(kEsc);
  ASSERT_TRUE(Shows(screen, 24, "Not saved: " + why + ". ESC again leaves without saving."));
  EXPECT_NE(screen.row_text(5).find("Z"), std::string::npos) << "the text is gone";
  screen.send(kEsc);
  ASSERT_TRUE(Shows(screen, 5, "MEMO PAD"));
  screen.send(kEsc);
  ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP"));
  screen.send("d");
}

// A tmpfs of 64 KiB, filled to the last block: the save cannot write its new file.
TEST(FileSafety, AFullFileSystemKeepsTheMemoAndTheText) {
  Scratch scratch;
  const fs::path mnt = scratch.dir() / "small";
  fs::create_directory(mnt);
  if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
    GTEST_SKIP() << "mounting a tmpfs is refused here: " << std::strerror(errno);
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mnt};
  const std::string memo = Memo("old text", std::string(700, 't'));
  std::ofstream(mnt / "XRPARM.OVL", std::ios::binary)
      << "\"\"\r\nx\r\nx\r\nx\r\n\"DEMO BANNER\"\r\n15\r\n1\r\nx\r\n";
  std::ofstream(mnt / "NOTE.MEM", std::ios::binary) << memo;
  {
    std::ofstream fill(mnt / "FILL", std::ios::binary);
    const std::string block(4096, 'f');
    while (fill.write(block.data(), block.size()) && fill.flush()) {
    }
  }
  PtyScreen screen(Program(mnt));
  ASSERT_NO_FATAL_FAILURE(OpenMemo(screen, "NOTE    .MEM"));
  ASSERT_NO_FATAL_FAILURE(EditAndFailToSave(screen, "the disk is full"));
  EXPECT_EQ(screen.wait_exit(), 0);
  std::ifstream in(mnt / "NOTE.MEM", std::ios::binary);
  const std::string after{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_TRUE(after == memo);
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(mnt)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"FILL", "NOTE.MEM", "XRPARM.OVL"}));
}

// A file-size limit below the memo's length: the write past it fails as a full disk does,
// instead of killing the program with the terminal left raw.
TEST(FileSafety, AFileSizeLimitIsAFailedSaveNotADeath) {
  Scratch scratch;
  scratch.configure();
  const std::string memo = Memo("old text", std::string(2000, 't'));
  scratch.write("NOTE.MEM", memo);
  PtyScreen::Options options = Program(scratch.dir());
  options.args = {"--fsize=2048", "--", AERO_BINARY};
  options.program = "/usr/bin/prlimit";
  if (!fs::exists(options.program)) GTEST_SKIP() << "prlimit is not installed";
  PtyScreen screen(options);
  ASSERT_NO_FATAL_FAILURE(OpenMemo(screen, "NOTE    .MEM"));
  ASSERT_NO_FATAL_FAILURE(EditAndFailToSave(screen, "the disk is full"));
  EXPECT_EQ(screen.wait_exit(), 0);
  EXPECT_TRUE(SameModes(screen.modes(), screen.initial_modes()));
  EXPECT_TRUE(scratch.read("NOTE.MEM") == memo);
  EXPECT_EQ(scratch.names(), (std::vector<std::string>{"NOTE.MEM", "XRPARM.OVL"}));
}

// 100 saves, each cut short by SIGKILL at a random moment around it (a fixed seed, so a
// failure can be run again): the memo is always exactly its old or its new image, with its
// tail.
TEST(FileSafety, SigkillDuringSavesLeavesTheOldOrTheNewMemo) {
  Scratch scratch;
  scratch.configure();
  const std::string tail(3000, 't');
  std::string current = Memo("start", tail);
  scratch.write("NOTE.MEM", current);
  std::mt19937 random(15);
  // A lone ESC is told from a key sequence after about 25 ms; the save follows it. How long the
  // save then takes depends on the machine and its load, so the kill's moment follows the
  // outcomes: later after a kill that came before the save, earlier after one that came after,
  // which keeps it near the save whatever the speed, with a spread of 10 ms either way.
  int center_us = 30000;
  std::uniform_int_distribution<int> spread_us(-10000, 10000);
  int old_seen = 0, new_seen = 0, cut_in_the_middle = 0;
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE("save " + std::to_string(i));
    const char typed = static_cast<char>('A' + i % 26);
    std::string next = current;
    next[0] = typed;
    PtyScreen screen(Program(scratch.dir()));
    ASSERT_NO_FATAL_FAILURE(OpenMemo(screen, "NOTE    .MEM"));
    screen.send(std::string(1, typed));
    ASSERT_TRUE(Shows(screen, 5, std::string(1, typed) + current.substr(1, 4)));
    screen.send(kEsc);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::max(0, center_us + spread_us(random))));
    screen.signal(SIGKILL);
    EXPECT_EQ(screen.wait_exit(), 128 + SIGKILL);
    const std::string after = scratch.read("NOTE.MEM");
    for (const std::string& name : scratch.names()) {
      if (name.front() == '.') ++cut_in_the_middle;
    }
    if (after == next) {
      ++new_seen;
      current = next;
      center_us = std::max(0, center_us - 2000);
    } else {
      ASSERT_TRUE(after == current) << "a torn memo of " << after.size() << " bytes";
      ++old_seen;
      center_us += 2000;
    }
  }
  {
    PtyScreen screen(Program(scratch.dir()));
    ASSERT_NO_FATAL_FAILURE(OpenMemo(screen, "NOTE    .MEM"));
    screen.send(kEsc);
    ASSERT_TRUE(Shows(screen, 5, "MEMO PAD"));
    EXPECT_TRUE(scratch.read("NOTE.MEM") == current);
    screen.send(kEsc);
    ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP"));
    screen.send("d");
    EXPECT_EQ(screen.wait_exit(), 0);
  }
  // How often a kill fell between the new file's creation and the rename.
  RecordProperty("cut_in_the_middle", cut_in_the_middle);
  // The moments fell both before and after saves.
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
  // What a killed save left behind is taken away by the next save.
  EXPECT_EQ(scratch.names(), (std::vector<std::string>{"NOTE.MEM", "XRPARM.OVL"}));
}

// The second instance on a memo shows it, says it is in use, and cannot save over the first
// one's edit.
TEST(FileSafety, TwoInstancesOnOneMemo) {
  Scratch scratch;
  scratch.configure();
  scratch.write("NOTE.MEM", Memo("old text"));
  PtyScreen first(Program(scratch.dir()));
  ASSERT_NO_FATAL_FAILURE(OpenMemo(first, "NOTE    .MEM"));
  PtyScreen second(Program(scratch.dir()));
  ASSERT_NO_FATAL_FAILURE(OpenMemo(second, "NOTE    .MEM"));
  ASSERT_TRUE(Shows(second, 24, "In use elsewhere: changes here cannot be saved."));
  EXPECT_NE(second.row_text(5).find("old text"), std::string::npos);
  first.send("F");
  ASSERT_TRUE(Shows(first, 5, "Fld text"));
  first.send(kEsc);
  ASSERT_TRUE(Shows(first, 5, "MEMO PAD"));
  EXPECT_TRUE(scratch.read("NOTE.MEM") == Memo("Fld text"));
  ASSERT_NO_FATAL_FAILURE(EditAndFailToSave(second, "it is in use elsewhere"));
  EXPECT_EQ(second.wait_exit(), 0);
  EXPECT_TRUE(scratch.read("NOTE.MEM") == Memo("Fld text"));
  first.send(kEsc);
  ASSERT_TRUE(Shows(first, 1, "AEROSCRIBBLE HELP"));
  first.send("d");
  EXPECT_EQ(first.wait_exit(), 0);
}

fs::path StateOf(const Scratch& scratch) { return scratch.state_dir(); }

// The unsaved texts the history keeps for a file of the scratch directory, as --history lists
// them and --text shows them.
std::vector<std::string> UnsavedTexts(const Scratch& scratch, const std::string& name) {
  std::vector<std::string> out;
  const fs::path listing = scratch.path("history.out");
  Invocation how;
  how.args = {"--history", name};
  how.cwd = scratch.dir();
  how.stdout_path = listing.string();
  how.stderr_path = "/dev/null";
  how.set = {"XDG_STATE_HOME=" + StateOf(scratch).string(), "LC_ALL=C.UTF-8"};
  RunBinary(how);
  std::ifstream in(listing);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.find(" unsaved ") == std::string::npos) continue;
    const fs::path text = scratch.path("entry.out");
    how.args = {"--text", name, "--entry", std::to_string(number)};
    how.stdout_path = text.string();
    RunBinary(how);
    std::ifstream entry(text, std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(entry), std::istreambuf_iterator<char>());
  }
  fs::remove(listing);
  return out;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A hang-up while a changed text cannot be saved: the text stays in the history, as the
// memo's unsaved text, which the program made a dated entry as it ended.
TEST(FileSafety, AHangUpWithAFailingSaveKeepsTheTextInTheHistory) {
  Scratch scratch;
  scratch.configure();
  scratch.write("NOTE.MEM", Memo("old text"));
  PtyScreen screen(Program(scratch.dir()));
  ASSERT_NO_FATAL_FAILURE(OpenMemo(screen, "NOTE    .MEM"));
  // Made read-only while it is edited, which binds root too.
  fs::permissions(scratch.dir() / "NOTE.MEM", fs::perms(0444));
  screen.send("NEW");
  ASSERT_TRUE(Shows(screen, 5, "NEW text"));
  screen.hang_up();
  EXPECT_EQ(screen.wait_exit(), 0);
  EXPECT_TRUE(scratch.read("NOTE.MEM") == Memo("old text"));
  const std::vector<std::string> kept = UnsavedTexts(scratch, "NOTE.MEM");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].substr(0, 9), "NEW text\n") << kept[0];
  fs::remove_all(StateOf(scratch));
}

// Every signal that can reach the program while a memo is edited. The ones that end a
// session save the text as ESC would and end with status 0; the crashes give the terminal
// back, keep the text in a recovery copy and die of the signal. Either way the terminal's
// modes are as they were before the start and nothing typed is lost.
TEST(Signals, EverySignalLeavesTheTerminalAsFoundAndKeepsTheText) {
  struct Row {
    int sig;
    const char* name;
    bool crash;
  };
  const Row rows[] = {
      {SIGHUP, "SIGHUP", false},
      {SIGTERM, "SIGTERM", false},
      {SIGINT, "SIGINT", false},
      {SIGUSR1, "SIGUSR1", false},
      {SIGUSR2, "SIGUSR2", false},
      {SIGPWR, "SIGPWR", false},
      {SIGXCPU, "SIGXCPU", false},
      {SIGVTALRM, "SIGVTALRM", false},
      {SIGPROF, "SIGPROF", false},
      {SIGQUIT, "SIGQUIT", true},
      {SIGSEGV, "SIGSEGV", true},
      {SIGBUS, "SIGBUS", true},
      {SIGFPE, "SIGFPE", true},
      {SIGILL, "SIGILL", true},
      {SIGABRT, "SIGABRT", true},
      {SIGALRM, "SIGALRM", false},
      {SIGIO, "SIGIO", false},
      {SIGRTMIN, "SIGRTMIN", false},
      {SIGRTMIN + 5, "SIGRTMIN+5", false},
      {SIGRTMAX, "SIGRTMAX", false},
      {SIGTRAP, "SIGTRAP", true},
      {SIGSYS, "SIGSYS", true},
      {SIGSTKFLT, "SIGSTKFLT", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scratch scratch;
    scratch.configure();
    scratch.write("NOTE.MEM", Memo("old text", "TAIL"));
    {
      PtyScreen screen(Program(scratch.dir(), {{"ASAN_OPTIONS",
                                                "handle_segv=0:handle_sigbus=0:"
                                                "handle_sigfpe=0:handle_sigill=0:"
                                                "handle_abort=0"}}));
      ASSERT_NO_FATAL_FAILURE(OpenMemo(screen, "NOTE    .MEM"));
      screen.send("NEW");
      ASSERT_TRUE(Shows(screen, 5, "NEW text"));
      screen.signal(row.sig);
      EXPECT_EQ(screen.wait_exit(), row.crash ? 128 + row.sig : 0);
      EXPECT_TRUE(SameModes(screen.modes(), screen.initial_modes()));
      if (row.crash) {
        // It says where the text is and how to have it back.
        std::string said = screen.screen_text();
        std::erase(said, '\n');
        EXPECT_NE(
            said.find("aeroscribble: the unsaved text of NOTE.MEM is kept; aeroscribble "
                      "--restore " +
                      (fs::canonical(scratch.dir()) / "NOTE.MEM").string() + " brings it back"),
            std::string::npos)
            << said;
      }
    }
    const std::vector<std::string> kept = UnsavedTexts(scratch, "NOTE.MEM");
    if (row.crash) {
      EXPECT_TRUE(scratch.read("NOTE.MEM") == Memo("old text", "TAIL"));
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(kept[0].substr(0, 9), "NEW text\n") << kept[0];
    } else {
      EXPECT_TRUE(scratch.read("NOTE.MEM") == Memo("NEW text", "TAIL"));
      EXPECT_TRUE(kept.empty());
    }
    fs::remove_all(scratch.state_dir());
  }
}

// A crash with no place to keep the text (the state directory is a file, and so is the
// temporary directory) says so on the way out, with the reason for each place tried.
TEST(Signals, ACrashWithNowhereToKeepTheTextSaysWhyForEachPlace) {
  Scratch scratch;
  scratch.configure();
  scratch.write("NOTE.MEM", Memo("old text"));
  scratch.write("state-file", "not a directory");
  PtyScreen::Options options =
      Program(scratch.dir(),
              {{"TMPDIR", scratch.path("state-file").string()}, {"ASAN_OPTIONS", "handle_segv=0"}});
  for (auto& [key, value] : options.env) {
    if (key == "XDG_STATE_HOME") value = scratch.path("state-file").string();
  }
  PtyScreen screen(options);
  ASSERT_NO_FATAL_FAILURE(OpenMemo(screen, "NOTE    .MEM"));
  screen.send("NEW");
  ASSERT_TRUE(Shows(screen, 5, "NEW text"));
  screen.signal(SIGSEGV);
  EXPECT_EQ(screen.wait_exit(), 128 + SIGSEGV);
  std::string said = screen.screen_text();
  std::erase(said, '\n');
  const std::string place = scratch.path("state-file").string();
  EXPECT_NE(said.find("aeroscribble: the text of NOTE.MEM could not be kept: " + place +
                      "/aeroscribble: Not a directory; " + place + "/aeroscribble-"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find(": Not a directory", said.find("; " + place)), std::string::npos) << said;
  EXPECT_TRUE(scratch.read("NOTE.MEM") == Memo("old text"));
}

TEST(FileSafety, ADeletedCurrentDirectoryGivesOneLineAndExitOne) {
  Scratch scratch;
  const fs::path gone = scratch.dir() / "gone";
  fs::create_directory(gone);
  PtyScreen::Options options = Program(scratch.dir());
  options.program = "/bin/sh";
  options.args = {
      "-c", "cd '" + gone.string() + "' && rmdir '" + gone.string() + "' && exec " + AERO_BINARY};
  PtyScreen screen(options);
  EXPECT_EQ(screen.wait_exit(), 1);
  EXPECT_NE(screen.screen_text().find("aeroscribble: the current directory cannot be used"),
            std::string::npos)
      << screen.screen_text();
}

}  // namespace
}  // namespace aero::e2e
