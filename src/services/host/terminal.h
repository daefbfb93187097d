// The terminal seam: the only way the program shows its grid and reads keys.
#pragma once

#include <optional>

#include "services/types.h"

namespace aero::host {

// The console cursor as the screen services hold it.
struct CursorState {
  int row = 1;
  int col = 1;
  bool visible = true;
};

// Thrown by read_key or pause when the terminal hung up (SIGHUP, SIGTERM, EOF or write
// errors on the terminal). The editor saves its text on the way out; main exits 0.
struct HangUp {};

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Shows the grid and the cursor. Called only when the program is about to wait. changed
  // holds every row that may differ from the grid presented before (all rows the first
  // time); the others are as they were.
  virtual void present(const Grid& grid, const CursorState& cursor, RowSet changed) = 0;
  // Waits up to timeout_ms (negative: no limit) for one key press; nullopt when none came.
  virtual std::optional<Key> read_key(int timeout_ms) = 0;
  // Waits ms milliseconds. Keys typed meanwhile stay queued; resizes are redrawn.
  virtual void pause(int ms) = 0;
  // Rings the terminal bell.
  virtual void bell() = 0;
};

}  // namespace aero::host
