#include "services/host/ncurses_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "services/host/terminfo_strings.h"

// Last: curses.h defines macros (erase, clear, refresh, OK, ...) that other headers dislike.
#include <curses.h>

namespace aero::host {

namespace {

// How long a short read counts as having found everything typed so far.
constexpr int64_t kJustDrainedUs = 1000;

constexpr std::string_view kSizeNotice = "Please make this terminal 80 x 24 or larger";
constexpr std::string_view kShortSizeNotice = "80 x 24 or more";

// What the signal handlers record. They only set bits and write the wake-up pipe; the key
// wait acts on them.
constexpr unsigned kHangUpBit = 1;
constexpr unsigned kResizeBit = 2;
constexpr unsigned kStopBit = 4;
constexpr unsigned kContinueBit = 8;
std::atomic<unsigned> g_pending{0};
int g_wake_read = -1;
int g_wake_write = -1;

// A wait for a key blocks in read itself: a poll before the read would cost a system call,
// and a disarmed timer after it another, between the key and its answer.
// - The wait's time limit is a timer whose signal (kLimitSignal) is restarted like the
//   others, so that it harms nothing when it comes after the wait; it is left armed.
// - g_waiting is set from just before the last look at what the handlers recorded until
//   the read returns. A handler that runs meanwhile, for the time limit or for any recorded
//   signal, may have come before the read started, or in it (and the read restarts), so it
//   arms the kick: a second timer, repeating until the wait disarms it, whose signal
//   (kKickSignal) is not restarted and so ends the read.
constexpr int kLimitSignal = SIGALRM;
const int kKickSignal = SIGRTMIN;
constexpr int64_t kKickFirstNs = 20'000;
constexpr int64_t kKickEveryNs = 1'000'000;
timer_t g_limit_timer{};
timer_t g_kick_timer{};
bool g_have_timers = false;
std::atomic<bool> g_waiting{false};
std::atomic<bool> g_limit_set{false};
std::atomic<bool> g_kick_set{false};
std::atomic<bool> g_limit_reached{false};

// A zero first time disarms.
void SetTimer(timer_t timer, int64_t first_ns, int64_t every_ns) {
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(first_ns / 1'000'000'000);
  when.it_value.tv_nsec = static_cast<long>(first_ns % 1'000'000'000);
  when.it_interval.tv_sec = static_cast<time_t>(every_ns / 1'000'000'000);
  when.it_interval.tv_nsec = static_cast<long>(every_ns % 1'000'000'000);
  timer_settime(timer, 0, &when, nullptr);
}

void DisarmIfSet(std::atomic<bool>& set, timer_t timer) {
  if (set.exchange(false)) SetTimer(timer, 0, 0);
}

// Makes sure a read being entered, or under way, ends soon. Safe in a signal handler.
void BreakWait() {
  if (g_have_timers && g_waiting.load() && !g_kick_set.exchange(true)) {
    SetTimer(g_kick_timer, kKickFirstNs, kKickEveryNs);
  }
}

void OnLimit(int) {
  const int saved_errno = errno;
  g_limit_reached.store(true);
  BreakWait();
  errno = saved_errno;
}

void OnKick(int) {}

// For the fatal-signal handler: the modes to restore and the bytes that take the terminal
// out of the program's modes (attributes, cursor, keypad), prepared while it is safe.
termios g_saved_modes{};
char g_leave_bytes[256];
size_t g_leave_length = 0;

constexpr int kRecordedSignals[] = {SIGWINCH, SIGHUP, SIGTERM, SIGINT, SIGTSTP, SIGCONT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};
const int kHandledSignals[] = {SIGWINCH, SIGHUP,  SIGTERM, SIGINT,       SIGTSTP,
                               SIGCONT,  SIGSEGV, SIGABRT, SIGBUS,       SIGFPE,
                               SIGILL,   SIGQUIT, kLimitSignal, kKickSignal};
struct sigaction g_previous[std::size(kHandledSignals)];
sigset_t g_previous_mask;

void OnRecordedSignal(int sig) {
  const int saved_errno = errno;
  unsigned bit = 0;
  switch (sig) {
    case SIGWINCH:
      bit = kResizeBit;
      break;
    case SIGTSTP:
      bit = kStopBit;
      break;
    case SIGCONT:
      bit = kContinueBit;
      break;
    default:
      bit = kHangUpBit;
      break;
  }
  g_pending.fetch_or(bit);
  if (g_wake_write >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = write(g_wake_write, &byte, 1);
  }
  BreakWait();
  errno = saved_errno;
}

void OnFatalSignal(int sig) {
  if (g_leave_length > 0) {
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, g_leave_bytes, g_leave_length);
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
  // SA_RESETHAND has put the default action back: the signal ends the program as it would
  // have without us.
  raise(sig);
}

bool CreateTimers() {
  sigevent limit{};
  limit.sigev_notify = SIGEV_SIGNAL;
  limit.sigev_signo = kLimitSignal;
  if (timer_create(CLOCK_MONOTONIC, &limit, &g_limit_timer) != 0) return false;
  sigevent kick{};
  kick.sigev_notify = SIGEV_SIGNAL;
  kick.sigev_signo = kKickSignal;
  if (timer_create(CLOCK_MONOTONIC, &kick, &g_kick_timer) == 0) return true;
  timer_delete(g_limit_timer);
  return false;
}

void InstallHandlers() {
  for (size_t i = 0; i < std::size(kHandledSignals); ++i) {
    sigaction(kHandledSignals[i], nullptr, &g_previous[i]);
  }
  struct sigaction recorded {};
  recorded.sa_handler = OnRecordedSignal;
  sigemptyset(&recorded.sa_mask);
  recorded.sa_flags = SA_RESTART;
  for (int sig : kRecordedSignals) sigaction(sig, &recorded, nullptr);
  struct sigaction limit = recorded;
  limit.sa_handler = OnLimit;
  sigaction(kLimitSignal, &limit, nullptr);
  // Not restarted: its purpose is to end the read it comes in.
  struct sigaction kick {};
  kick.sa_handler = OnKick;
  sigemptyset(&kick.sa_mask);
  kick.sa_flags = 0;
  sigaction(kKickSignal, &kick, nullptr);
  struct sigaction fatal {};
  fatal.sa_handler = OnFatalSignal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : kFatalSignals) sigaction(sig, &fatal, nullptr);
  // A wait would never end if whoever started the program had left these blocked.
  sigset_t timers;
  sigemptyset(&timers);
  sigaddset(&timers, kLimitSignal);
  sigaddset(&timers, kKickSignal);
  sigprocmask(SIG_UNBLOCK, &timers, &g_previous_mask);
}

void RestoreHandlers() {
  sigprocmask(SIG_SETMASK, &g_previous_mask, nullptr);
  for (size_t i = 0; i < std::size(kHandledSignals); ++i) {
    sigaction(kHandledSignals[i], &g_previous[i], nullptr);
  }
}

int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
}

int64_t NowMs() { return NowUs() / 1000; }

}  // namespace

bool NcursesTerminal::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone made the terminal non-blocking: wait until it takes more.
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      if (poll(&out, 1, -1) < 0 && errno != EINTR) return false;
      if (out.revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool NcursesTerminal::IsTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

NcursesTerminal::NcursesTerminal() {
  if (tcgetattr(STDIN_FILENO, &saved_modes_) != 0) {
    throw std::runtime_error("the standard input is not a terminal");
  }
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("no wake-up pipe");
  g_wake_read = fds[0];
  g_wake_write = fds[1];
  g_saved_modes = saved_modes_;
  g_pending.store(0);

  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    close(g_wake_read);
    close(g_wake_write);
    g_wake_read = g_wake_write = -1;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes_);
    throw std::runtime_error("unknown terminal type");
  }
  set_term(screen_);
  const std::string undo_alternate_screen = DropAlternateScreen();
  raw();
  noecho();
  nonl();
  // The keypad's application mode (smkx): the key strings of the entry are those it sends.
  keypad(stdscr, TRUE);
  // So that the one refresh ncurses makes (below) never looks at stdin for keys typed ahead.
  typeahead(-1);

  // Flow control, signal keys and input translation off, whatever raw() left; output goes
  // out as it is written (the writer sends no line feed or tab to move), so the terminal
  // line does not look at every byte of every frame.
  termios modes{};
  tcgetattr(STDIN_FILENO, &modes);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ISTRIP | INLCR | IGNCR | ICRNL);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_lflag &= ~static_cast<tcflag_t>(ISIG | IEXTEN | ICANON | ECHO);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  def_prog_mode();

  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  writer_.emplace(ReadTerminalCaps(), utf8);
  decoder_ = InputDecoder(BuildKeyTable(ReadKeyStrings()));

