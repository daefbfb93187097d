// The real program's history: an edit saved with ESC, a Delete, and a kill while typing, each
// listed with --history and put back with --restore byte for byte, the tail included; and a
// restore onto a memo open in an editor, refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_screen.h"
#include "e2e/run_without_terminal.h"
#include "e2e/scratch.h"
#include "e2e/screen_checks.h"
#include "host/posix_file_system.h"

namespace aero::e2e {
namespace {

namespace fs = std::filesystem;

// The scratch directory's own state directory, beside it, removed with the test.
// The scratch directory's own state directory, and its temporary directory, beside it.
struct State {
  explicit State(const Scratch& scratch) : dir(scratch.state_dir()), tmp(dir.string() + ".tmp") {}
  ~State() {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::remove_all(tmp, ec);
  }
  fs::path dir, tmp;
};

PtyScreen::Options Program(const Scratch& scratch, const State& state) {
  PtyScreen::Options options;
  options.program = AERO_BINARY;
  options.cwd = scratch.dir();
  options.env = {{"TERM", "xterm-256color"},
                 {"LC_ALL", "C.UTF-8"},
                 {"XDG_STATE_HOME", state.dir.string()},
                 {"TMPDIR", state.tmp.string()},
                 {"AEROSCRIBBLE_MAIN_PROGRAM", ""}};
  return options;
}

// Runs the program without a terminal in the scratch directory, with its state directory.
Outcome Cli(const std::vector<std::string>& args, const Scratch& scratch, const State& state) {
  const fs::path out = state.dir.parent_path() / (state.dir.filename().string() + ".out");
  const fs::path err = state.dir.parent_path() / (state.dir.filename().string() + ".err");
  Invocation how;
  how.args = args;
  how.cwd = scratch.dir();
  how.stdout_path = out.string();
  how.stderr_path = err.string();
  how.set = {"XDG_STATE_HOME=" + state.dir.string(), "TMPDIR=" + state.tmp.string(),
             "LC_ALL=C.UTF-8", "TZ=UTC"};
  how.unset = {"AEROSCRIBBLE_HISTORY"};
  Outcome outcome;
  outcome.status = RunBinary(how);
  auto slurp = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  outcome.out = slurp(out);
  outcome.err = slurp(err);
  fs::remove(out);
  fs::remove(err);
  return outcome;
}

// From the start of the program to the memo pad.
void OpenMemoPad(PtyScreen& screen) {
  ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP"));
  screen.send(std::string(kTab) + kTab + kEnter);
  ASSERT_TRUE(Shows(screen, 5, "MEMO PAD"));
}

void OpenMemo(PtyScreen& screen) {
  ASSERT_NO_FATAL_FAILURE(OpenMemoPad(screen));
  screen.send("s");
  ASSERT_TRUE(Shows(screen, 4, "NOTE    .MEM"));
  screen.send(kEnter);
  ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE NOTES EDITOR"));
}

// From the memo pad out through DOS.
void Leave(PtyScreen& screen) {
  ASSERT_TRUE(Shows(screen, 5, "MEMO PAD"));
  screen.send(kEsc);
  ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP"));
  screen.send("d");
  EXPECT_EQ(screen.wait_exit(), 0);
}

// The unsaved record an editor of this host writes for NOTE.MEM, once it holds text.
std::optional<fs::path> OpenRecord(const fs::path& where, const std::string& text) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(where, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->path().filename().string().starts_with("unsaved@")) continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.find(text) != std::string::npos) return it->path();
  }
  return std::nullopt;
}

