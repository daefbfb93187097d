#include "host/win/console_terminal.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "host/screen_layout.h"
#include "host/win/console_keys.h"
#include "pc/cp437.h"

namespace aero::host {

namespace {

// Set by the console control handler when the session ends; set by the console's owner once
// the terminal is put back, which lets the handler return and the system end the process.
HANDLE g_session_ended = nullptr;
HANDLE g_console_done = nullptr;

BOOL WINAPI OnConsoleControl(DWORD type) {
  switch (type) {
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
    case CTRL_BREAK_EVENT:
      SetEvent(g_session_ended);
      // The system gives a closed window about five seconds.
      WaitForSingleObject(g_console_done, 4000);
      return TRUE;
    case CTRL_C_EVENT: {
      // With processed input off, Ctrl+C is the key 3 and does not come here; a console
      // that sends it here all the same (wine's, in a terminal) has it put in as that key.
      INPUT_RECORD key{};
      key.EventType = KEY_EVENT;
      key.Event.KeyEvent = KEY_EVENT_RECORD{TRUE, 1, 'C', 0, {}, LEFT_CTRL_PRESSED};
      key.Event.KeyEvent.uChar.UnicodeChar = 3;
      DWORD written = 0;
      WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), &key, 1, &written);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

ULONGLONG NowMs() { return GetTickCount64(); }

int RemainingMs(int timeout_ms, ULONGLONG start) {
  if (timeout_ms < 0) return -1;
  const ULONGLONG spent = NowMs() - start;
  return spent >= static_cast<ULONGLONG>(timeout_ms) ? 0 : timeout_ms - static_cast<int>(spent);
}

}  // namespace

CHAR_INFO ConsoleCellOf(Cell cell) {
  CHAR_INFO out{};
  out.Char.UnicodeChar = static_cast<WCHAR>(pc::kCp437ToUnicode[cell.ch]);
  out.Attributes = static_cast<WORD>(cell.attr & 0x7F);
  return out;
}

// ---- ProcessConsole ----

ProcessConsole::ProcessConsole()
    : in_(GetStdHandle(STD_INPUT_HANDLE)), out_(GetStdHandle(STD_OUTPUT_HANDLE)) {
  g_session_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_console_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

ProcessConsole::~ProcessConsole() { SetEvent(g_console_done); }

bool ProcessConsole::get_modes(Modes& modes) {
  modes.input_code_page = GetConsoleCP();
  modes.output_code_page = GetConsoleOutputCP();
  return GetConsoleMode(in_, &modes.input) && GetConsoleMode(out_, &modes.output) &&
         GetConsoleCursorInfo(out_, &modes.cursor);
}

void ProcessConsole::set_modes(const Modes& modes) {
  SetConsoleMode(in_, modes.input);
  SetConsoleMode(out_, modes.output);
  SetConsoleCursorInfo(out_, &modes.cursor);
  if (modes.input_code_page != 0) SetConsoleCP(modes.input_code_page);
  if (modes.output_code_page != 0) SetConsoleOutputCP(modes.output_code_page);
}

SMALL_RECT ProcessConsole::window() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out_, &info)) return SMALL_RECT{0, 0, kScreenCols - 1, 23};
  return info.srWindow;
}

void ProcessConsole::write(const std::vector<CHAR_INFO>& cells, COORD size, SMALL_RECT where) {
  WriteConsoleOutputW(out_, cells.data(), size, COORD{0, 0}, &where);
}

void ProcessConsole::move_cursor(COORD where) { SetConsoleCursorPosition(out_, where); }

void ProcessConsole::show_cursor(bool visible) {
  CONSOLE_CURSOR_INFO info{};
  if (!GetConsoleCursorInfo(out_, &info)) return;
  info.bVisible = visible ? TRUE : FALSE;
  SetConsoleCursorInfo(out_, &info);
}

void ProcessConsole::end_line() {
  DWORD written = 0;
  WriteConsoleW(out_, L"\r\n", 2, &written, nullptr);
}