  const std::string leave = CapabilityBytes("sgr0") + CapabilityBytes("op") +
                            CapabilityBytes("cnorm") + CapabilityBytes("rmkx");
  if (leave.size() <= sizeof g_leave_bytes) {
    std::memcpy(g_leave_bytes, leave.data(), leave.size());
    g_leave_length = leave.size();
  }

  g_have_timers = CreateTimers();
  InstallHandlers();
  // Send what newterm queued (the switch to the alternate screen among it), then switch
  // back; the first drawing then clears the normal screen. The cursor is hidden only
  // after it: leaving the alternate screen may restore the cursor's visibility. From here
  // on stdscr stays untouched, so that ncurses never draws again: a key read refreshes
  // only a window that changed.
  wrefresh(stdscr);
  if (!WriteAll(undo_alternate_screen)) hung_up_ = true;
  rows_ = LINES;
  cols_ = COLS;
  writer_->set_size(rows_, cols_);
  writer_->hide_cursor();
  send_output();
  compute_layout();
  if (layout_ == Layout::kTooSmall) redraw_whole();
}

NcursesTerminal::~NcursesTerminal() {
  if (!suspended_) {
    flush();
    leave_terminal();
  }
  if (g_have_timers) {
    timer_delete(g_limit_timer);
    timer_delete(g_kick_timer);
    g_have_timers = false;
  }
  RestoreHandlers();
  delscreen(screen_);
  g_leave_length = 0;
  close(g_wake_read);
  close(g_wake_write);
  g_wake_read = g_wake_write = -1;
}

void NcursesTerminal::compute_layout() {
  if (rows_ >= kScreenRows && cols_ >= kScreenCols) {
    layout_ = Layout::kFull;
    top_ = (rows_ - kScreenRows) / 2;
    left_ = (cols_ - kScreenCols) / 2;
  } else if (rows_ == kScreenRows - 1 && cols_ >= kScreenCols) {
    layout_ = Layout::kShort;
    top_ = 0;
    left_ = (cols_ - kScreenCols) / 2;
  } else {
    layout_ = Layout::kTooSmall;
    top_ = left_ = 0;
  }
}

void NcursesTerminal::present(const Grid& grid, const CursorState& cursor, RowSet changed) {
  if (!have_grid_) changed = kAllRows;
  // Most frames change a row or two: only those are taken.
  for (int row = 1; row <= kScreenRows; ++row) {
    if (changed & RowBit(row)) {
      std::memcpy(&last_.at(row, 1), &grid.at(row, 1), sizeof(Cell) * kScreenCols);
    }
  }
  presented_rows_ |= changed;
  last_cursor_ = cursor;
  have_grid_ = true;
}

void NcursesTerminal::flush() {
  if (suspended_ || layout_ == Layout::kTooSmall || !have_grid_) return;
  draw();
}

void NcursesTerminal::draw() {
  const bool same_cursor = drawn_cursor_.row == last_cursor_.row &&
                           drawn_cursor_.col == last_cursor_.col &&
                           drawn_cursor_.visible == last_cursor_.visible;
  // Rows not presented since the last draw are on the terminal as they are in last_; of the
  // others, those that differ from what was drawn.
  const RowSet rows_to_check = drawn_valid_ ? presented_rows_ : kAllRows;
  RowSet differing = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    if ((rows_to_check & RowBit(row)) &&
        std::memcmp(&drawn_.at(row, 1), &last_.at(row, 1), sizeof(Cell) * kScreenCols) != 0) {
      differing |= RowBit(row);
    }
  }
  if (drawn_valid_ && same_cursor && differing == 0) {
    presented_rows_ = 0;
    return;
  }
  const int rows = layout_ == Layout::kShort ? kScreenRows - 1 : kScreenRows;
  const bool show = last_cursor_.visible && last_cursor_.row >= 1 && last_cursor_.row <= rows &&
                    last_cursor_.col >= 1 && last_cursor_.col <= kScreenCols;
  if (!drawn_valid_) writer_->clear();
  if (!show) writer_->hide_cursor();
  auto unchanged = [this](int row, int col) {
    return drawn_valid_ && drawn_.at(row, col) == last_.at(row, col);
  };
  // Each stretch of changed cells goes out as one: runs of equal cells in it cost less.
  for (int row = 1; row <= rows; ++row) {
    if (drawn_valid_ && !(differing & RowBit(row))) continue;
    int col = 1;
    while (col <= kScreenCols) {
      if (unchanged(row, col)) {
        ++col;
        continue;
      }
      int end = col + 1;
      while (end <= kScreenCols && !unchanged(row, end)) ++end;
      writer_->put(top_ + row - 1, left_ + col - 1,
                   std::span<const Cell>(&last_.at(row, col), static_cast<size_t>(end - col)));
      col = end;
    }
  }
  // A hidden cursor stays wherever the last write left it: fewer bytes.
  if (show) writer_->show_cursor(top_ + last_cursor_.row - 1, left_ + last_cursor_.col - 1);
  send_output();
  for (int row = 1; row <= kScreenRows; ++row) {
    if (rows_to_check & RowBit(row)) {
      std::memcpy(&drawn_.at(row, 1), &last_.at(row, 1), sizeof(Cell) * kScreenCols);
    }
  }
  presented_rows_ = 0;
  drawn_cursor_ = last_cursor_;
  drawn_valid_ = true;
  check_output();
}