TEST(History, AnEditSavedWithEscIsListedAndRestoredByteForByte) {
  Scratch scratch;
  State state(scratch);
  scratch.configure();
  const std::string tail(3000, 't');
  scratch.write("NOTE.MEM", Memo("old text", tail));
  {
    PtyScreen screen(Program(scratch, state));
    ASSERT_NO_FATAL_FAILURE(OpenMemo(screen));
    screen.send("NEW");
    ASSERT_TRUE(Shows(screen, 5, "NEW text"));
    screen.send(kEsc);
    ASSERT_NO_FATAL_FAILURE(Leave(screen));
  }
  ASSERT_TRUE(scratch.read("NOTE.MEM") == Memo("NEW text", tail));
  Outcome listed = Cli({"--history", "note.mem"}, scratch, state);
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("NOTE.MEM       1  "), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("  saved     4278  old text\n"), std::string::npos) << listed.out;
  // The directory's listing holds it too, and the memo's bare name, as the memo pad takes it,
  // names it as well.
  EXPECT_EQ(Cli({"--history"}, scratch, state).out, listed.out);
  EXPECT_EQ(Cli({"--history", "note"}, scratch, state).out, listed.out);
  // Its stamp, the date and time after the number, names it after later changes too.
  const size_t at = listed.out.find("NOTE.MEM       1  ") + 18;
  const std::string stamp = listed.out.substr(at, 19);
  ASSERT_EQ(stamp[10], ' ') << listed.out;

  const Outcome restored = Cli({"--restore", "NOTE.MEM"}, scratch, state);
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_TRUE(restored.out.starts_with("Restored NOTE.MEM from entry 1 (saved, ")) << restored.out;
  EXPECT_TRUE(scratch.read("NOTE.MEM") == Memo("old text", tail));
  // What the restore replaced is the newest entry now.
  listed = Cli({"--history", "NOTE.MEM"}, scratch, state);
  EXPECT_NE(listed.out.find("  1  "), std::string::npos);
  EXPECT_NE(listed.out.find("  saved     4278  NEW text\n"), std::string::npos) << listed.out;
  const Outcome text = Cli({"--text", "NOTE.MEM", "--entry", "2"}, scratch, state);
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(text.out.starts_with("old text\n")) << text.out;
  for (std::string named : {stamp, stamp.substr(0, 10) + "T" + stamp.substr(11)}) {
    const Outcome by_stamp = Cli({"--text", "NOTE.MEM", "--entry", named}, scratch, state);
    EXPECT_EQ(by_stamp.out, text.out) << named << ": " << by_stamp.err;
  }
  // Nothing but the memo and the configuration is in the data directory.
  EXPECT_EQ(scratch.names(), (std::vector<std::string>{"NOTE.MEM", "XRPARM.OVL"}));
}

TEST(History, ADeletedMemoIsRestored) {
  Scratch scratch;
  State state(scratch);
  scratch.configure();
  const std::string memo = Memo("keep me", "TAIL");
  scratch.write("NOTE.MEM", memo);
  {
    PtyScreen screen(Program(scratch, state));
    ASSERT_NO_FATAL_FAILURE(OpenMemoPad(screen));
    screen.send("d");
    ASSERT_TRUE(Shows(screen, 4, "NOTE    .MEM"));
    screen.send(kEnter);
    ASSERT_NO_FATAL_FAILURE(Leave(screen));
  }
  ASSERT_FALSE(scratch.exists("NOTE.MEM"));
  const Outcome listed = Cli({"--history"}, scratch, state);
  EXPECT_NE(listed.out.find("  deleted   1282  keep me\n"), std::string::npos) << listed.out;
  const Outcome restored = Cli({"--restore", "NOTE.MEM"}, scratch, state);
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_TRUE(scratch.read("NOTE.MEM") == memo);
}

