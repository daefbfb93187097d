#include "host/tty_terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <utility>

#include "host/screen_layout.h"
#include "host/signals.h"
#include "host/terminfo_strings.h"
#include "host/tty_modes.h"

namespace aero::host {

namespace {

// How often a write that waits for stopped output looks for a hang-up that came meanwhile.
constexpr int kStoppedOutputLookMs = 100;

int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
}

int64_t NowMs() { return NowUs() / 1000; }

}  // namespace

bool TtyTerminal::IsTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

TtyTerminal::TtyTerminal() {
  if (!SaveTtyModes()) throw std::runtime_error("the standard input is not a terminal");
  std::string error;
  if (!SetUpTerminfo(error)) throw std::runtime_error(error);
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  writer_.emplace(ReadTerminalCaps(), utf8);
  decoder_ = InputDecoder(BuildKeyTable(ReadKeyStrings()));
  // The keypad's application mode (smkx): the key strings of the entry are those it sends.
  // Bracketed paste where the terminal takes it, so that a paste is never read as keys.
  const BracketedPaste paste = BracketedPasteBytes();
  enter_bytes_ = CapabilityBytes("smkx") + paste.on;
  const std::string sgr0 = CapabilityBytes("sgr0");
  const std::string rmacs = CapabilityBytes("rmacs");
  exit_bytes_ = CapabilityBytes("rmkx") + paste.off + sgr0;
  if (!rmacs.empty() && sgr0.find(rmacs) == std::string::npos) exit_bytes_ += rmacs;
  exit_bytes_ += CapabilityBytes("cnorm");
  bell_bytes_ = CapabilityBytes("bel");
  if (bell_bytes_.empty()) bell_bytes_ = "\a";
  if (!InstallSignalHandlers()) throw std::runtime_error("no pipe for the signal handlers");
  enter();
}

TtyTerminal::~TtyTerminal() {
  if (!suspended_) {
    flush();
    leave_terminal();
  }
  SetCrashLeaveBytes({});
  RestoreSignalHandlers();
}

void TtyTerminal::read_size() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
  } else if (rows_ == 0) {
    rows_ = kScreenRows - 1;
    cols_ = kScreenCols;
  }
  writer_->set_size(rows_, cols_);
}

void TtyTerminal::compute_layout() {
  layout_ = LayOutScreen(rows_, cols_);
  SetCrashLeaveBytes(exit_bytes_ + leave_bytes());
}

void TtyTerminal::enter() {
  MakeTtyRaw();
  writer_->forget();
  writer_->hide_cursor();
  if (!write_all(enter_bytes_ + writer_->take())) hung_up_ = true;
  read_size();
  redraw_whole();
}

void TtyTerminal::stage(const Grid& grid, const CursorState& cursor) {
  const bool same_cursor =
      cursor.row == cursor_.row && cursor.col == cursor_.col && cursor.visible == cursor_.visible &&
      cursor.focus_row == cursor_.focus_row && cursor.focus_col == cursor_.focus_col &&
      cursor.focus_length == cursor_.focus_length;
  if (have_grid_ && same_cursor && grid == wanted_) return;
  wanted_ = grid;
  cursor_ = cursor;
  have_grid_ = true;
  dirty_ = true;
}

void TtyTerminal::flush() {
  if (suspended_ || !layout_.fits || !have_grid_ || !dirty_) return;
  dirty_ = false;
  const CursorCell at = CursorCellOf(cursor_, layout_.rows);
  if (!at.visible) writer_->hide_cursor();
  writer_->draw(wanted_, layout_.rows, layout_.top, layout_.left,
                {cursor_.focus_row, cursor_.focus_col, cursor_.focus_length});
  if (at.visible) {
    writer_->show_cursor(layout_.top + at.row - 1, layout_.left + at.col - 1);
  } else {
    // Hidden, the cursor still stands where the user works, for magnifiers and readers.
    writer_->park_cursor(layout_.top + at.row - 1, layout_.left + at.col - 1);
  }
  send_output();
}