void NcursesTerminal::redraw_whole() {
  compute_layout();
  // Whatever happened meanwhile (a resize, another program) may have changed anything.
  writer_->forget();
  drawn_valid_ = false;
  if (layout_ == Layout::kTooSmall) {
    std::string_view notice =
        static_cast<int>(kSizeNotice.size()) <= cols_ ? kSizeNotice : kShortSizeNotice;
    if (static_cast<int>(notice.size()) > cols_) notice = notice.substr(0, cols_);
    const int x = (cols_ - static_cast<int>(notice.size())) / 2;
    writer_->clear();
    writer_->hide_cursor();
    writer_->put_text(rows_ / 2, x, notice);
    send_output();
    check_output();
    return;
  }
  if (have_grid_) {
    draw();
  } else {
    writer_->clear();
    send_output();
    check_output();
  }
}

void NcursesTerminal::send_output() {
  writer_->take_into(frame_);
  if (!WriteAll(frame_)) hung_up_ = true;
}

void NcursesTerminal::on_resize() {
  winsize ws{};
  // ncurses is not told (resize_term would make it redraw its own empty screen); key
  // decoding does not depend on the size.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
  }
  writer_->set_size(rows_, cols_);
  redraw_whole();
}

void NcursesTerminal::handle_events() {
  const unsigned pending = g_pending.exchange(0);
  if (pending & kHangUpBit) hung_up_ = true;
  if (hung_up_) throw HangUp{};
  if (suspended_) return;
  if (pending & kStopBit) {
    stop_for_job_control();
  } else if (pending & kContinueBit) {
    // Stopped by someone else (SIGSTOP): whoever ran meanwhile may have changed the modes
    // and the picture.
    reset_prog_mode();
    on_resize();
  } else if (pending & kResizeBit) {
    on_resize();
  }
}

