// TEST-ONLY program (not part of the product): a fixed grid drawn through the Windows console
// terminal, and each key it reads shown as its PC pair, for tests/host/win/console_in_tmux.sh.
// "q" ends it.
#include <cstdio>
#include <string>

#include "host/win/console_terminal.h"

namespace {

void Put(aero::Grid& grid, int row, int col, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size() && col + static_cast<int>(i) <= aero::kScreenCols; ++i) {
    grid.at(row, col + static_cast<int>(i)) = aero::Cell{static_cast<uint8_t>(text[i]), attr};
  }
}

bool Same(const aero::host::ConsoleDevice::Modes& a, const aero::host::ConsoleDevice::Modes& b) {
  return a.input == b.input && a.output == b.output && a.cursor.dwSize == b.cursor.dwSize &&
         a.cursor.bVisible == b.cursor.bVisible && a.input_code_page == b.input_code_page &&
         a.output_code_page == b.output_code_page;
}

}  // namespace

int main() {
  using namespace aero;
  host::ProcessConsole device;
  host::ConsoleDevice::Modes before;
  device.get_modes(before);
  int status = 0;
  {
    host::ConsoleTerminal terminal(device);
    Grid grid;
    grid.at(1, 1) = Cell{0xC9, 0x1F};  // a double frame's corners, bright white on blue
    grid.at(1, 80) = Cell{0xBB, 0x1F};
    Put(grid, 2, 3, "CONSOLE DEMO", 0x1E);  // yellow on blue
    char pages[40];
    std::snprintf(pages, sizeof pages, "Code pages %u/%u", GetConsoleCP(), GetConsoleOutputCP());
    Put(grid, 15, 1, pages, 0x07);
    int count = 0;
    try {
      for (;;) {
        terminal.stage(grid, CursorState{1, 1, false});
        const std::optional<Key> key = terminal.read_key(-1);
        if (!key) continue;
        char line[40];
        std::snprintf(line, sizeof line, "Key %d: (%d,%d)   ", ++count, key->ch, key->scan);
        Put(grid, 14, 1, line, 0x07);
        if (key->ch == 'q') break;
      }
    } catch (const HangUp&) {
      status = 3;
    }
  }
  host::ConsoleDevice::Modes after;
  device.get_modes(after);
  std::printf("console put back: %s (code pages %u/%u)\n", Same(before, after) ? "yes" : "no",
              after.input_code_page, after.output_code_page);
  return status;
}
