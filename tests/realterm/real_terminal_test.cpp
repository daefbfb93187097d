// The real program in real terminals: tmux (TERM set to each entry that users meet in it)
// and GNU screen inside a tmux pane. Each pane is read back with `tmux capture-pane`, text
// and colours, and compared cell for cell with the grid that the test rig's run of the same
// keys holds. Also: Alt keys, where the terminal's cursor stands, and the shell's prompt
// after " DOS " and after SIGTERM. Skipped, with the reason, where tmux or screen is missing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pc/cp437.h"
#include "rig/rig.h"

namespace aero::realterm {
namespace {

using rig::Char;
using rig::kEnter;
using rig::kEsc;
using rig::kTab;

// How long a pane may take to show what is waited for: tmux, screen and the program start
// on a machine whose every core is busy.
constexpr auto kWaitLimit = std::chrono::seconds(20);
constexpr int kPaneRows = 30;
constexpr int kPaneCols = 100;
// Where grid cell (1, 1) lands in the pane: the grid is centred.
constexpr int kTop = (kPaneRows - kScreenRows) / 2;
constexpr int kLeft = (kPaneCols - kScreenCols) / 2;

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Runs a shell command; its standard output.
std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buf;
  size_t n = 0;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  const int rc = pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

bool Have(const char* tool) {
  int status = 0;
  Shell(std::string("command -v ") + tool + " >/dev/null 2>&1", &status);
  return status == 0;
}

// One shown cell as the comparison sees it: the character and its colours, bright
// foregrounds as colours 8-15 whether the terminal was told "bright" or "bold".
struct Shown {
  char32_t ch = U' ';
  int fg = -1;
  int bg = -1;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const Shown&, const Shown&) = default;
};

std::string Describe(const Shown& s) {
  std::string glyph;
  pc::AppendUtf8(glyph, s.ch);
  std::ostringstream out;
  out << "'" << glyph << "' fg " << s.fg << " bg " << s.bg << (s.blink ? " blink" : "")
      << (s.reverse ? " reverse" : "");
  return out.str();
}

constexpr std::array<int, 16> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

Shown Expected(const Cell& cell) {
  Shown s;
  s.ch = cell.ch == 0 || cell.ch == 255 ? U' ' : pc::kCp437ToUnicode[cell.ch];
  s.fg = kPcToAnsi[cell.attr & 15];
  s.bg = kPcToAnsi[(cell.attr >> 4) & 7];
  s.blink = (cell.attr & 128) != 0;
  return s;
}

// capture-pane -p -e -N output: rows of cells, SGR sequences applied.
std::vector<std::vector<Shown>> ParseCapture(const std::string& text) {
  std::vector<std::vector<Shown>> rows(1);
  int fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false;
  size_t i = 0;
  auto decode = [&](size_t& at) -> char32_t {
    const auto b = static_cast<unsigned char>(text[at]);
    int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? b : b & (0x3F >> (length - 1));
    for (int k = 1; k < length && at + k < text.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    }
    at += static_cast<size_t>(length);
    return cp;
  };
  while (i < text.size()) {
    if (text[i] == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (text[i] == '\033' && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = i + 2;
      while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7E)) ++end;
      if (end < text.size() && text[end] == 'm') {
        std::vector<int> p;
        std::stringstream params(text.substr(i + 2, end - i - 2));
        std::string item;
        while (std::getline(params, item, ';')) p.push_back(item.empty() ? 0 : std::stoi(item));
        if (p.empty()) p.push_back(0);
        for (size_t k = 0; k < p.size(); ++k) {
          const int v = p[k];
          if (v == 0) {
            fg = bg = -1;
            bold = blink = reverse = false;
          } else if (v == 1) {
            bold = true;
          } else if (v == 5) {
            blink = true;
          } else if (v == 7) {
            reverse = true;
          } else if (v == 22) {
            bold = false;
          } else if (v == 25) {
            blink = false;
          } else if (v == 27) {
            reverse = false;
          } else if (v >= 30 && v <= 37) {
            fg = v - 30;
          } else if (v == 39) {
            fg = -1;
          } else if (v >= 40 && v <= 47) {
            bg = v - 40;
          } else if (v == 49) {
            bg = -1;
          } else if (v >= 90 && v <= 97) {
            fg = v - 90 + 8;
          } else if (v >= 100 && v <= 107) {
            bg = v - 100 + 8;
          } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
            (v == 38 ? fg : bg) = p[k + 2];
            k += 2;
          }
        }
      }
      i = end + 1;
      continue;
    }
    Shown s;
    s.ch = decode(i);
    s.fg = fg >= 0 && fg < 8 && bold ? fg + 8 : fg;
    s.bg = bg;
    s.blink = blink;
    s.reverse = reverse;
    rows.back().push_back(s);
  }
  return rows;
}

