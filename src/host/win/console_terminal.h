// The Windows console as the terminal: the grid drawn as console cells
// (WriteConsoleOutputW, which every console shows right, wine's in a terminal too), keys read
// as console key events (ReadConsoleInputW) and decoded into the PC key pairs.
#pragma once

#include <windows.h>

#include <deque>
#include <optional>
#include <vector>

#include "seams/terminal.h"

namespace aero::host {

// The console calls the terminal makes, so that a test can stand in for the console.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  struct Modes {
    DWORD input = 0;
    DWORD output = 0;
    CONSOLE_CURSOR_INFO cursor{};
    UINT input_code_page = 0;   // GetConsoleCP; 0: left as it is
    UINT output_code_page = 0;  // GetConsoleOutputCP; 0: left as it is
  };
  // false when the program has no console.
  virtual bool get_modes(Modes& modes) = 0;
  virtual void set_modes(const Modes& modes) = 0;
  // The part of the screen buffer the window shows.
  virtual SMALL_RECT window() = 0;
  // Writes rows of cells (size.X by size.Y, row after row) over the buffer's rectangle where.
  virtual void write(const std::vector<CHAR_INFO>& cells, COORD size, SMALL_RECT where) = 0;
  virtual void move_cursor(COORD where) = 0;
  virtual void show_cursor(bool visible) = 0;
  // Ends the line the cursor is on, as a newline written to the console does.
  virtual void end_line() = 0;
  enum class Wait { kInput, kTimeout, kEnd };
  // Waits up to timeout_ms (negative: no limit) for input, or for the end of the session
  // (the window closed, logoff, shutdown, Ctrl+Break).
  virtual Wait wait(int timeout_ms) = 0;
  // Waits up to timeout_ms for the end of the session only; true when it came.
  virtual bool wait_end(int timeout_ms) = 0;
  // The input events that have come, without waiting.
  virtual std::vector<INPUT_RECORD> read() = 0;
  virtual void bell() = 0;
};

// The process's own console (its standard input and output). The end of the session is
// seen through a console control handler, which holds the process for up to a few seconds
// until the terminal is done with it, so that the editor can save first.
class ProcessConsole final : public ConsoleDevice {
 public:
  ProcessConsole();
  ~ProcessConsole() override;
  ProcessConsole(const ProcessConsole&) = delete;
  ProcessConsole& operator=(const ProcessConsole&) = delete;
  bool get_modes(Modes& modes) override;
  void set_modes(const Modes& modes) override;
  SMALL_RECT window() override;
  void write(const std::vector<CHAR_INFO>& cells, COORD size, SMALL_RECT where) override;
  void move_cursor(COORD where) override;
  void show_cursor(bool visible) override;
  void end_line() override;
  Wait wait(int timeout_ms) override;
  bool wait_end(int timeout_ms) override;
  std::vector<INPUT_RECORD> read() override;
  void bell() override;

 private:
  HANDLE in_;
  HANDLE out_;
};

class ConsoleTerminal : public Terminal {
 public:
  // Takes the console over: keys raw (Ctrl+C is the key 3, no line editing, no echo), size
  // changes reported, the input and output code pages UTF-8 for the run, the window cleared.
  // Throws std::runtime_error when there is no console. device must outlive the terminal.
  explicit ConsoleTerminal(ConsoleDevice& device);
  // Draws what was staged and puts the console back as it was, with the cursor at the start
  // of a line below what was drawn; after the last screen of " DOS " (AllGreyBlanks,
  // screen_layout.h) the whole window cleared and the cursor at its top left.
  ~ConsoleTerminal() override;
  ConsoleTerminal(const ConsoleTerminal&) = delete;
  ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

  void stage(const Grid& grid, const CursorState& cursor) override;
  // Keys that came first, then a draw of what was staged, then the wait. The size is looked
  // at before each wait, as not every console reports a change. While the window is too
  // small for the grid, a notice stands in for it and keys wait. Throws HangUp at the end of
  // the session.
  std::optional<Input> read_input(int timeout_ms) override;
  void pause(int ms) override;
  void bell() override;
  // Draws what was staged, if it changed.
  void flush();
  // Gives the console back for another program, and takes it again.
  void suspend();
  void resume();
  // Gives the console back at once, as the destructor would, drawing nothing first: after a
  // crash.
  void put_back() noexcept;

 private:
  void enter();
  void leave();
  void take_events();
  // Looks at the window; when its size changed, draws everything again.
  void check_size();
  void redraw_whole();
  void clear_window();
  std::optional<Input> next_input();

  ConsoleDevice& device_;
  ConsoleDevice::Modes before_;
  SMALL_RECT window_{};
  int rows_ = 0;
  int cols_ = 0;
  bool fits_ = false;
  int top_ = 0;
  int left_ = 0;
  int shown_rows_ = 0;
  Grid wanted_;
  CursorState cursor_;
  bool have_grid_ = false;
  bool dirty_ = false;
  std::optional<Grid> shown_;
  std::deque<Input> queue_;
  bool ended_ = false;
  bool suspended_ = false;
};

// The process's own console as the terminal (ProcessConsole, ConsoleTerminal), made with no
// arguments. While it lives, PutConsoleBackAfterCrash gives it back.
struct OwnProcessConsole {
  ProcessConsole console;
};
class ProcessConsoleTerminal final : private OwnProcessConsole, public ConsoleTerminal {
 public:
  ProcessConsoleTerminal();
  ~ProcessConsoleTerminal() override;
};

// For a crash handler: the living ProcessConsoleTerminal's console given back; nothing when
// there is none.
void PutConsoleBackAfterCrash() noexcept;

// A cell of the grid as a console cell: its code page 437 glyph, and its attribute, whose
// bits the console reads as the PC does (0-3 foreground, 4-6 background); blink (bit 7),
// which the console cannot show, is left out.
CHAR_INFO ConsoleCellOf(Cell cell);

}  // namespace aero::host