void NcursesTerminal::stop_for_job_control() {
  suspend();
  // SIGSTOP rather than SIGTSTP: a stop signal of the terminal is discarded in an orphaned
  // process group, and the program must stop when it was asked to.
  raise(SIGSTOP);
  resume();
  g_pending.fetch_and(~kContinueBit);
}

bool NcursesTerminal::wait_input(int ms) {
  if (const auto due = decoder_.due_us()) {
    const int64_t until_due = std::max<int64_t>(0, (*due - NowUs() + 999) / 1000);
    if (ms < 0 || until_due < ms) ms = static_cast<int>(until_due);
  }
  if (ms != 0 && g_have_timers && !input_nonblocking_) return wait_in_read(ms);
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake_read, POLLIN, 0}};
  const int n = poll(fds, 2, ms);
  if (n <= 0) {
    release_held();
    return false;
  }
  if (fds[1].revents & POLLIN) {
    char buf[64];
    while (read(g_wake_read, buf, sizeof buf) > 0) {
    }
  }
  if (fds[0].revents & POLLIN) read_keys();
  if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) hung_up_ = true;
  return true;
}

bool NcursesTerminal::wait_in_read(int ms) {
  g_limit_reached.store(false);
  if (ms > 0) {
    g_limit_set.store(true);
    SetTimer(g_limit_timer, int64_t{ms} * 1'000'000, 0);
  } else {
    DisarmIfSet(g_limit_set, g_limit_timer);
  }
  g_waiting.store(true);
  // From here a signal ends the read, or comes before it and is seen now.
  if (!g_limit_reached.load() && g_pending.load() == 0) read_keys();
  g_waiting.store(false);
  DisarmIfSet(g_kick_set, g_kick_timer);
  if (g_limit_reached.load()) release_held();
  return true;
}