void TtyTerminal::redraw_whole() {
  compute_layout();
  // Whatever happened meanwhile (a resize, another program) may have changed anything.
  writer_->forget();
  if (!layout_.fits) {
    const SizeNotice notice = SizeNoticeFor(rows_, cols_);
    writer_->clear();
    writer_->hide_cursor();
    writer_->put_text(notice.row, notice.col, notice.text);
    send_output();
    return;
  }
  writer_->clear();
  writer_->hide_cursor();
  if (have_grid_) {
    dirty_ = true;
    flush();
  } else {
    send_output();
  }
}

void TtyTerminal::send_output() {
  writer_->take_into(frame_);
  if (!write_all(frame_)) hung_up_ = true;
}

bool TtyTerminal::write_all(std::string_view bytes) {
  bool other_signal = false;  // the pipe holds something for the wait: poll on output alone
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Output is stopped (Ctrl+S outside, a reader that does not read): wait, but give
      // way to a hang-up or termination.
      if (hung_up_ || HangUpPending()) return false;
      pollfd fds[2] = {{STDOUT_FILENO, POLLOUT, 0}, {SignalPipe(), POLLIN, 0}};
      const nfds_t count = other_signal || SignalPipe() < 0 ? 1 : 2;
      if (poll(fds, count, kStoppedOutputLookMs) < 0 && errno != EINTR) return false;
      if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
      if (count == 2 && (fds[1].revents & POLLIN)) other_signal = true;
      continue;
    }
    return false;
  }
  return true;
}

void TtyTerminal::handle_events() {
  const unsigned events = TakeSignalEvents();
  if (events & kHangUpEvent) hung_up_ = true;
  if (hung_up_) throw HangUp{};
  if (suspended_) return;
  if (events & kStopEvent) {
    stop_for_job_control();
  } else if (events & kContinueEvent) {
    // Stopped by someone else (SIGSTOP): whoever ran meanwhile may have changed the modes
    // and the picture.
    enter();
  } else if (events & kResizeEvent) {
    read_size();
    redraw_whole();
  }
}

void TtyTerminal::stop_for_job_control() {
  suspend();
  // SIGSTOP rather than SIGTSTP: a stop signal of the terminal is discarded in an orphaned
  // process group, and the program must stop when it was asked to.
  raise(SIGSTOP);
  resume();
  // The continue that woke the program is drawn already; a hang-up meanwhile is not lost,
  // nor a resize that came while the picture was drawn again.
  const unsigned events = TakeSignalEvents();
  if (events & kHangUpEvent) hung_up_ = true;
  if (events & kResizeEvent) {
    read_size();
    redraw_whole();
  }
}

bool TtyTerminal::wait_input(int ms) {
  if (const auto due = decoder_.due_us()) {
    const int64_t until_due = std::max<int64_t>(0, (*due - NowUs() + 999) / 1000);
    if (ms < 0 || until_due < ms) ms = static_cast<int>(until_due);
  }
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {SignalPipe(), POLLIN, 0}};
  const int n = poll(fds, 2, ms);
  if (n < 0) return errno == EINTR;
  if (n == 0) {
    // Nothing came until now: the next read_input need not look again before it draws.
    caught_up_ = true;
    release_held();
    return false;
  }
  if (fds[1].revents & POLLIN) DrainSignalPipe();
  if (fds[0].revents & POLLIN) {
    read_keys();
  } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    hung_up_ = true;
  }
  return true;
}

void TtyTerminal::read_keys() {
  char buf[4096];
  caught_up_ = false;
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
    if (got > 0) {
      const int64_t now = NowUs();
      decoder_.feed(std::string_view(buf, static_cast<size_t>(got)), now, queue_);
      if (static_cast<size_t>(got) < sizeof buf) {
        caught_up_ = true;
        return;
      }
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      caught_up_ = true;
      return;
    }
    // End of file or a read error: the terminal is gone.
    hung_up_ = true;
    return;
  }
}

void TtyTerminal::release_held() { decoder_.release(NowUs(), queue_); }

std::optional<Input> TtyTerminal::next_input() {
  handle_events();
  release_held();
  // While the screen is too small for the program, keys wait in the queue.
  if (!layout_.fits || queue_.empty()) return std::nullopt;
  Input input = std::move(queue_.front());
  queue_.pop_front();
  return input;
}

