// The terminal seam: the only way the program shows its grid and reads keys.
#pragma once

#include <optional>

#include "pc/pc_types.h"

namespace aero {

// The console cursor as the screen services hold it.
// focus_row, focus_col: the cell the user works at (the editor's cursor cell, a highlighted
// item), where the terminal parks its own cursor, hidden or not, so that magnifiers and
// screen readers follow; 0 when the screen names none (the console cursor then).
// focus_length cells from there are the highlight, drawn in reverse video on a terminal
// without colours.
struct CursorState {
  int row = 1;
  int col = 1;
  bool visible = true;
  int focus_row = 0;
  int focus_col = 0;
  int focus_length = 0;
  friend bool operator==(const CursorState&, const CursorState&) = default;
};

// Thrown by read_input or pause when the terminal hung up (SIGHUP, SIGTERM, EOF or write
// errors on the terminal). The editor saves its text on the way out; main exits 0.
struct HangUp {};

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Takes the grid and the cursor to show, without drawing them: the terminal draws what was
  // staged last when the program next waits (a read_input that finds no key typed, a pause,
  // a bell). Called only when the program is about to wait.
  virtual void stage(const Grid& grid, const CursorState& cursor) = 0;
  // Waits up to timeout_ms (negative: no limit) for one key press or one paste; nullopt
  // when none came.
  virtual std::optional<Input> read_input(int timeout_ms) = 0;
  // A key press, as read_input gives it. A paste that comes instead is dropped (nullopt):
  // a screen that reads keys never sees it, then or later.
  std::optional<Key> read_key(int timeout_ms) {
    std::optional<Input> input = read_input(timeout_ms);
    if (!input || input->is_paste()) return std::nullopt;
    return input->key;
  }
  // Waits ms milliseconds. Keys typed meanwhile stay queued; resizes are redrawn.
  virtual void pause(int ms) = 0;
  // Rings the terminal bell.
  virtual void bell() = 0;
};

}  // namespace aero
