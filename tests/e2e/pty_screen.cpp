/*
 * Runs a child program on a pseudo-terminal and keeps an emulated screen of what it writes, so
 * that a test can type at it and look at the result. Nothing reads in the background: output
 * reaches the emulator only through pump, which the wait functions call in a loop, and cells,
 * cursor and flags stand still between those calls. Keys go the other way, encoded by libvterm and
 * handed through OnOutput to send, which writes them to the master. A master_ of -1 means hung up,
 * and a pid_ of -1 means the child has been reaped.
 */
#include "e2e/pty_screen.h"

#include "pc/cp437.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace aero::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait forever". Fractions are cut off, so
// 0.9 ms left already counts as expired.
int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// The default flag is tested first, since a default colour also carries an ordinary colour value
// that would otherwise be reported.
int ColorIndex(const VTermColor& color, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
  return -2;  // a truecolour value: no program here sets one
}

}  // namespace

PtyScreen::PtyScreen(Options options) : rows_(options.rows), cols_(options.cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  // Everything the child needs is prepared before the fork: after it only async-signal-safe
  // calls are made.
  std::vector<std::string> argv_store{options.program};
  argv_store.insert(argv_store.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  // Pointers are taken only once argv_store is complete: growing the vector could move the strings
  // and leave them dangling. env_store is handled the same way.
  for (auto& arg : argv_store) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_store;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    bool overridden = entry.starts_with("LINES=") || entry.starts_with("COLUMNS=") ||
                      entry.starts_with("ESCDELAY=");
    for (const auto& [name, value] : options.env) {
      // The "=" keeps a name from matching a longer one: TERM drops TERM=xterm but not
      // TERMINFO=/x.
      if (entry.starts_with(name + "=")) overridden = true;
    }
    if (!overridden) env_store.emplace_back(entry);
  }
  for (const auto& [name, value] : options.env) env_store.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : env_store) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string cwd = options.cwd.string();

  // The modes are read before the child starts: read after the fork, they may already be
  // the ones the child set.
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) {
    throw std::runtime_error("openpty failed");
  }
  tcgetattr(master_, &initial_modes_);
  pid_ = fork();
  if (pid_ < 0) {
    close(slave);
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    close(master_);
    // Makes the slave the child's controlling terminal and its standard input, output and error.
    // Exit codes 125 to 127 tell which setup step failed, and wait_exit returns them like the
    // program's own.
    if (login_tty(slave) != 0) _exit(125);
    sigset_t none;
    sigemptyset(&none);
    // A signal mask survives both fork and exec, so signals blocked in the parent would stay
    // blocked in the program.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held a slave descriptor open, reading the master would never report that the
  // child has gone.
  close(slave);

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtyScreen::OnOutput, this);
  if (options.bold_highbright) vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 1);
  screen_ = vterm_obtain_screen(vt_);
  callbacks_.settermprop = &PtyScreen::OnTermProp;
  callbacks_.bell = &PtyScreen::OnBell;
  // libvterm keeps the pointer to the callback table, which is why callbacks_ is a member and not
  // a local.
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

PtyScreen::~PtyScreen() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (vt_ != nullptr) vterm_free(vt_);
}

// Carries encoded keys and also the emulator's answers to the program's queries, so pumping output
// can itself write to the child.
void PtyScreen::OnOutput(const char* bytes, size_t len, void* user) {
  static_cast<PtyScreen*>(user)->send(std::string_view(bytes, len));
}

int PtyScreen::OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<PtyScreen*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
  if (prop == VTERM_PROP_ALTSCREEN) self->alternate_screen_ = value->boolean != 0;
  return 1;
}

int PtyScreen::OnBell(void* user) {
  ++static_cast<PtyScreen*>(user)->bells_;
  return 1;
}

// A write may take only part of the bytes, so the loop goes on with the rest. Any error other than
// EINTR or EAGAIN drops what is left without a report.
void PtyScreen::send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pump(10);  // the child is not reading: let it drain its side
        continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void PtyScreen::send_key(VTermKey key, VTermModifier mod) { vterm_keyboard_key(vt_, key, mod); }

void PtyScreen::send_char(uint32_t unichar, VTermModifier mod) {
  vterm_keyboard_unichar(vt_, unichar, mod);
}