// What the program shows after keys: the rig's run of the whole program on the same files.
struct Expectation {
  Grid grid;
  CursorState cursor;
};

struct Files {
  std::vector<std::pair<std::string, std::string>> files;
  void write_into(const rig::TempDir& dir) const {
    for (const auto& [name, bytes] : files) dir.write(name, bytes);
  }
};

Files TestFiles() {
  Files f;
  std::string memo(1278, '\0');
  const std::string text = "Check the fuel before every flight.";
  memo.replace(0, text.size(), text);
  f.files.push_back({"NOTE.MEM", memo});
  return f;
}

Expectation Expect(const std::vector<rig::Step>& keys) {
  rig::Machine m;
  m.configure("", "REAL TERMINAL TEST", 15, 1);
  TestFiles().write_into(m.dir);
  m.terminal.add(keys);
  m.run();
  return {m.screen(), m.terminal.staged_cursor()};
}

struct Config {
  const char* name;
  const char* term;  // TERM for the program
  bool in_screen;    // inside GNU screen (itself in a tmux pane)
};

void PrintTo(const Config& c, std::ostream* os) { *os << c.name; }

int g_panes = 0;

class Pane {
 public:
  explicit Pane(const Config& config) : config_(config) {
    socket_ = (dir_.path() / "tmux.sock").string();
    // Without autodetach, screen ends when its terminal goes: nothing outlives the test.
    if (config.in_screen) {
      dir_.write("screenrc", "startup_message off\nautodetach off\nmaptimeout 0\nvbell off\n");
    }
    screen_name_ = "aero-" + std::to_string(getpid()) + "-" + std::to_string(++g_panes);
    m_ = std::make_unique<rig::TempDir>();
    TestFiles().write_into(*m_);
    std::ostringstream xrparm;
    xrparm << "\"\"\r\nX2\r\nX3\r\nX4\r\n\"REAL TERMINAL TEST\"\r\n15\r\n1\r\nX8\r\n";
    m_->write("XRPARM.OVL", xrparm.str());
  }
  ~Pane() {
    if (config_.in_screen) Shell("screen -S " + screen_name_ + " -X quit >/dev/null 2>&1");
    tmux("kill-server");
  }
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  std::string tmux(const std::string& args) {
    return Shell("tmux -u -f /dev/null -S " + Quote(socket_) + " " + args + " 2>/dev/null");
  }

  // Starts the program in the pane; when it ends the shell says "rc=N" where its prompt
  // would be, and records the terminal's modes before and after.
  void start() {
    const std::string work = m_->path().string();
    // The program's PID: that of a shell that execs it.
    const std::string program = "echo $$ > program.pid; exec " + Quote(AERO_BINARY);
    const std::string inner =
        "cd " + Quote(work) + " && stty -g > stty.before; TERM=" + std::string(config_.term) +
        " sh -c " + Quote(program) + "; echo rc=$?; stty -g > stty.after; sleep 600";
    std::string command = "sh -c " + Quote(inner);
    if (config_.in_screen) {
      command = "screen -U -S " + screen_name_ + " -T " + std::string(config_.term) + " -c " +
                Quote((dir_.path() / "screenrc").string()) + " " + command;
    }
    tmux("-2 new-session -d -x " + std::to_string(kPaneCols) + " -y " + std::to_string(kPaneRows) +
         " -s t -e LC_ALL=C.UTF-8 -e LANG=C.UTF-8 " + Quote("sleep 600"));
    tmux("set -g escape-time 0");
    tmux("set -g default-terminal tmux-256color");
    tmux("set -g status off");
    tmux("set -g remain-on-exit on");
    // "t:" names the session: a bare "t" is first taken as a window name, and the first
    // window is called "tmux" for a moment while its command starts ("index 0 in use").
    start_log_ =
        Shell("tmux -u -f /dev/null -S " + Quote(socket_) +
              " new-window -t t: -e LC_ALL=C.UTF-8 -e LANG=C.UTF-8 " + Quote(command) + " 2>&1");
    tmux("resize-window -t t: -x " + std::to_string(kPaneCols) + " -y " +
         std::to_string(kPaneRows));
  }