ConsoleDevice::Wait ProcessConsole::wait(int timeout_ms) {
  const HANDLE handles[] = {g_session_ended, in_};
  const DWORD r = WaitForMultipleObjects(
      2, handles, FALSE, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
  if (r == WAIT_OBJECT_0) return Wait::kEnd;
  if (r == WAIT_OBJECT_0 + 1) return Wait::kInput;
  return Wait::kTimeout;
}

bool ProcessConsole::wait_end(int timeout_ms) {
  return WaitForSingleObject(g_session_ended, static_cast<DWORD>(std::max(timeout_ms, 0))) ==
         WAIT_OBJECT_0;
}

std::vector<INPUT_RECORD> ProcessConsole::read() {
  DWORD count = 0;
  if (!GetNumberOfConsoleInputEvents(in_, &count) || count == 0) return {};
  std::vector<INPUT_RECORD> records(count);
  DWORD got = 0;
  if (!ReadConsoleInputW(in_, records.data(), count, &got)) return {};
  records.resize(got);
  return records;
}

void ProcessConsole::bell() {
  DWORD written = 0;
  WriteConsoleW(out_, L"\a", 1, &written, nullptr);
}

// ---- ConsoleTerminal ----

ConsoleTerminal::ConsoleTerminal(ConsoleDevice& device) : device_(device) {
  if (!device_.get_modes(before_)) throw std::runtime_error("needs a console");
  enter();
}

ConsoleTerminal::~ConsoleTerminal() {
  if (suspended_) return;
  // The last screen stays on the console, as it does on a terminal.
  flush();
  leave();
}

void ConsoleTerminal::enter() {
  ConsoleDevice::Modes raw = before_;
  // No processed input (Ctrl+C is a key), no line editing, no echo; size changes come as
  // events. Quick Edit (selecting with the mouse) stays as the user set it.
  raw.input =
      ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS | (before_.input & ENABLE_QUICK_EDIT_MODE);
  raw.cursor.bVisible = FALSE;
  // What the console reads and writes as bytes is UTF-8 while the program runs (its cells
  // are drawn and its keys read in UTF-16 all the same).
  raw.input_code_page = CP_UTF8;
  raw.output_code_page = CP_UTF8;
  device_.set_modes(raw);
  window_ = SMALL_RECT{};
  rows_ = cols_ = 0;
  check_size();
}

void ConsoleTerminal::leave() {
  if (have_grid_ && fits_ && AllGreyBlanks(wanted_)) {
    // " DOS ": the whole window cleared, the prompt at its top left.
    clear_window();
    device_.move_cursor(COORD{window_.Left, window_.Top});
    device_.set_modes(before_);
    return;
  }
  // The line below what was drawn, from its first column.
  const int below = fits_ ? top_ + shown_rows_ - 1 : rows_ - 1;
  device_.move_cursor(COORD{window_.Left, static_cast<SHORT>(window_.Top + std::max(below, 0))});
  device_.set_modes(before_);
  device_.end_line();
}

void ConsoleTerminal::put_back() noexcept {
  if (suspended_) return;
  suspended_ = true;
  leave();
}

void ConsoleTerminal::suspend() {
  if (suspended_) return;
  flush();
  leave();
  suspended_ = true;
}

void ConsoleTerminal::resume() {
  if (!suspended_) return;
  suspended_ = false;
  enter();
}

void ConsoleTerminal::stage(const Grid& grid, const CursorState& cursor) {
  if (have_grid_ && cursor == cursor_ && grid == wanted_) return;
  wanted_ = grid;
  cursor_ = cursor;
  have_grid_ = true;
  dirty_ = true;
}

void ConsoleTerminal::flush() {
  if (suspended_ || !fits_ || !have_grid_ || !dirty_) return;
  dirty_ = false;
  // Only the rows from the first to the last that changed.
  int first = 0, last = 0;
  for (int r = 1; r <= shown_rows_; ++r) {
    bool same = shown_.has_value();
    for (int c = 1; same && c <= kScreenCols; ++c) same = shown_->at(r, c) == wanted_.at(r, c);
    if (same) continue;
    if (first == 0) first = r;
    last = r;
  }
  if (first != 0) {
    std::vector<CHAR_INFO> cells;
    cells.reserve(static_cast<size_t>(last - first + 1) * kScreenCols);
    for (int r = first; r <= last; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) cells.push_back(ConsoleCellOf(wanted_.at(r, c)));
    }
    const auto x = static_cast<SHORT>(window_.Left + left_);
    const auto y = static_cast<SHORT>(window_.Top + top_);
    device_.write(
        cells, COORD{kScreenCols, static_cast<SHORT>(last - first + 1)},
        SMALL_RECT{x, static_cast<SHORT>(y + first - 1), static_cast<SHORT>(x + kScreenCols - 1),
                   static_cast<SHORT>(y + last - 1)});
    shown_ = wanted_;
  }
  const CursorCell at = CursorCellOf(cursor_, shown_rows_);
  device_.move_cursor(COORD{static_cast<SHORT>(window_.Left + left_ + at.col - 1),
                            static_cast<SHORT>(window_.Top + top_ + at.row - 1)});
  device_.show_cursor(at.visible);
}