// Does at most one read, so true means "something came", not "all was read".
bool PtyScreen::pump(int wait_ms) {
  if (master_ < 0) {
    // Without this pause, callers that loop until a deadline would spin once the master is closed.
    // A wait of 50 sleeps 10 ms.
    if (wait_ms > 0) usleep(static_cast<useconds_t>(std::min(wait_ms, 10)) * 1000);
    return false;
  }
  pollfd pfd{master_, POLLIN, 0};
  if (poll(&pfd, 1, wait_ms) <= 0) return false;
  char buf[65536];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) {
    // EIO: every slave descriptor is closed, the child has gone. Do not spin on it.
    if (n < 0 && errno == EINTR) return false;
    if (wait_ms > 0) usleep(static_cast<useconds_t>(std::min(wait_ms, 10)) * 1000);
    return false;
  }
  bytes_received_ += static_cast<size_t>(n);
  output_.append(buf, static_cast<size_t>(n));
  vterm_input_write(vt_, buf, static_cast<size_t>(n));
  return true;
}

// The predicate is tested before any reading, so a condition that already holds returns at once,
// and once more at the deadline to count the last output. Slices of at most 50 ms let it notice
// changes that come without output.
bool PtyScreen::wait_for(const std::function<bool()>& pred, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (pred()) return true;
    int left = MsLeft(deadline);
    if (left == 0) return pred();
    pump(std::min(left, 50));
  }
}

bool PtyScreen::wait_for_text(int row, std::string_view text, int timeout_ms) {
  return wait_for([&] { return row_text(row).find(text) != std::string::npos; }, timeout_ms);
}

// A false from pump is not proof of quiet, as it can return early, so the time since the last
// output decides. With quiet_ms 100 and output at 40 ms, it returns true at about 140 ms.
bool PtyScreen::wait_quiet(int quiet_ms, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  auto last = Clock::now();
  for (;;) {
    int left = MsLeft(deadline);
    if (left == 0) return false;
    if (pump(std::min(left, quiet_ms))) {
      last = Clock::now();
    } else if (Clock::now() - last >= std::chrono::milliseconds(quiet_ms)) {
      return true;
    }
  }
}

ScreenCell PtyScreen::cell(int row, int col) const {
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &raw);
  ScreenCell out;
  // Cells the program erased (rather than wrote blanks into) hold no character at all.
  out.codepoint = raw.chars[0] == 0 ? U' ' : raw.chars[0];
  out.fg = ColorIndex(raw.fg, true);
  out.bg = ColorIndex(raw.bg, false);
  out.bold = raw.attrs.bold != 0;
  out.blink = raw.attrs.blink != 0;
  out.reverse = raw.attrs.reverse != 0;
  return out;
}

std::string PtyScreen::row_text(int row) const {
  std::string out;
  for (int col = 1; col <= cols_; ++col) {
    pc::AppendUtf8(out, cell(row, col).codepoint);
  }
  return out;
}

std::string PtyScreen::screen_text() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) out += row_text(row) + "\n";
  return out;
}

// Both the emulator and the pty have the new size before the next pump, so the redraw that follows
// SIGWINCH is parsed at that size.
void PtyScreen::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &ws);
}

// Leaves pid_ alone, so wait_exit can still collect the child's status after the hang-up.
void PtyScreen::hang_up() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

void PtyScreen::signal(int sig) {
  // The guard matters after reaping: kill with -1 would signal every process the user may signal.
  if (pid_ > 0) kill(pid_, sig);
}

// With WNOHANG, waitpid gives 0 while the child runs, and nothing changes. Death by SIGKILL (9) is
// stored as 137.
void PtyScreen::reap(int options) {
  if (pid_ <= 0) return;
  int status = 0;
  if (waitpid(pid_, &status, options) != pid_) return;
  if (WIFEXITED(status)) {
    exit_status_ = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exit_status_ = 128 + WTERMSIG(status);
  } else {
    return;  // stopped or continued: still ours to wait for
  }
  pid_ = -1;
}

std::optional<int> PtyScreen::wait_exit(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    reap(WNOHANG);
    if (pid_ <= 0) {
      // Output written just before the exit may still be in the pty, so it is read until 20 ms
      // bring nothing.
      while (pump(20)) {
      }
      return exit_status_;
    }
    int left = MsLeft(deadline);
    if (left == 0) break;
    pump(std::min(left, 20));
  }
  kill(pid_, SIGKILL);
  // Blocks until the killed child is collected, so running() is false afterwards.
  reap(0);
  return std::nullopt;
}

std::pair<int, int> PtyScreen::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row + 1, pos.col + 1};
}

// After hang_up this returns an all-zero termios, not the last modes.
termios PtyScreen::modes() const {
  termios now{};
  if (master_ >= 0) tcgetattr(master_, &now);
  return now;
}

}  // namespace aero::e2e
