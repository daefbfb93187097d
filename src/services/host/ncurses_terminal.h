// The real terminal: the 25 x 80 grid drawn through terminfo, keys read in bulk and decoded
// as PC key pairs.
#pragma once

#include <termios.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "services/host/input_decoder.h"
#include "services/host/terminal.h"
#include "services/host/terminal_writer.h"

struct screen;  // ncurses' SCREEN, kept out of this header

namespace aero::host {

// Owns the terminal on stdin/stdout from construction to destruction. ncurses sets the
// terminal up (and never reads it); the keys are read here and decoded by an InputDecoder
// built from the terminfo entry; a TerminalWriter draws. The grid is drawn centred on
// terminals of 80 x 25 or more, as rows 1-24 on 80 x 24, and on smaller ones a notice asks
// for 80 x 24 while keys are held back. No alternate screen: what was drawn
// last stays visible after the end. Raw mode with flow control and signal keys off.
// One instance at a time: its signal handlers share one wake-up pipe.
class NcursesTerminal final : public Terminal {
 public:
  // Takes the terminal over (the program has called setlocale before). Throws
  // std::runtime_error when stdin is no terminal or ncurses does not know TERM.
  NcursesTerminal();
  // Gives the terminal back with the modes it had before, the cursor at the console
  // cursor (or at column 1 of the next row when that is not in column 1), and the
  // signal handlers that were there before.
  ~NcursesTerminal() override;
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  // Takes the grid and cursor to show. They reach the terminal when the program next waits
  // (a key read that finds no key typed, a pause, a bell, the end): then only the cells
  // that changed are written, and an unchanged grid and cursor write nothing.
  void present(const Grid& grid, const CursorState& cursor, RowSet changed) override;
  // Waits up to timeout_ms (negative: no limit) for a key; resizes and job control are
  // handled meanwhile. Throws HangUp after SIGHUP, SIGTERM, SIGINT or a lost terminal.
  std::optional<Key> read_key(int timeout_ms) override;
  // Waits ms milliseconds; keys typed meanwhile are queued for read_key. Throws HangUp
  // like read_key.
  void pause(int ms) override;
  // Rings the terminal bell.
  void bell() override;

  // Gives the terminal back as the destructor does (before starting another program).
  void suspend();
  // Takes the terminal back after suspend() and draws the grid whole.
  void resume();

  // Whether stdin and stdout are both terminals.
  static bool IsTerminal();

 private:
  enum class Layout { kFull, kShort, kTooSmall };

  void compute_layout();
  // Draws what was presented last, unless the terminal cannot show it now.
  void flush();
  // Draws every cell that differs from what is on the terminal (all after a redraw).
  void draw();
  // Erases the terminal and draws the grid (or the size notice) whole.
  void redraw_whole();
  void on_resize();
  // Acts on what the signal handlers recorded; throws HangUp.
  void handle_events();
  // Waits for input up to ms (negative: no limit, but never past the time held input is
  // due) and queues the keys that came; false when it looked and found nothing. A wait of
  // 0 polls stdin and the wake-up pipe.
  bool wait_input(int ms);
  // Waits in a read of stdin until a key, a signal or the end of ms; true.
  bool wait_in_read(int ms);
  // So that no time limit or kick comes while another program has the terminal.
  void disarm_timers();
  // Reads all that stdin has and decodes it; end of file or a read error means the
  // terminal is gone. The first read waits for a key if none has come (unless the
  // terminal was made non-blocking).
  void read_keys();
  // Queues held input (a lone ESC) whose wait for more bytes is over.
  void release_held();
  void check_output();
  // Sends what the writer gathered; a failed write means the terminal is gone.
  void send_output();
  // Writes all of bytes to the terminal; false when it cannot take them.
  static bool WriteAll(std::string_view bytes);
  // Restores the modes and the signal dispositions of before and places the cursor.
  void leave_terminal();
  void stop_for_job_control();

  screen* screen_ = nullptr;
  termios saved_modes_{};
  std::optional<TerminalWriter> writer_;
  InputDecoder decoder_;
  std::deque<Key> queue_;
  // When a read last came back with less than it asked for: nothing more was waiting then.
  int64_t drained_us_ = -1;
  std::string frame_;  // the bytes of the frame being sent

  // The terminal's size as last seen. ncurses is not told of resizes: it draws nothing.
  int rows_ = 0;
  int cols_ = 0;
  Layout layout_ = Layout::kFull;
  int top_ = 0;   // terminal row of grid row 1
  int left_ = 0;  // terminal column of grid column 1

  Grid last_;  // what the program presented last
  RowSet presented_rows_ = 0;  // rows of last_ presented since the last draw
  CursorState last_cursor_;
  bool have_grid_ = false;
  Grid drawn_;  // what is on the terminal, valid when drawn_valid_
  CursorState drawn_cursor_;
  bool drawn_valid_ = false;

  bool suspended_ = false;
  bool hung_up_ = false;
  bool input_nonblocking_ = false;  // a read of stdin was found not to wait
};

}  // namespace aero::host