void ConsoleTerminal::clear_window() {
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = 7;
  const std::vector<CHAR_INFO> cells(static_cast<size_t>(rows_) * cols_, blank);
  device_.write(cells, COORD{static_cast<SHORT>(cols_), static_cast<SHORT>(rows_)}, window_);
}

void ConsoleTerminal::redraw_whole() {
  shown_.reset();
  if (suspended_ || rows_ <= 0 || cols_ <= 0) return;
  clear_window();
  if (!fits_) {
    const SizeNotice notice = SizeNoticeFor(rows_, cols_);
    std::vector<CHAR_INFO> cells;
    for (char ch : notice.text) cells.push_back(ConsoleCellOf(Cell{static_cast<uint8_t>(ch), 7}));
    if (!cells.empty()) {
      const auto x = static_cast<SHORT>(window_.Left + notice.col);
      const auto y = static_cast<SHORT>(window_.Top + notice.row);
      device_.write(cells, COORD{static_cast<SHORT>(cells.size()), 1},
                    SMALL_RECT{x, y, static_cast<SHORT>(x + cells.size() - 1), y});
    }
    device_.show_cursor(false);
    return;
  }
  dirty_ = have_grid_;
  flush();
}

void ConsoleTerminal::check_size() {
  const SMALL_RECT w = device_.window();
  if (w.Left == window_.Left && w.Top == window_.Top && w.Right == window_.Right &&
      w.Bottom == window_.Bottom && rows_ > 0) {
    return;
  }
  window_ = w;
  rows_ = w.Bottom - w.Top + 1;
  cols_ = w.Right - w.Left + 1;
  const ScreenLayout layout = LayOutScreen(rows_, cols_);
  fits_ = layout.fits;
  top_ = layout.top;
  left_ = layout.left;
  shown_rows_ = layout.rows;
  redraw_whole();
}

void ConsoleTerminal::take_events() {
  std::vector<ConsoleKeyEvent> events;
  for (const INPUT_RECORD& record : device_.read()) {
    if (record.EventType != KEY_EVENT) continue;  // sizes are looked at anyway
    const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
    events.push_back(ConsoleKeyEvent{k.bKeyDown != FALSE, k.wRepeatCount, k.wVirtualKeyCode,
                                     static_cast<char16_t>(k.uChar.UnicodeChar),
                                     static_cast<uint32_t>(k.dwControlKeyState),
                                     k.wVirtualScanCode});
  }
  for (Input& input : InputsOf(events)) queue_.push_back(std::move(input));
}

std::optional<Input> ConsoleTerminal::next_input() {
  // While the window is too small for the program, keys wait in the queue.
  if (!fits_ || queue_.empty()) return std::nullopt;
  Input input = std::move(queue_.front());
  queue_.pop_front();
  return input;
}

std::optional<Input> ConsoleTerminal::read_input(int timeout_ms) {
  if (ended_) throw HangUp{};
  take_events();
  check_size();
  if (std::optional<Input> input = next_input()) return input;
  flush();
  const ULONGLONG start = NowMs();
  for (;;) {
    const ConsoleDevice::Wait got = device_.wait(RemainingMs(timeout_ms, start));
    if (got == ConsoleDevice::Wait::kEnd) {
      ended_ = true;
      throw HangUp{};
    }
    take_events();
    check_size();
    if (std::optional<Input> input = next_input()) return input;
    if (got == ConsoleDevice::Wait::kTimeout || RemainingMs(timeout_ms, start) == 0) {
      return std::nullopt;
    }
    flush();
  }
}

void ConsoleTerminal::pause(int ms) {
  if (ended_) throw HangUp{};
  check_size();
  flush();
  const ULONGLONG start = NowMs();
  // In steps, so that a change of size is drawn within a tenth of a second; keys stay in the
  // console's queue.
  for (int left = ms; left > 0; left = RemainingMs(ms, start)) {
    if (device_.wait_end(std::min(left, 100))) {
      ended_ = true;
      throw HangUp{};
    }
    check_size();
    flush();
  }
}

void ConsoleTerminal::bell() {
  flush();
  device_.bell();
}

// ---- ProcessConsoleTerminal ----

namespace {
std::atomic<ProcessConsoleTerminal*> g_process_terminal{nullptr};
}  // namespace

ProcessConsoleTerminal::ProcessConsoleTerminal() : ConsoleTerminal(console) {
  g_process_terminal.store(this);
}

ProcessConsoleTerminal::~ProcessConsoleTerminal() { g_process_terminal.store(nullptr); }

void PutConsoleBackAfterCrash() noexcept {
  if (ProcessConsoleTerminal* terminal = g_process_terminal.exchange(nullptr)) {
    terminal->put_back();
  }
}

}  // namespace aero::host
