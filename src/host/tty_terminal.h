// The real terminal: the 25 x 80 grid drawn through terminfo, keys read in bulk and decoded
// as PC key pairs, one wait on the terminal and the signal pipe.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "host/input_decoder.h"
#include "host/screen_layout.h"
#include "host/terminal_writer.h"
#include "seams/terminal.h"

namespace aero::host {

// Owns the terminal on stdin/stdout from construction to destruction: its modes
// (tty_modes.h), the signals (signals.h), a TerminalWriter that draws and an InputDecoder
// built from the terminfo entry. The grid is drawn centred on terminals of 80 x 25 or
// more, as rows 1-24 on 80 x 24, and on smaller ones a notice asks for 80 x 24 while keys
// are held back. No alternate screen: what was drawn last stays visible after the end.
// One instance at a time.
class TtyTerminal final : public Terminal {
 public:
  // Takes the terminal over (the program has called setlocale before). Throws
  // std::runtime_error when stdin is no terminal or TERM names no usable entry.
  TtyTerminal();
  // Gives the terminal back: the modes it had before, normal attributes, a visible cursor
  // and the shell's prompt at column 1 of a clean line below the picture (at the top left
  // of the whole terminal, cleared, after a last screen that is all blank in light grey on
  // black); the signal dispositions of before.
  ~TtyTerminal() override;
  TtyTerminal(const TtyTerminal&) = delete;
  TtyTerminal& operator=(const TtyTerminal&) = delete;

  // Takes the grid and cursor to show. They reach the terminal when the program next waits
  // (a key read that finds no key typed, a pause, a bell, the end): then only the cells
  // that differ from the front buffer are written.
  void stage(const Grid& grid, const CursorState& cursor) override;
  // Waits up to timeout_ms (negative: no limit) for a key press or a paste; resizes and job
  // control are handled meanwhile. Throws HangUp after a hang-up or termination signal or a
  // lost terminal.
  std::optional<Input> read_input(int timeout_ms) override;
  // Waits ms milliseconds; keys typed meanwhile are queued for read_key. Throws HangUp
  // like read_key.
  void pause(int ms) override;
  void bell() override;

  // Gives the terminal back as the destructor does (before starting another program).
  void suspend();
  // Takes the terminal back after suspend() and draws the grid whole.
  void resume();

  // Whether stdin and stdout are both terminals.
  static bool IsTerminal();

 private:
  void read_size();
  void compute_layout();
  // Rows of the grid the terminal shows.
  // Draws what was staged last, unless the terminal cannot show it now.
  void flush();
  // Erases the terminal and draws the grid (or the size notice) whole.
  void redraw_whole();
  // Takes the terminal: raw modes, keypad mode, cursor hidden, drawn whole.
  void enter();
  // Acts on what the signal handlers recorded; throws HangUp.
  void handle_events();
  // Waits up to ms (negative: no limit; never past the time held input is due) for input
  // or a signal, and queues the keys that came; false when nothing came.
  bool wait_input(int ms);
  // Reads all that stdin has and decodes it; end of file or a read error means the
  // terminal is gone.
  void read_keys();
  void release_held();
  // Takes in what came (events, held bytes) and gives the first queued key press or paste,
  // if the screen takes keys.
  std::optional<Input> next_input();
  // Sends what the writer gathered; a terminal that cannot take it means it is gone.
  void send_output();
  // Writes all of bytes, waiting while the terminal's output is stopped, unless a hang-up
  // or termination comes meanwhile; false when they did not all go out.
  bool write_all(std::string_view bytes);
  // The bytes that leave the terminal for the shell below the picture.
  std::string leave_bytes();
  // Restores the modes and places the cursor for the shell.
  void leave_terminal();
  void stop_for_job_control();

  std::optional<TerminalWriter> writer_;
  InputDecoder decoder_;
  std::deque<Input> queue_;
  std::string frame_;        // the bytes of the frame being sent
  std::string enter_bytes_;  // keypad mode and bracketed paste on
  std::string exit_bytes_;   // both off, normal attributes, visible cursor
  std::string bell_bytes_;

  int rows_ = 0;
  int cols_ = 0;
  // Where the grid stands on the terminal (the grid alone, at the top left, until the size
  // is read).
  ScreenLayout layout_ = LayOutScreen(kScreenRows, kScreenCols);

  Grid wanted_;  // what the program staged last
  CursorState cursor_;
  bool have_grid_ = false;
  bool dirty_ = false;  // staged since it was last drawn

  bool suspended_ = false;
  bool hung_up_ = false;
  // The last wait found nothing, or its read of stdin came back short (it took all there
  // was): read_input need not look again before it draws.
  bool caught_up_ = false;
};

}  // namespace aero::host