// Typed text survives a kill -9, also of a stopped program, and also where the state
// directory cannot be used (a file stands in its way) and the text goes to the temporary
// directory: the record appears within a couple of seconds of the first key (waited for with a
// bound), the next run names it on standard error with the command that brings it back, and
// that command does.
TEST(History, TextTypedBeforeAKillIsRestored) {
  struct Row {
    const char* what;
    bool stopped;
    bool unusable;
  };
  for (const Row row : {Row{"killed", false, false}, Row{"stopped, then killed", true, false},
                        Row{"killed, the state directory unusable", false, true}}) {
    SCOPED_TRACE(row.what);
    const bool stopped = row.stopped;
    Scratch scratch;
    State state(scratch);
    scratch.configure();
    scratch.write("NOTE.MEM", Memo("old text", "TAIL"));
    if (row.unusable) std::ofstream(state.dir) << "a file, not a directory";
    const fs::path records = row.unusable ? state.tmp : state.dir;
    {
      PtyScreen screen(Program(scratch, state));
      ASSERT_NO_FATAL_FAILURE(OpenMemo(screen));
      screen.send("NEW");
      ASSERT_TRUE(Shows(screen, 5, "NEW text"));
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!OpenRecord(records, "NEW text") && std::chrono::steady_clock::now() < deadline) {
        screen.wait_quiet(50, 200);
      }
      ASSERT_TRUE(OpenRecord(records, "NEW text")) << "no record of the typed text";
      if (stopped) screen.signal(SIGSTOP);
      screen.signal(SIGKILL);
      EXPECT_EQ(screen.wait_exit(), 128 + SIGKILL);
    }
    EXPECT_TRUE(scratch.read("NOTE.MEM") == Memo("old text", "TAIL"));
    std::string named;
    {
      PtyScreen screen(Program(scratch, state));
      ASSERT_NO_FATAL_FAILURE(OpenMemoPad(screen));
      ASSERT_NO_FATAL_FAILURE(Leave(screen));
      // The line wraps at the terminal's edge: the rows joined read it whole.
      named = screen.screen_text();
      std::erase(named, '\n');
    }
    const std::string file = (fs::canonical(scratch.dir()) / "NOTE.MEM").string();
    const std::string line =
        "aeroscribble: unsaved text of " + file + " is kept; aeroscribble --restore " + file;
    ASSERT_NE(named.find(line), std::string::npos) << named;
    const std::string stamp = named.substr(named.find(line) + line.size() + 1, 19);
    const Outcome restored = Cli({"--restore", "NOTE.MEM", stamp}, scratch, state);
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_TRUE(restored.out.find("(unsaved, ") != std::string::npos) << restored.out;
    EXPECT_TRUE(scratch.read("NOTE.MEM") == Memo("NEW text", "TAIL"));
  }
}

TEST(History, ARestoreOntoAMemoOpenInAnEditorIsRefused) {
  Scratch scratch;
  State state(scratch);
  scratch.configure();
  scratch.write("NOTE.MEM", Memo("first"));
  {
    PtyScreen screen(Program(scratch, state));
    ASSERT_NO_FATAL_FAILURE(OpenMemo(screen));
    screen.send("X");
    screen.send(kEsc);
    ASSERT_NO_FATAL_FAILURE(Leave(screen));
  }
  PtyScreen screen(Program(scratch, state));
  ASSERT_NO_FATAL_FAILURE(OpenMemo(screen));
  const Outcome refused = Cli({"--restore", "NOTE.MEM", "1"}, scratch, state);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "aeroscribble: NOTE.MEM is open in an editor; nothing was restored\n");
  EXPECT_TRUE(scratch.read("NOTE.MEM") == Memo("Xirst"));
  screen.send(kEsc);
  ASSERT_NO_FATAL_FAILURE(Leave(screen));
}

// A restore while another restore holds the memo (its mark in the state directory held, as
// a restore in progress holds it) is refused, and says so rather than blame an editor.
TEST(History, ARestoreWhileAnotherRestoreHoldsTheMemoSaysSo) {
  Scratch scratch;
  State state(scratch);
  scratch.configure();
  scratch.write("NOTE.MEM", Memo("first"));
  scratch.write("in.txt", "second\n");
  ASSERT_EQ(Cli({"--import", "in.txt", "NOTE"}, scratch, state).status, 0);
  const std::string now = scratch.read("NOTE.MEM");
  host::PosixFileSystem other(scratch.dir(), [&](const std::string& name) {
    return name == "XDG_STATE_HOME" ? std::optional<std::string>(state.dir.string()) : std::nullopt;
  });
  const std::filesystem::path mark = other.restore_mark("NOTE.MEM");
  ASSERT_FALSE(mark.empty());
  const int held = ::open(mark.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const Outcome refused = Cli({"--restore", "note", "1"}, scratch, state);
  ::close(held);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "aeroscribble: NOTE.MEM is being restored by another aeroscribble; nothing was "
            "restored\n");
  EXPECT_TRUE(scratch.read("NOTE.MEM") == now);
}

}  // namespace
}  // namespace aero::e2e
