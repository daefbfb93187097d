/*
 * Builds key scripts and plays them to the program, turning keys and tones into text for failure
 * messages along the way. A test queues steps in the terminal, and Machine::run starts the
 * program, whose key requests land in read_input. That call works through the queue, moving the
 * shared clock on by the idle time it uses up and running actions in between. An empty queue
 * throws ScriptEnded, which run turns into a result, so the screen and files can be examined
 * afterwards.
 */
#include "rig/rig.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "host/input_decoder.h"
#include "shell/startup.h"

namespace aero::rig {

namespace {

// US-layout scan codes of the printable keys 32-126.
constexpr uint8_t kPrintableScan[95] = {
    57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51, 12, 52,
    53,  // space ! " # $ % & ' ( ) * + , - . /
    11, 2,  3,  4,  5,  6,  7,  8,  9,  10, 39, 39, 51, 13, 52,
    53,  // 0-9 : ; < = > ?
    3,  30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49,
    24,  // @ A-O
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 7,
    12,  // P-Z [ \ ] ^ _
    41, 30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49,
    24,                                                          // ` a-o
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 41,  // p-z { | } ~
};

}  // namespace

Key F(int n) { return {0, static_cast<uint8_t>(58 + n)}; }

// Both cases of a letter share a scan code: 'A' (65) reads entry 33 and 'a' (97) entry 65, and
// both hold 30. Characters outside 32-126 keep their code and get scan code 0.
Key Char(char ch) {
  auto c = static_cast<uint8_t>(ch);
  if (c >= 32 && c <= 126) return {c, kPrintableScan[c - 32]};
  return {c, 0};
}

Key Ctrl(char letter) {
  // Setting bit 0x20 makes the letter lower case for the lookup, so Ctrl('Q') and Ctrl('q') both
  // give code 17 with scan code 16.
  Key k = Char(static_cast<char>(letter | 0x20));
  return {static_cast<uint8_t>(letter & 31), k.scan};
}

std::string KeyName(Key key) {
  if (key.ch >= 32 && key.ch <= 126) return std::string("'") + static_cast<char>(key.ch) + "'";
  // Only the character code is looked at here, so Enter (13) is named Ctrl+M and Tab (9) Ctrl+I.
  if (key.ch >= 1 && key.ch <= 26)
    return std::string("Ctrl+") + static_cast<char>('A' + key.ch - 1);
  std::ostringstream s;
  s << "(" << int{key.ch} << "," << int{key.scan} << ")";
  return s.str();
}

std::string ToneText(const std::vector<Tone>& tones) {
  std::ostringstream s;
  for (size_t i = 0; i < tones.size(); ++i) {
    if (i) s << ", ";
    if (tones[i].hz == 0)
      s << "beep";
    else
      s << tones[i].hz << "Hz/" << tones[i].ticks;
  }
  return s.str();
}

TimeOfDay FakeClock::local_time() {
  constexpr int64_t kDayUs = int64_t{86400} * 1'000'000;
  int64_t us = (now_us_ - day_origin_us_) % kDayUs;
  // The remainder takes the sign of the dividend, so an origin later than now needs a day added.
  if (us < 0) us += kDayUs;
  const int64_t secs = us / 1'000'000;
  return {static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
          static_cast<int>(secs % 60), static_cast<int>(us % 1'000'000)};
}

void FakeClock::set_time(int hour, int minute, int second) {
  // Only the origin of the day moves; the monotonic time does not jump, so waits in progress are
  // unaffected.
  day_origin_us_ = now_us_ - (int64_t{hour} * 3600 + minute * 60 + second) * 1'000'000;
}

void FakeTerminal::stage(const Grid& grid, const CursorState& cursor) {
  staged_ = grid;
  cursor_ = cursor;
  ++stages_;
}

Step Step::Paste(std::string_view text) {
  Step s{Key{}};
  s.paste = host::PasteKeys(text);
  return s;
}

// Actions and finished idle steps are consumed inside the loop; it ends with a key or paste, a
// timeout, or ScriptEnded. A negative timeout never runs out, so idle steps are then used up
// whole.
std::optional<Input> FakeTerminal::read_input(int timeout_ms) {
  int waited = 0;
  while (!script_.empty()) {
    Step& step = script_.front();
    if (step.action) {
      // Taken off first: the action may add to the script.
      std::function<void()> action = std::move(step.action);
      script_.pop_front();
      action();
      continue;
    }
    if (step.idle_ms == 0) {
      Input input{step.key, std::move(step.paste)};
      script_.pop_front();
      return input;
    }
    // With Idle(500) and a timeout of 200, the clock moves 200 ms, 300 ms stay in the step for the
    // next call, and no key is returned. An idle step exactly as long as the remaining wait is
    // used up instead, and the step after it is still looked at.
    if (timeout_ms >= 0 && step.idle_ms > timeout_ms - waited) {
      // The idle stretch outlasts this wait: it ends with no key.
      step.idle_ms -= timeout_ms - waited;
      // Earlier idle steps in this call have already moved the clock by waited, so only the rest
      // is added.
      clock_.advance_ms(timeout_ms - waited);
      return std::nullopt;
    }
    waited += step.idle_ms;
    clock_.advance_ms(step.idle_ms);
    script_.pop_front();
  }
  throw ScriptEnded{};
}

void FakeTerminal::type(std::string_view text) {
  // One key per byte: unlike Step::Paste, this does not decode UTF-8.
  for (char ch : text) script_.push_back(Char(ch));
}

TempDir::TempDir() {
  // The generator is shared by the whole process and seeded once, so each directory takes the next
  // number from it.
  static std::mt19937_64 rng{std::random_device{}()};
  path_ = std::filesystem::temp_directory_path() /
          ("aero-test-" + std::to_string(rng() % 1'000'000'000'000ULL));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files and directories left by a test must not stop the clean-up.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
  // Binary mode keeps line ends and NUL bytes exactly as given; text mode on Windows would alter
  // them.
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::read(std::string_view name) const {
  // A missing file reads as an empty string, so use exists() to tell it from an empty one.
  std::ifstream in(path_ / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempDir::exists(std::string_view name) const { return std::filesystem::exists(path_ / name); }

std::vector<std::string> TempDir::list() const {
  std::vector<std::string> names;
  for (auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order; sorting lets tests compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

#ifdef _WIN32
// Every drive is the test's directory, as on POSIX a drive without a setting is the current
// directory; the copies of texts that could not be saved go under state_home.
Machine::Machine()
    : fs(dir.path(), [this](const std::string& key) -> std::optional<std::string> {
        if (key.starts_with("AEROSCRIBBLE_DRIVE_")) return dir.path().string();
        if (key == "LOCALAPPDATA") return state_home.path().string();
        return std::nullopt;
      }) {}
#else
// The lambda holds this and reads the directories at each lookup. They and both call objects must
// stay declared before fs, so that they exist when it is built.
Machine::Machine()
    : fs(
          dir.path(),
          [this](const std::string& key) -> std::optional<std::string> {
            if (key == "XDG_STATE_HOME") return state_home.path().string();
            if (key == "TMPDIR") return tmp_home.path().string();
            return std::nullopt;
          },
          &calls, &state_calls) {}
#endif

void Machine::configure(std::string_view data_path, std::string_view banner, int fore, int back) {
  std::ostringstream s;
  s << '"' << data_path << "\"\r\nX2\r\nX3\r\nX4\r\n\"" << banner << "\"\r\n"
    << fore << "\r\n"
    << back << "\r\nX8\r\n";
  dir.write("XRPARM.OVL", s.str());
}

// The status is set only when RunProgram returns; a run ended by either exception leaves it 0.
// Other exceptions pass through to the test.
RunResult Machine::run() {
  RunResult result;
  try {
    result.status = RunProgram(app);
    result.end = RunResult::End::Exit;
  } catch (const ScriptEnded&) {
    result.end = RunResult::End::ScriptEnded;
  } catch (const HandedOver& h) {
    result.end = RunResult::End::HandedOver;
    result.handed_to = h.name;
  }
  return result;
}

std::string RowText(const Grid& grid, int row) { return grid.text(row, 1, kScreenCols); }

Environment EnvironmentOf(const std::map<std::string, std::string>& vars) {
  return [&vars](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

std::string Letters(size_t n, char first) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(first + i % 26));
  return s;
}

std::span<const uint8_t> Bytes(const std::string& s) {
  // This is a view, not a copy: s must outlive the span and stay unmodified while it is used.
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string MemoImage(std::string_view text) {
  std::string bytes(1278, '\0');
  // Overwriting as many bytes as the text has keeps the size at 1278, provided the text is no
  // longer than that.
  bytes.replace(0, text.size(), text);
  return bytes;
}

std::string Centered(std::string_view text) {
  std::string row(kScreenCols, ' ');
  // Columns count from 1: a text of 12 characters starts at column 34, index 33. A text of 79 or
  // more would give 0 or less, so it starts at column 1. The length is cast to int because an
  // unsigned subtraction would wrap for texts over 80.
  int col = std::max(1, (kScreenCols - static_cast<int>(text.size())) / 2);
  row.replace(col - 1, std::min(text.size(), row.size() - (col - 1)), text.substr(0, 80));
  return row;
}

}  // namespace aero::rig
