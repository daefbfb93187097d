// The test rig: the whole program against twins of the host. Scripted keys (a queue
// that ends the run once empty), a fake clock that advances when waited on, a recorded
// speaker and printer, a launcher that records hand-overs, and a temporary directory as
// the current directory. On Windows the machine stands on the Windows file system, with every
// drive in that directory, and the POSIX fault calls are not there.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "rig/faulty_file_system.h"
#include "seams/clock.h"
#include "seams/environment.h"
#include "seams/launcher.h"
#include "seams/printer.h"
#include "seams/terminal.h"
#include "services/console.h"
#include "services/files.h"
#include "services/keyboard.h"
#include "services/printer.h"
#include "services/speaker.h"

// The host file system the machine stands on: the one of the system the tests run on.
#ifdef _WIN32
#include "host/win/win_file_system.h"
namespace aero::rig {
using HostFileSystem = host::WinFileSystem;
// The attribute bits a file this host wrote carries in a listing: the archive bit, where the
// host keeps one.
inline constexpr int kWrittenAttribute = 32;
}  // namespace aero::rig
#else
#include "host/posix_file_system.h"
#include "rig/faulty_system_calls.h"
// The POSIX adapters are there, with the file system's fault calls (Machine::calls,
// Machine::state_calls) and its history, and the host printers: the tests of them are
// compiled only where this is defined.
#define AERO_POSIX_HOST 1
namespace aero::rig {
using HostFileSystem = host::PosixFileSystem;
inline constexpr int kWrittenAttribute = 0;
}  // namespace aero::rig
#endif

namespace aero::rig {

// The 80 characters of a row (1-25) of the grid.
std::string RowText(const Grid& grid, int row);

// Thrown when the program asks for a key after the script ran out.
struct ScriptEnded {};
// Thrown by the launcher twin instead of starting a program.
struct HandedOver {
  std::string name;
};

// Named keys as the PC keyboard gives them.
inline constexpr Key kEnter{13, 28}, kEsc{27, 1}, kTab{9, 15}, kBackspace{8, 14}, kSpace{32, 57},
    kUp{0, 72}, kDown{0, 80}, kLeft{0, 75}, kRight{0, 77}, kHome{0, 71}, kEnd{0, 79}, kPgUp{0, 73},
    kPgDn{0, 81}, kIns{0, 82}, kDel{0, 83}, kCtrlHome{0, 119}, kCtrlEnd{0, 117};
Key F(int n);                  // F1-F10
Key Ctrl(char letter);         // Ctrl+A .. Ctrl+Z with the letter's scan code
Key Char(char ch);             // a printable key with its US-layout scan code
std::string KeyName(Key key);  // "Ctrl+Q", "(0,72) Up", "'a'" for failure messages

// One step of a key script: a key, a paste, a stretch of idle time, or something the test
// does to the world at that point of the script (a file removed while it is being edited).
struct Step {
  Key key{};
  std::vector<Key> paste;        // not empty: a paste, as the terminal gives it
  int idle_ms = 0;               // > 0: no key for this long
  std::function<void()> action;  // set: run when the program reaches this step; no key
  Step(Key k) : key(k) {}        // NOLINT: keys convert implicitly in scripts
  // A paste of text (UTF-8), decoded as a bracketed paste from a terminal is.
  static Step Paste(std::string_view text);
  static Step Idle(int ms) {
    Step s{Key{}};
    s.idle_ms = ms;
    return s;
  }
  static Step Do(std::function<void()> what) {
    Step s{Key{}};
    s.action = std::move(what);
    return s;
  }
};

class FakeClock final : public Clock {
 public:
  int64_t monotonic_us() override { return now_us_; }
  TimeOfDay local_time() override;
  void advance_ms(int64_t ms) { now_us_ += ms * 1000; }
  void advance_us(int64_t us) { now_us_ += us; }
  // Sets the time of day as of now; it runs on with the monotonic clock.
  void set_time(int hour, int minute, int second);

 private:
  int64_t now_us_ = 1'000'000'000;
  int64_t day_origin_us_ = now_us_ - int64_t{9} * 3600 * 1'000'000;  // 09:00:00 at start
};

class FakeTerminal final : public Terminal {
 public:
  explicit FakeTerminal(FakeClock& clock) : clock_(clock) {}
  void stage(const Grid& grid, const CursorState& cursor) override;
  std::optional<Input> read_input(int timeout_ms) override;
  // Each pause keeps the screen it was made over, for tests of timed messages.
  void pause(int ms) override {
    clock_.advance_ms(ms);
    paused_screens.push_back(staged_);
  }
  void bell() override {}

  void add(std::initializer_list<Step> steps) { script_.insert(script_.end(), steps); }
  void add(const std::vector<Step>& steps) {
    script_.insert(script_.end(), steps.begin(), steps.end());
  }
  void type(std::string_view text);
  size_t keys_left() const { return script_.size(); }
  int stages() const { return stages_; }
  const Grid& staged() const { return staged_; }
  const CursorState& staged_cursor() const { return cursor_; }
  std::vector<Grid> paused_screens;

