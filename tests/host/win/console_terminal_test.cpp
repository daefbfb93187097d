// The console terminal against a console of the test's own: the modes it sets and puts back,
// the cells it writes where, the keys it gives, a window too small, the end of the session.
#include "host/win/console_terminal.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace aero::host {
namespace {

// A fake console device keeps modes, cursor, cells and queued input in plain fields, and the tests
// run a ConsoleTerminal on it and look at what it left there. Most drawing tests follow one path:
// stage() hands over a grid and a cursor, and a later read, bell, flush or the terminal's
// destruction brings it to the fake's buffer. Input goes the other way, from key() through wait()
// and read() to read_key() or read_input(). The terminal works on the fake by reference, so the
// fake is declared first and outlives it.
constexpr DWORD kCookedInput = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                               ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS | ENABLE_MOUSE_INPUT;
constexpr DWORD kOutput = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;

class FakeConsole final : public ConsoleDevice {
 public:
  FakeConsole(int rows, int cols) { resize(rows, cols); }
  void resize(int rows, int cols) {
    // The window begins at buffer row 3, so code that mixes up window rows and buffer rows writes
    // to the wrong place and fails. The rectangle includes its last row and column: 25 x 80 gives
    // rows 3 to 27 and columns 0 to 79.
    window_ = SMALL_RECT{0, 3, static_cast<SHORT>(cols - 1), static_cast<SHORT>(3 + rows - 1)};
  }
  bool get_modes(Modes& modes) override {
    if (!console) return false;
    modes = now;
    return true;
  }
  void set_modes(const Modes& modes) override {
    now = modes;
    // Counts calls, not differences, so setting the same modes again shows up too. show_cursor()
    // changes the cursor in the same record without being counted.
    ++mode_changes;
  }
  SMALL_RECT window() override { return window_; }
  void write(const std::vector<CHAR_INFO>& cells, COORD size, SMALL_RECT where) override {
    // The target rectangle is inclusive, hence the + 1. Cells come row by row: in a block 80 wide,
    // index 80 is the first cell of the second row.
    EXPECT_EQ(cells.size(), static_cast<size_t>(size.X) * size.Y);
    EXPECT_EQ(where.Right - where.Left + 1, size.X);
    EXPECT_EQ(where.Bottom - where.Top + 1, size.Y);
    writes.emplace_back(where.Top, where.Bottom);
    for (int y = 0; y < size.Y; ++y) {
      for (int x = 0; x < size.X; ++x)
        buffer[{where.Top + y, where.Left + x}] = cells[y * size.X + x];
    }
  }
  void move_cursor(COORD where) override { cursor = where; }
  void show_cursor(bool visible) override { now.cursor.bVisible = visible; }
  // Keeps the place the cursor had at the call, so a terminal has to move the cursor before it
  // ends the line.
  void end_line() override { ended_line_at = cursor; }
  Wait wait(int) override {
    // The end of the session goes before waiting input. The timeout is ignored and the answer
    // comes at once, so no test sleeps.
    if (end) return Wait::kEnd;
    return input.empty() ? Wait::kTimeout : Wait::kInput;
  }
  bool wait_end(int) override { return end; }
  std::vector<INPUT_RECORD> read() override {
    // Hands over the whole queue in one call, as a batch; keys beyond the first must then be kept
    // by the caller.
    std::vector<INPUT_RECORD> out(input.begin(), input.end());
    input.clear();
    return out;
  }
  void bell() override { ++bells; }

  void key(WORD vk, wchar_t ch, bool down = true) {
    // Zeroed first, so modifiers and scan code stay 0. A virtual key of 0 with a character
    // therefore looks like pasted text.
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = vk;
    r.Event.KeyEvent.uChar.UnicodeChar = ch;
    input.push_back(r);
  }
  // The character and attribute at a buffer position (row, column).
  std::pair<wchar_t, WORD> at(int row, int col) const {
    auto it = buffer.find({row, col});
    // A cell nobody wrote reads as {0, 0}, which differs from a written blank, L' ' with an
    // attribute.
    if (it == buffer.end()) return {0, 0};
    return {it->second.Char.UnicodeChar, it->second.Attributes};
  }
  std::wstring text(int row, int col, int n) const {
    std::wstring out;
    for (int i = 0; i < n; ++i) out += at(row, col + i).first;
    return out;
  }