void NcursesTerminal::disarm_timers() {
  if (!g_have_timers) return;
  DisarmIfSet(g_limit_set, g_limit_timer);
  DisarmIfSet(g_kick_set, g_kick_timer);
}

void NcursesTerminal::read_keys() {
  char buf[4096];
  // The first read waits for a key, unless poll has found stdin readable, and returns what
  // has come so far (VMIN is 1): some bytes, or 0 or an error at the end of the terminal.
  // Only a full buffer asks for more, and then only for what FIONREAD reports, so that no
  // later read blocks.
  for (bool first = true;; first = false) {
    size_t want = sizeof buf;
    if (!first) {
      int waiting = 0;
      if (ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0 || waiting <= 0) return;
      want = std::min<size_t>(static_cast<size_t>(waiting), sizeof buf);
    }
    const ssize_t got = read(STDIN_FILENO, buf, want);
    if (got > 0) {
      const int64_t now = NowUs();
      decoder_.feed(std::string_view(buf, static_cast<size_t>(got)), now, queue_);
      if (static_cast<size_t>(got) < want) {
        drained_us_ = now;
        return;
      }
      continue;
    }
    if (got < 0 && errno == EINTR) {
      if (first) return;  // the wait is begun again
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone made the terminal non-blocking: from now on poll waits for keys.
      if (first) input_nonblocking_ = true;
      return;
    }
    hung_up_ = true;
    return;
  }
}

void NcursesTerminal::release_held() { decoder_.release(NowUs(), queue_); }

void NcursesTerminal::check_output() {
  pollfd out{STDOUT_FILENO, 0, 0};
  if (poll(&out, 1, 0) > 0 && (out.revents & (POLLHUP | POLLERR | POLLNVAL))) hung_up_ = true;
}

std::optional<Key> NcursesTerminal::read_key(int timeout_ms) {
  const int64_t deadline = timeout_ms < 0 ? -1 : NowMs() + timeout_ms;
  for (;;) {
    handle_events();
    release_held();
    if (layout_ != Layout::kTooSmall && !queue_.empty()) {
      const Key key = queue_.front();
      queue_.pop_front();
      return key;
    }
    // Keys already typed are taken before the screen is drawn, so a paste or a quick typist
    // is shown once, when the program has caught up. A read that came back short a moment
    // ago found nothing more waiting: asking again would only delay the picture.
    const bool just_drained = drained_us_ >= 0 && NowUs() - drained_us_ < kJustDrainedUs;
    drained_us_ = -1;
    if (!just_drained && wait_input(0)) continue;
    flush();
    const int left = deadline < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, deadline - NowMs()));
    if (!wait_input(left) && left == 0) {
      handle_events();
      return std::nullopt;
    }
  }
}

void NcursesTerminal::pause(int ms) {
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

void NcursesTerminal::bell() {
  if (suspended_) return;
  flush();
  beep();
}

void NcursesTerminal::suspend() {
  if (suspended_) return;
  flush();
  disarm_timers();
  leave_terminal();
  suspended_ = true;
}

void NcursesTerminal::resume() {
  if (!suspended_) return;
  suspended_ = false;
  reset_prog_mode();
  on_resize();
}

void NcursesTerminal::leave_terminal() {
  // Where the shell should go on: the console cursor, or column 1 of the row below it;
  // without a picture, the bottom row.
  int y = rows_ - 1;
  int x = 0;
  bool scroll = false;
  if (have_grid_ && layout_ != Layout::kTooSmall) {
    const int rows = layout_ == Layout::kShort ? kScreenRows - 1 : kScreenRows;
    const int row = std::clamp(last_cursor_.row, 1, kScreenRows);
    if (row <= rows && last_cursor_.col == 1) {
      y = top_ + row - 1;
      x = left_;
    } else {
      y = top_ + std::min(row, rows);
    }
    if (y >= rows_) {
      y = rows_ - 1;
      x = 0;
      scroll = true;
    }
  }
  const std::string cup = CursorAddressBytes(y, x);
  // ncurses never drew the picture, so it would not reset what the writer set.
  writer_->restore();
  send_output();
  endwin();
  tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_modes_);
  // endwin leaves the cursor on the bottom row ncurses knows of; put it where the shell
  // should go on.
  std::string out = cup;
  if (scroll) out += "\r\n";
  WriteAll(out);
}

}  // namespace aero::host