  void keys(const std::string& names) { tmux("send-keys -t t:1 " + names); }

  std::vector<std::vector<Shown>> capture() {
    return ParseCapture(tmux("capture-pane -t t:1 -p -e -N"));
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    std::stringstream s(tmux("capture-pane -t t:1 -p"));
    std::string line;
    while (std::getline(s, line)) out.push_back(line);
    return out;
  }
  // 1-based row and column of the pane's cursor.
  std::pair<int, int> cursor() {
    std::stringstream s(tmux("display -p -t t:1 '#{cursor_y} #{cursor_x}'"));
    int y = -1, x = -1;
    s >> y >> x;
    return {y + 1, x + 1};
  }
  // The program's process.
  std::string program_pid() {
    std::string pid = m_->read("program.pid");
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    return pid;
  }
  std::string read(const std::string& name) const { return m_->read(name); }
  // Writes text to a file for tmux load-buffer; its path.
  std::string write_buffer(const std::string& text) const {
    dir_.write("buffer", text);
    return (dir_.path() / "buffer").string();
  }
  bool exists(const std::string& name) const { return m_->exists(name); }

 private:
  Config config_;
  rig::TempDir dir_;
  std::unique_ptr<rig::TempDir> m_;
  std::string socket_;
  std::string screen_name_;

 public:
  std::string start_log_;  // what tmux said when the program's window was made
};

// The pane's cells over the grid's, skipping the cells in skip; the first differences.
std::string Differences(const std::vector<std::vector<Shown>>& pane, const Grid& grid,
                        const std::function<bool(int, int)>& skip) {
  std::ostringstream out;
  int count = 0;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      if (skip && skip(r, c)) continue;
      const Shown want = Expected(grid.at(r, c));
      const size_t pr = static_cast<size_t>(kTop + r - 1);
      const size_t pc = static_cast<size_t>(kLeft + c - 1);
      const Shown got = pr < pane.size() && pc < pane[pr].size() ? pane[pr][pc] : Shown{};
      if (got == want) continue;
      if (++count <= 8) {
        out << "(" << r << "," << c << "): want " << Describe(want) << ", got " << Describe(got)
            << "\n";
      }
    }
  }
  if (count > 8) out << "... " << count << " cells differ\n";
  return out.str();
}