  bool console = true;
  bool end = false;
  // The two code pages differ, 437 for input and 850 for output, so putting them back the wrong
  // way round is noticed.
  Modes now{kCookedInput, kOutput, CONSOLE_CURSOR_INFO{25, TRUE}, 437, 850};
  int mode_changes = 0;
  std::map<std::pair<int, int>, CHAR_INFO> buffer;
  std::vector<std::pair<int, int>> writes;  // rows from, to
  COORD cursor{0, 0};
  std::optional<COORD> ended_line_at;
  std::deque<INPUT_RECORD> input;
  int bells = 0;

 private:
  SMALL_RECT window_{};
};

// Grid positions count from 1, so these two cells are opposite corners of the 25 x 80 grid and pin
// down both its origin and its extent.
Grid Framed() {
  Grid grid;
  grid.at(1, 1) = Cell{0xC9, 0x1F};   // a double frame's corner, bright white on blue
  grid.at(25, 80) = Cell{'A', 0x8E};  // yellow on black, blinking
  return grid;
}

TEST(ConsoleTerminal, TakesTheConsoleRawAndPutsItBack) {
  FakeConsole console(25, 80);
  // A copy, since the terminal changes console.now from its construction on.
  const ConsoleDevice::Modes before = console.now;
  {
    ConsoleTerminal terminal(console);
    // Ctrl+C is a key, no line editing or echo; sizes come; Quick Edit stays.
    EXPECT_EQ(console.now.input,
              ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS | ENABLE_QUICK_EDIT_MODE);
    EXPECT_FALSE(console.now.cursor.bVisible);
    EXPECT_EQ(console.now.input_code_page, static_cast<UINT>(CP_UTF8));
    EXPECT_EQ(console.now.output_code_page, static_cast<UINT>(CP_UTF8));
    terminal.suspend();
    EXPECT_EQ(console.now.input, before.input);
    EXPECT_EQ(console.now.output_code_page, 850u);
    EXPECT_TRUE(console.now.cursor.bVisible);
    terminal.resume();
    EXPECT_EQ(console.now.input & ENABLE_PROCESSED_INPUT, 0u);
  }
  EXPECT_EQ(console.now.input, before.input);
  EXPECT_EQ(console.now.output, before.output);
  EXPECT_EQ(console.now.cursor.dwSize, before.cursor.dwSize);
  EXPECT_TRUE(console.now.cursor.bVisible);
  EXPECT_EQ(console.now.input_code_page, 437u);
  EXPECT_EQ(console.now.output_code_page, 850u);
  // The line after the grid's last row, from its first column (the window starts at row 3).
  ASSERT_TRUE(console.ended_line_at.has_value());
  EXPECT_EQ(console.ended_line_at->X, 0);
  EXPECT_EQ(console.ended_line_at->Y, 3 + 24);
}

TEST(ConsoleTerminal, WithoutAConsoleThereIsNoTerminal) {
  FakeConsole console(25, 80);
  console.console = false;
  EXPECT_THROW(ConsoleTerminal terminal(console), std::runtime_error);
  // The refusal has to come before the first change, or a failed start would leave modes set with
  // no terminal to put them back.
  EXPECT_EQ(console.mode_changes, 0);
}

TEST(ConsoleTerminal, DrawsTheGridCentredAtTheWaitAndOnlyTheRowsThatChanged) {
  FakeConsole console(30, 100);  // the grid at window row 2, column 10
  ConsoleTerminal terminal(console);
  Grid grid = Framed();
  terminal.stage(grid, CursorState{5, 7, true});
  // Counted after stage(), so the growth checked below comes from the wait.
  const size_t before = console.writes.size();
  EXPECT_EQ(terminal.read_input(0), std::nullopt);
  ASSERT_GT(console.writes.size(), before);
  EXPECT_EQ(console.at(3 + 2, 10), std::make_pair(L'\u2554', WORD{0x1F}));
  // The blink bit is dropped: 0x8E arrives as 0x0E, still yellow on black.
  EXPECT_EQ(console.at(3 + 2 + 24, 10 + 79), std::make_pair(L'A', WORD{0x0E}));
  EXPECT_EQ(console.at(3 + 2 + 1, 10), std::make_pair(L' ', WORD{0x07}));
  EXPECT_TRUE(console.now.cursor.bVisible);
  // The cursor counts from 1 as well: row 5, column 7 lands 4 rows and 6 columns from the grid's
  // corner.
  EXPECT_EQ(console.cursor.X, 10 + 6);
  EXPECT_EQ(console.cursor.Y, 3 + 2 + 4);

  grid.at(7, 3) = Cell{0x01, 0x70};  // a face, black on grey
  terminal.stage(grid, CursorState{5, 7, false, 7, 3, 1});
  console.writes.clear();
  EXPECT_EQ(terminal.read_input(0), std::nullopt);
  // One span, from buffer row 11 to 11: grid row 7 is the only one that differs from the last
  // drawing.
  EXPECT_EQ(console.writes, (std::vector<std::pair<int, int>>{{3 + 2 + 6, 3 + 2 + 6}}));
  EXPECT_EQ(console.at(3 + 2 + 6, 10 + 2), std::make_pair(L'\u263A', WORD{0x70}));
  // Hidden, the cursor stands on the focus cell.
  EXPECT_FALSE(console.now.cursor.bVisible);
  EXPECT_EQ(console.cursor.X, 10 + 2);
  EXPECT_EQ(console.cursor.Y, 3 + 2 + 6);
  // Nothing changed: nothing written.
  terminal.stage(grid, CursorState{5, 7, false, 7, 3, 1});
  console.writes.clear();
  EXPECT_EQ(terminal.read_input(0), std::nullopt);
  EXPECT_TRUE(console.writes.empty());
}

TEST(ConsoleTerminal, KeysComeAsPcPairsAndReleasesGiveNothing) {
  FakeConsole console(25, 80);
  ConsoleTerminal terminal(console);
  console.key('A', L'a');
  console.key('A', L'a', false);
  console.key(VK_HOME, 0);
  console.key('C', 3);
  // The first read empties the fake's queue, so the next two keys come from what the terminal
  // kept.
  EXPECT_EQ(terminal.read_key(0), (Key{'a', 30}));
  EXPECT_EQ(terminal.read_key(0), (Key{0, 71}));
  EXPECT_EQ(terminal.read_key(0), (Key{3, 46}));
  EXPECT_EQ(terminal.read_key(0), std::nullopt);
}

TEST(ConsoleTerminal, AWindowTooSmallShowsTheNoticeAndHoldsTheKeysBack) {
  FakeConsole console(20, 60);
  ConsoleTerminal terminal(console);
  terminal.stage(Framed(), CursorState{});
  console.key('Q', L'q');
  EXPECT_EQ(terminal.read_input(0), std::nullopt);
  // The notice is 43 characters long and centred: (60 - 43) / 2 gives column 8, 20 / 2 gives row
  // 10.
  EXPECT_EQ(console.text(3 + 10, 8, 43), L"Please make this terminal 80 x 24 or larger");
  console.resize(24, 80);
  // No size event is queued; the new size is seen through window() alone, and the key typed
  // earlier is given now rather than lost.
  EXPECT_EQ(terminal.read_key(0), (Key{'q', 16}));
  // Rows 1-24 at the top, the notice gone.
  EXPECT_EQ(console.at(3, 0), std::make_pair(L'\u2554', WORD{0x1F}));
  EXPECT_EQ(console.text(3 + 10, 8, 5), L"     ");
}

TEST(ConsoleTerminal, TheEndOfTheSessionIsAHangUp) {
  FakeConsole console(25, 80);
  ConsoleTerminal terminal(console);
  console.end = true;
  EXPECT_THROW(terminal.read_input(-1), HangUp);
  // pause() has to notice the end as well, not just the reads.
  EXPECT_THROW(terminal.pause(1000), HangUp);
}

TEST(ConsoleTerminal, TheBellDrawsFirst) {
  FakeConsole console(25, 80);
  ConsoleTerminal terminal(console);
  terminal.stage(Framed(), CursorState{});
  terminal.bell();
  EXPECT_EQ(console.bells, 1);
  // No read follows stage() here, yet the corner must be in the buffer once bell() has returned.
  EXPECT_EQ(console.at(3, 0).first, L'\u2554');
}

TEST(ConsoleTerminal, PutBackGivesTheConsoleBackAtOnceAndOnce) {
  FakeConsole console(25, 80);
  const ConsoleDevice::Modes before = console.now;
  ConsoleTerminal terminal(console);
  terminal.stage(Framed(), CursorState{1, 1, false});
  const size_t writes = console.writes.size();
  terminal.put_back();
  // Nothing staged is drawn on the way out of a crash; the modes and code pages are back.
  EXPECT_EQ(console.writes.size(), writes);
  EXPECT_EQ(console.now.input, before.input);
  EXPECT_EQ(console.now.input_code_page, before.input_code_page);
  EXPECT_EQ(console.now.output_code_page, before.output_code_page);
  const int changes = console.mode_changes;
  // A second call must not set the modes again, which could undo what was changed since the first.
  terminal.put_back();
  EXPECT_EQ(console.mode_changes, changes);
}

TEST(ConsoleTerminal, APasteComesAsOneInput) {
  FakeConsole console(25, 80);
  ConsoleTerminal terminal(console);
  console.key(0, L'o');
  console.key(0, L'k');
  const std::optional<Input> input = terminal.read_input(0);
  ASSERT_TRUE(input.has_value());
  // Both events have virtual key 0, so they arrive together in one input instead of two keys.
  EXPECT_EQ(input->paste, (std::vector<Key>{{'o', 24}, {'k', 37}}));
}

TEST(ConsoleTerminal, TheLastScreenStaysAndDosLeavesTheWindowClear) {
  {
    FakeConsole console(25, 80);
    {
      ConsoleTerminal terminal(console);
      terminal.stage(Framed(), CursorState{1, 1, false});
    }
    // Staged and never waited on, it is drawn on the way out; the prompt goes below it.
    EXPECT_EQ(console.at(3, 0), std::make_pair(L'\u2554', WORD{0x1F}));
    ASSERT_TRUE(console.ended_line_at.has_value());
  }
  FakeConsole console(30, 90);
  {
    ConsoleTerminal terminal(console);
    terminal.stage(Framed(), CursorState{1, 1, false});
    // Puts the framed grid on the screen first, so there is something for the blank one to clear.
    terminal.flush();
    Grid dos;
    // A wholly blank grid in attribute 7 is the case where the terminal leaves a clear window
    // instead of ending the line below the grid.
    for (Cell& c : dos.cells) c = Cell{' ', 7};
    terminal.stage(dos, CursorState{1, 1, false});
  }
  // " DOS ": every cell of the window blank, the cursor at its top left, no line ended.
  for (int row = 3; row < 3 + 30; ++row) {
    for (int col = 0; col < 90; ++col) {
      // The loop also covers the margins around the centred grid, which must really be written,
      // since an untouched cell reads as {0, 0}. ASSERT stops at the first wrong cell instead of
      // reporting up to 2700.
      ASSERT_EQ(console.at(row, col), std::make_pair(L' ', WORD{7})) << row << "," << col;
    }
  }
  EXPECT_EQ(console.cursor.X, 0);
  EXPECT_EQ(console.cursor.Y, 3);
  EXPECT_FALSE(console.ended_line_at.has_value());
}

}  // namespace
}  // namespace aero::host