// The rules of time. The program waits only in read_input and pause (the bell and the end
// draw too, but never wait), and all that time decides about the terminal is decided here:
// - Drawing: stage() only takes the grid. What was staged last is drawn when the program
//   is about to wait: read_input first takes the keys already typed (a look that does not
//   wait), and draws only when none is there, so a paste or a quick typist is drawn once,
//   when the program has caught up; pause draws before it waits. The look is left out when
//   the last wait found nothing or its read came back short (it took all there was), and
//   the decoder holds no start of more: a key alone then costs a poll, a read and a write,
//   and an idle second of the editor's clock a poll and a write.
// - The ESC delay: a lone ESC, or a key of the table that a longer one begins, is given out
//   kEscapeDelayUs (25 ms) after its last byte unless more bytes come first.
// - The sequence wait: once an introducer came (ESC [, ESC O, ESC ], ESC P, ...), the rest
//   of its sequence is waited for across reads for up to kSequenceWaitUs (1 s) from the
//   introducer; then what came is dropped.
// - The paste's end: a bracketed paste ends at its end marker, or, when that never comes,
//   after a pause of kSequenceWaitUs from its last byte.
//   No wait runs past the time held bytes are due (InputDecoder::due_us): wait_input
//   shortens its poll to that time and gives out or drops what is held then.
// - The clock: the editor's key poll (Keyboard::PollInput) waits until the shown second is
//   over, plus kClockMarginMs, so that the idle editor wakes once a second to show the
//   clock and at no other time; a screen that only reads keys waits without a limit.
// - The hang-up: SIGHUP, SIGTERM and the other ending signals, end of file or a read error
//   on stdin, and output the terminal no longer takes are recorded (hung_up_), and the next
//   read_input or pause throws HangUp (handle_events), before it looks for keys; so a
//   hang-up comes out of whichever key read or pause the program is in. A write waiting on
//   stopped output gives way to it. The editor saves its text on the way out; main exits 0.
std::optional<Input> TtyTerminal::read_input(int timeout_ms) {
  const int64_t deadline = timeout_ms < 0 ? -1 : NowUs() + int64_t{timeout_ms} * 1000;
  for (;;) {
    if (auto input = next_input()) return input;
    // Keys already typed are taken before the screen is drawn.
    const bool look = !std::exchange(caught_up_, false) || decoder_.due_us().has_value();
    if (look && wait_input(0)) continue;
    flush();
    const int left =
        deadline < 0 ? -1
                     : static_cast<int>(std::max<int64_t>(0, (deadline - NowUs() + 999) / 1000));
    // A wait that ran out at the time limit is the end: no look again.
    if (!wait_input(left) && deadline >= 0 && NowUs() >= deadline) {
      return next_input();
    }
  }
}

void TtyTerminal::pause(int ms) {
  handle_events();
  flush();
  const int64_t deadline = NowMs() + std::max(ms, 0);
  for (;;) {
    handle_events();
    const int64_t left = deadline - NowMs();
    if (left <= 0) return;
    wait_input(static_cast<int>(left));
  }
}

void TtyTerminal::bell() {
  if (suspended_) return;
  flush();
  if (!write_all(bell_bytes_)) hung_up_ = true;
}

void TtyTerminal::suspend() {
  if (suspended_) return;
  flush();
  leave_terminal();
  suspended_ = true;
}

void TtyTerminal::resume() {
  if (!suspended_) return;
  suspended_ = false;
  enter();
}

std::string TtyTerminal::leave_bytes() {
  // Column 1 of the row below the picture; at the bottom of the terminal, a new line there.
  const int below = layout_.fits ? layout_.top + layout_.rows : rows_;
  if (below < rows_) return CursorAddressBytes(below, 0);
  return CursorAddressBytes(rows_ - 1, 0) + "\r\n";
}

void TtyTerminal::leave_terminal() {
  std::string out;
  if (have_grid_ && layout_.fits && AllGreyBlanks(wanted_)) {
    // " DOS ": the whole terminal cleared, the prompt at its top left.
    writer_->clear_to(7);
    writer_->restore();
    writer_->take_into(out);
    out += exit_bytes_;
    out += CursorAddressBytes(0, 0);
  } else {
    writer_->restore();
    writer_->take_into(out);
    out += exit_bytes_;
    out += leave_bytes();
  }
  write_all(out);
  RestoreTtyModes();
}

}  // namespace aero::host