// Waits until the pane shows the grid; what differs when it never does.
std::string WaitFor(Pane& pane, const Grid& grid,
                    const std::function<bool(int, int)>& skip = nullptr) {
  std::string diff;
  const auto until = std::chrono::steady_clock::now() + kWaitLimit;
  while (std::chrono::steady_clock::now() < until) {
    diff = Differences(pane.capture(), grid, skip);
    if (diff.empty()) return diff;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string text;
  for (const std::string& line : pane.lines()) text += line + "\n";
  // What tmux knows of the pane, for a pane that shows nothing.
  text += "panes: " +
          pane.tmux("list-panes -a -F '#{pane_dead} #{pane_dead_status} #{pane_current_command}'");
  text += "program pid: " + pane.program_pid() + "\n";
  text += "new-window: " + pane.start_log_ + "\n";
  return diff + text;
}

bool WaitForLine(Pane& pane, const std::string& text, int* row = nullptr, int* col = nullptr) {
  const auto until = std::chrono::steady_clock::now() + kWaitLimit;
  while (std::chrono::steady_clock::now() < until) {
    const std::vector<std::string> lines = pane.lines();
    for (size_t i = 0; i < lines.size(); ++i) {
      const size_t at = lines[i].find(text);
      if (at == std::string::npos) continue;
      if (row != nullptr) *row = static_cast<int>(i) + 1;
      if (col != nullptr) *col = static_cast<int>(at) + 1;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The pane position of a grid cell.
std::pair<int, int> OnPane(int row, int col) { return {kTop + row, kLeft + col}; }

std::pair<int, int> Focus(const CursorState& c) {
  return c.focus_row > 0 ? OnPane(c.focus_row, c.focus_col) : OnPane(c.row, c.col);
}

// The editor's clock runs on real time in the pane and on the rig's clock in the rig.
bool Clock(int row, int col) { return row == 3 && col >= 25 && col <= 45; }

class RealTerminal : public ::testing::TestWithParam<Config> {
 protected:
  void SetUp() override {
    if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed (Debian package tmux)";
    if (GetParam().in_screen && !Have("screen")) {
      GTEST_SKIP() << "GNU screen is not installed (Debian package screen)";
    }
  }
};

const std::vector<rig::Step> kToMemoPad = {kTab, kTab, kEnter};

std::vector<rig::Step> Then(std::vector<rig::Step> a, const std::vector<rig::Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_P(RealTerminal, ScreensAltKeysAndDos) {
  Pane pane(GetParam());
  pane.start();
  const Expectation home = Expect({});
  ASSERT_EQ(WaitFor(pane, home.grid), "") << "home screen";
  EXPECT_EQ(pane.cursor(), Focus(home.cursor)) << "the cursor on the highlighted item";

  // The keypad's Enter: in the keypad mode the program switches on, tmux sends ESC O M.
  pane.keys("Tab Tab KPEnter");
  const Expectation memo_pad = Expect(kToMemoPad);
  ASSERT_EQ(WaitFor(pane, memo_pad.grid), "") << "memo pad";
  EXPECT_EQ(pane.cursor(), Focus(memo_pad.cursor));

  // Alt+D on the memo pad's menu bar: no Delete list.
  pane.keys("M-d");
  const Expectation alt_on_menu = Expect(Then(kToMemoPad, {Key{0, 32}}));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(WaitFor(pane, alt_on_menu.grid), "") << "memo pad after Alt+D";

  pane.keys("s");
  pane.keys("Enter");
  const std::vector<rig::Step> to_editor = Then(kToMemoPad, {Key{0, 32}, Char('s'), kEnter});
  const Expectation editor = Expect(to_editor);
  ASSERT_EQ(WaitFor(pane, editor.grid, Clock), "") << "editor holding a memo";
  EXPECT_EQ(pane.cursor(), Focus(editor.cursor)) << "the cursor on the editor's cursor cell";

  // Alt+D and Alt+X in the editor: it stays open, the text unchanged.
  pane.keys("M-d M-x");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const Expectation alt_in_editor = Expect(Then(to_editor, {Key{0, 32}, Key{0, 45}}));
  ASSERT_EQ(WaitFor(pane, alt_in_editor.grid, Clock), "") << "editor after Alt+D, Alt+X";

  pane.keys("Escape");
  ASSERT_EQ(WaitFor(pane, Expect(Then(to_editor, {kEsc})).grid), "") << "back on the memo pad";
  pane.keys("q");
  ASSERT_EQ(WaitFor(pane, home.grid), "") << "home screen again";

  // " DOS ": the whole pane cleared, the prompt at its top left.
  pane.keys("d");
  int row = 0, col = 0;
  ASSERT_TRUE(WaitForLine(pane, "rc=0", &row, &col));
  EXPECT_EQ(std::make_pair(row, col), std::make_pair(1, 1));
  const std::vector<std::string> lines = pane.lines();
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].find_first_not_of(' '), std::string::npos) << "line " << i + 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(pane.read("stty.after"), pane.read("stty.before"));
  EXPECT_FALSE(pane.read("stty.before").empty());
}

TEST_P(RealTerminal, AfterSigtermThePromptIsBelowThePicture) {
  Pane pane(GetParam());
  pane.start();
  const Expectation home = Expect({});
  ASSERT_EQ(WaitFor(pane, home.grid), "") << "home screen";
  const std::string pid = pane.program_pid();
  ASSERT_FALSE(pid.empty());
  Shell("kill -TERM " + pid);
  int row = 0, col = 0;
  ASSERT_TRUE(WaitForLine(pane, "rc=0", &row, &col));
  // The picture stays whole; the prompt is on the line below it.
  EXPECT_EQ(std::make_pair(row, col), std::make_pair(kTop + kScreenRows + 1, 1));
  EXPECT_EQ(Differences(pane.capture(), home.grid, nullptr), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(pane.read("stty.after"), pane.read("stty.before"));
}

// tmux's bracketed paste (paste-buffer -p) of a text that as keys would act: the program
// switches the mode on, so the paste is ignored on the menus. The Linux console takes no
// bracketed paste, and there the program leaves it off: tmux then sends the text as keys.
TEST_P(RealTerminal, APasteOnTheMenusIsNoKeys) {
  Pane pane(GetParam());
  pane.start();
  const Expectation home = Expect({});
  ASSERT_EQ(WaitFor(pane, home.grid), "") << "home screen";
  const std::string buffer = pane.write_buffer("done\n");
  // On the home screen, "d" is " DOS ": the program ends. The Tab after the paste shows it
  // still runs.
  pane.tmux("load-buffer -b aero " + Quote(buffer));
  pane.tmux("paste-buffer -p -b aero -t t:1");
  if (std::string(GetParam().term) == "linux") {
    int row = 0, col = 0;
    ASSERT_TRUE(WaitForLine(pane, "rc=0", &row, &col)) << "the paste was not typed as keys";
    return;
  }
  pane.keys("Tab");
  ASSERT_EQ(WaitFor(pane, Expect({kTab}).grid), "") << "home screen after the paste";
  pane.keys("Tab Enter");
  ASSERT_EQ(WaitFor(pane, Expect(kToMemoPad).grid), "") << "memo pad";
  // On the memo pad, D and ENTER would delete the first memo.
  pane.tmux("load-buffer -b aero " + Quote(pane.write_buffer("Done\n")));
  pane.tmux("paste-buffer -p -b aero -t t:1");
  pane.keys("Tab");
  ASSERT_EQ(WaitFor(pane, Expect(Then(kToMemoPad, {kTab})).grid), "") << "memo pad after it";
  EXPECT_TRUE(pane.exists("NOTE.MEM"));
}

// tmux sends xterm's sequences for the function keys and the Ctrl+arrows whatever TERM says:
// in the editor they type nothing and never close it.
TEST_P(RealTerminal, FunctionKeysAndCtrlArrowsTypeNothingIntoAMemo) {
  Pane pane(GetParam());
  pane.start();
  ASSERT_EQ(WaitFor(pane, Expect({}).grid), "") << "home screen";
  pane.keys("Tab Tab Enter");
  ASSERT_EQ(WaitFor(pane, Expect(kToMemoPad).grid), "") << "memo pad";
  pane.keys("s");
  pane.keys("Enter");
  const std::vector<rig::Step> to_editor = Then(kToMemoPad, {Char('s'), kEnter});
  ASSERT_EQ(WaitFor(pane, Expect(to_editor).grid, Clock), "") << "editor";
  pane.keys("F1 F2 F3 F4 C-Left C-Right C-Up C-Down S-Up S-Left M-Up F12");
  pane.keys("x");
  const std::vector<rig::Step> typed = Then(to_editor, {Char('x')});
  ASSERT_EQ(WaitFor(pane, Expect(typed).grid, Clock), "") << "the editor, an x typed";
  pane.keys("Escape");
  ASSERT_EQ(WaitFor(pane, Expect(Then(typed, {kEsc})).grid), "") << "back on the memo pad";
  std::string memo(1278, '\0');
  const std::string text = "xheck the fuel before every flight.";
  memo.replace(0, text.size(), text);
  EXPECT_EQ(pane.read("NOTE.MEM"), memo);
}

INSTANTIATE_TEST_SUITE_P(Terminals, RealTerminal,
                         ::testing::Values(Config{"tmux_xterm_256color", "xterm-256color", false},
                                           Config{"tmux_xterm", "xterm", false},
                                           Config{"tmux_screen_256color", "screen-256color", false},
                                           Config{"tmux_screen", "screen", false},
                                           Config{"tmux_tmux_256color", "tmux-256color", false},
                                           Config{"tmux_linux", "linux", false},
                                           Config{"screen_xterm_256color", "xterm-256color", true},
                                           Config{"screen_screen", "screen", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace aero::realterm
