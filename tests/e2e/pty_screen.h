// A program running in a pseudo-terminal, read back through libvterm: the end-to-end tests'
// stand-in for the user's terminal. Every wait is bounded; the child is killed on the way out.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace aero::e2e {

// One cell of the emulated terminal. Colours are palette indexes as the program set them
// (0-255), -1 for the terminal's default colour.
struct ScreenCell {
  uint32_t codepoint = U' ';  // erased and never written cells read as blanks
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

class PtyScreen {
 public:
  struct Options {
    std::string program;
    std::vector<std::string> args;  // after argv[0], which is the program path
    // Set in the child's environment on top of the parent's (LINES, COLUMNS and ESCDELAY
    // are removed first so the parent's shell does not leak into the test).
    std::vector<std::pair<std::string, std::string>> env;
    std::filesystem::path cwd;  // empty: the parent's
    int rows = 25;
    int cols = 80;
    // Let libvterm show bold text in the bright colours, as the Linux console does.
    bool bold_highbright = false;
  };

  // Starts the program. Throws std::runtime_error when the pty cannot be made.
  explicit PtyScreen(Options options);
  // Kills the child (by its PID) if it still runs.
  ~PtyScreen();
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  // Writes raw bytes to the terminal's keyboard side.
  void send(std::string_view bytes);
  // Lets libvterm encode a key as the terminal would (honours the program's keypad mode).
  void send_key(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
  void send_char(uint32_t unichar, VTermModifier mod = VTERM_MOD_NONE);

  // Pumps the program's output until pred() holds or timeout_ms passed; returns pred().
  bool wait_for(const std::function<bool()>& pred, int timeout_ms = 5000);
  // Waits until row (1-based) contains text (UTF-8).
  bool wait_for_text(int row, std::string_view text, int timeout_ms = 5000);
  // Pumps output until the program has been quiet for quiet_ms (bounded by timeout_ms).
  bool wait_quiet(int quiet_ms = 100, int timeout_ms = 5000);

  // The cell at row, col (both 1-based, terminal coordinates).
  ScreenCell cell(int row, int col) const;
  // One row as UTF-8, trailing blanks kept.
  std::string row_text(int row) const;
  // All rows, each followed by '\n' (for failure messages).
  std::string screen_text() const;

  // Changes the terminal size (TIOCSWINSZ, which sends SIGWINCH to the child).
  void resize(int rows, int cols);
  // Closes the terminal's master side, as a terminal window that is closed does.
  void hang_up();
  // Sends a signal to the child.
  void signal(int sig);
  // Waits (pumping output) for the child to end: its exit status, 128 + signal number when
  // a signal ended it, nullopt on timeout (the child is then killed).
  std::optional<int> wait_exit(int timeout_ms = 5000);
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Bytes the program wrote to the terminal so far.
  size_t bytes_received() const { return bytes_received_; }
  // Every byte the program wrote, as it came.
  const std::string& output() const { return output_; }
  bool cursor_visible() const { return cursor_visible_; }
  // Times the program rang the bell.
  int bells() const { return bells_; }
  // Whether the program switched the terminal to its alternate screen.
  bool alternate_screen() const { return alternate_screen_; }
  // 1-based cursor position.
  std::pair<int, int> cursor() const;
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // The terminal's line modes now, and as they were before the program started.
  termios modes() const;
  const termios& initial_modes() const { return initial_modes_; }

 private:
  // Reads what the child wrote for up to wait_ms; false when nothing came.
  bool pump(int wait_ms);
  void reap(int options);
  static void OnOutput(const char* bytes, size_t len, void* user);
  static int OnTermProp(VTermProp prop, VTermValue* value, void* user);
  static int OnBell(void* user);

  int master_ = -1;
  pid_t pid_ = -1;
  int exit_status_ = -1;
  int rows_;
  int cols_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  size_t bytes_received_ = 0;
  std::string output_;
  bool cursor_visible_ = true;
  bool alternate_screen_ = false;
  int bells_ = 0;
  termios initial_modes_{};
};

}  // namespace aero::e2e