 private:
  FakeClock& clock_;
  std::deque<Step> script_;
  Grid staged_;
  CursorState cursor_;
  int stages_ = 0;
};

// A terminal that hangs up (as a closed terminal window does) once the script of the
// terminal it wraps has run out.
class HangingUpTerminal final : public Terminal {
 public:
  explicit HangingUpTerminal(FakeTerminal& inner) : inner_(inner) {}
  void stage(const Grid& grid, const CursorState& cursor) override { inner_.stage(grid, cursor); }
  std::optional<Input> read_input(int timeout_ms) override {
    if (inner_.keys_left() == 0) throw HangUp{};
    return inner_.read_input(timeout_ms);
  }
  void pause(int ms) override { inner_.pause(ms); }
  void bell() override { inner_.bell(); }

 private:
  FakeTerminal& inner_;
};

struct Tone {
  int hz = 0;  // 0 for a beep
  double ticks = 0;
  friend bool operator==(const Tone&, const Tone&) = default;
};
inline constexpr Tone kBeep{0, 0};
std::string ToneText(const std::vector<Tone>& tones);  // "beep, 50Hz/2" for messages

// Records every beep and tone, with the screen as it was staged when it sounded.
class RecordingSpeaker final : public Speaker {
 public:
  RecordingSpeaker(FakeClock& clock, FakeTerminal& terminal) : clock_(clock), terminal_(terminal) {}
  void beep() override {
    log.push_back(kBeep);
    screens.push_back(terminal_.staged());
  }
  void sound(int hz, double ticks) override {
    log.push_back({hz, ticks});
    screens.push_back(terminal_.staged());
    clock_.advance_ms(TicksToMs(ticks));
  }
  std::vector<Tone> log;
  std::vector<Grid> screens;

 private:
  FakeClock& clock_;
  FakeTerminal& terminal_;
};

class RecordingPrinter final : public Printer {
 public:
  bool ready(int port) override {
    asked.push_back(port);
    return is_ready && port == 1;
  }
  void print(std::string_view bytes, std::string_view title) override {
    if (fail_code) Raise(*fail_code);
    jobs.emplace_back(bytes);
    titles.emplace_back(title);
  }
  bool is_ready = true;
  std::optional<ErrorCode> fail_code;  // the job fails with it (device fault, out of paper)
  std::vector<int> asked;
  std::vector<std::string> jobs;
  std::vector<std::string> titles;  // the name of each job
};

class FakeLauncher final : public Launcher {
 public:
  int exec_in_place(const std::string& name, const std::string& data_path) override {
    calls.push_back(name);
    data_paths.push_back(data_path);
    if (result == 0) throw HandedOver{name};
    return result;
  }
  int result = 2;  // 2 missing, 5 not executable, 0 started
  std::vector<std::string> calls;
  std::vector<std::string> data_paths;
};

// A fresh temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  void write(std::string_view name, std::string_view bytes) const;
  std::string read(std::string_view name) const;
  bool exists(std::string_view name) const;
  // Names of the entries, sorted.
  std::vector<std::string> list() const;

 private:
  std::filesystem::path path_;
};

// How a run ended.
struct RunResult {
  enum class End { ScriptEnded, Exit, HandedOver } end = End::ScriptEnded;
  int status = 0;
  std::string handed_to;
};

// The whole program on twins.
class Machine {
 public:
  Machine();
  // Writes XRPARM.OVL with the eight items given as lines.
  void configure(std::string_view data_path = "", std::string_view banner = "TEST BANNER",
                 int fore = 15, int back = 1);
  // Runs the program from its start until the script ends or the program leaves.
  RunResult run();

  const Grid& screen() const { return console.grid(); }
  std::string row(int r) const { return RowText(screen(), r); }
  uint8_t attr(int r, int c) const { return screen().at(r, c).attr; }

  TempDir dir;
  // The recovery directory's parent, as XDG_STATE_HOME.
  TempDir state_home;
  // The history's fallback's parent, as TMPDIR.
  TempDir tmp_home;
  FakeClock clock;
  FakeTerminal terminal{clock};
  RecordingSpeaker speaker{clock, terminal};
  RecordingPrinter printer;
  FakeLauncher launcher;
#ifndef _WIN32
  // What the host file system's loads and saves go through: the real calls until armed.
  FaultySystemCalls calls;
  // What the history's writes go through, and its clock.
  FaultySystemCalls state_calls;
#endif
  HostFileSystem fs;
  // What the program's file services go through: fs itself until a switch is set.
  FaultyFileSystem faults{fs};
  Console console{terminal, speaker};
  Keyboard keyboard{console, terminal, clock};
  Files files{faults};
  PrinterService printer_service{printer};
  App app{console, keyboard, files, printer_service, launcher, {}};
};

// Centres text as the screens do, for expected rows: the row's 80 characters with the
// text at column (80 - length) / 2 over blanks.
std::string Centered(std::string_view text);

// Settings looked up in vars as they are at each lookup, for an adapter that takes an
// environment; vars must outlive it.
Environment EnvironmentOf(const std::map<std::string, std::string>& vars);
// n letters from first on, round the alphabet, for texts of a given length.
std::string Letters(size_t n, char first = 'a');
// The bytes of s, for the calls that take a byte span.
std::span<const uint8_t> Bytes(const std::string& s);
// A memo image: text at its start, NUL to its 1278 bytes.
std::string MemoImage(std::string_view text);

}  // namespace aero::rig
