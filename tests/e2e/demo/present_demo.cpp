// TEST-ONLY PROGRAM, not part of the product: draws a fixed grid through the real terminal
// code so the end-to-end tests can check the presenter, the key decoder and the terminal
// modes without the whole program. Keys: ESC leaves (status 0); every other key is shown
// on row 14 as "Key N: (char,scan)"; v shows the cursor at (9, 20); k moves the console
// cursor to (22, 5); p pauses 4 s; b rings the bell and pauses 3 s; l starts XR.EXE; c moves
// the painted cursor on row 20 one cell right, as the editor does (two cells change, and
// row 14 stays); the terminal's cursor is parked on the painted one.
// A hang-up ends it with status 3. With PRESENT_DEMO_NONBLOCK set it first makes the
// terminal non-blocking, as a program run before may have left it.
#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "host/posix_launcher.h"
#include "host/tty_terminal.h"

namespace {

using aero::CursorState;
using aero::Grid;
using aero::Key;

void Put(Grid& grid, int row, int col, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size() && col + static_cast<int>(i) <= aero::kScreenCols; ++i) {
    grid.at(row, col + static_cast<int>(i)) = {static_cast<uint8_t>(text[i]), attr};
  }
}

Grid MakeGrid() {
  Grid grid;
  const uint8_t window = 0x1F;  // bright white on blue
  const std::string title = "PRESENT DEMO";
  Put(grid, 1, 1, std::string(80, ' '), window);
  Put(grid, 1, (80 - static_cast<int>(title.size())) / 2 + 1, title, window);
  for (int row = 3; row <= 12; ++row) {
    for (int col = 10; col <= 70; ++col) {
      uint8_t ch = ' ';
      const bool top = row == 3, bottom = row == 12, left = col == 10, right = col == 70;
      if ((top || bottom) && !left && !right) ch = 0xCD;
      if ((left || right) && !top && !bottom) ch = 0xBA;
      if (top && left) ch = 0xC9;
      if (top && right) ch = 0xBB;
      if (bottom && left) ch = 0xC8;
      if (bottom && right) ch = 0xBC;
      grid.at(row, col) = {ch, window};
    }
  }
  Put(grid, 5, 20, "Black on grey", 0x70);
  grid.at(7, 20) = {27, window};
  grid.at(7, 21) = {1, window};
  grid.at(7, 22) = {176, window};
  grid.at(7, 23) = {0, window};
  Put(grid, 8, 20, "Blink", 0x9E);  // blinking yellow on blue
  Put(grid, 20, 10, "A painted cursor walks along this line", 0x1F);
  grid.at(20, 10).attr = 0x70;
  Put(grid, 25, 1, "ROW 25", 0x07);
  grid.at(25, 80) = {'*', 0x1E};
  return grid;
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  if (!aero::host::TtyTerminal::IsTerminal()) {
    std::fputs("present_demo: needs a terminal\n", stderr);
    return 1;
  }
  if (std::getenv("PRESENT_DEMO_NONBLOCK") != nullptr) {
    fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
  }
  try {
    aero::host::TtyTerminal terminal;
    aero::host::PosixLauncher launcher(terminal, std::filesystem::current_path());
    Grid grid = MakeGrid();
    // The painted cursor is where the user works: the terminal's cursor is parked there.
    CursorState cursor{18, 1, false, 20, 10};
    int count = 0;
    int painted = 10;
    for (;;) {
      terminal.stage(grid, cursor);
      // Like the program's key poll: an idle loop stages 18 times a second.
      auto key = terminal.read_key(55);
      if (!key) continue;
      if (*key == Key{27, 1}) break;
      if (key->ch == 'c') {
        grid.at(20, painted).attr = 0x1F;
        painted = painted == 47 ? 10 : painted + 1;
        grid.at(20, painted).attr = 0x70;
        cursor.focus_col = painted;
        continue;
      }
      char line[40];
      std::snprintf(line, sizeof line, "Key %d: (%d,%d)", ++count, key->ch, key->scan);
      Put(grid, 14, 1, std::string(40, ' '), 0x07);
      Put(grid, 14, 1, line, 0x07);
      switch (key->ch) {
        case 'v':
          cursor = {9, 20, true, 20, painted};
          break;
        case 'k':
          cursor = {22, 5, false, 20, painted};
          break;
        case 'b':
          // As a tone does: the bell, then a wait with nothing staged.
          terminal.bell();
          terminal.pause(3000);
          break;
        case 'p':
          Put(grid, 16, 1, "PAUSING", 0x07);
          terminal.stage(grid, cursor);
          terminal.pause(4000);
          Put(grid, 16, 1, "PAUSED ", 0x07);
          break;
        case 'l': {
          const int rc = launcher.exec_in_place("XR.EXE", "");
          Put(grid, 15, 1, "Launch: " + std::to_string(rc), 0x07);
          break;
        }
        default:
          break;
      }
    }
  } catch (const aero::HangUp&) {
    return 3;
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "present_demo: %s\n", e.what());
    return 1;
  }
  return 0;
}
