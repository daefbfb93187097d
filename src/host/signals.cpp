#include "host/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "host/tty_modes.h"

namespace aero::host {

namespace {

// Every signal whose default action ends the program is handled: those that ask it to end
// (the real-time ones, SIGRTMIN to SIGRTMAX, join them at install) end it as a hang-up does,
// the crashes die of their signal once the terminal is given back.
constexpr int kHangUpSignals[] = {SIGHUP,  SIGTERM, SIGINT,  SIGUSR1,   SIGUSR2, SIGPWR,
                                  SIGXCPU, SIGALRM, SIGPOLL, SIGVTALRM, SIGPROF};
constexpr int kCrashSignals[] = {SIGQUIT,  SIGSEGV, SIGBUS,  SIGFPE,
                                 SIGILL,   SIGABRT, SIGTRAP, SIGSYS,
#ifdef SIGSTKFLT
                                 SIGSTKFLT
#endif
};
constexpr int kOtherSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
// Room for the real-time signals too (at most 64 on any host).
constexpr size_t kHandled =
    std::size(kHangUpSignals) + std::size(kCrashSignals) + std::size(kOtherSignals) + 64;

// The stack the crash handler runs on, so that a stack overflow still gives the terminal back
// and keeps the text.
constexpr size_t kCrashStackSize = 64 * 1024;
alignas(16) char g_crash_stack[kCrashStackSize];

struct Saved {
  int sig = 0;
  struct sigaction action {};
};
Saved g_previous[kHandled];
size_t g_previous_count = 0;

std::atomic<unsigned> g_events{0};
int g_pipe_read = -1;
int g_pipe_write = -1;

// Two buffers: the one not in use is filled, then made the one in use, so that a crash
// while new bytes are set still finds whole ones.
constexpr size_t kLeaveMax = 512;
char g_leave[2][kLeaveMax];
size_t g_leave_length[2] = {0, 0};
std::atomic<int> g_leave_current{0};

std::atomic<void (*)() noexcept> g_crash_hook{nullptr};

void OnEvent(int sig) {
  const int saved_errno = errno;
  unsigned bit = kHangUpEvent;
  if (sig == SIGWINCH) bit = kResizeEvent;
  if (sig == SIGTSTP) bit = kStopEvent;
  if (sig == SIGCONT) bit = kContinueEvent;
  g_events.fetch_or(bit);
  if (g_pipe_write >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(g_pipe_write, &byte, 1);
  }
  errno = saved_errno;
}

void OnCrash(int sig) {
  const int current = g_leave_current.load();
  if (g_leave_length[current] > 0) {
    // Output may be stopped: one try, never a wait.
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, g_leave[current], g_leave_length[current]);
  }
  RestoreTtyModes();
  if (auto hook = g_crash_hook.load()) hook();
  // SA_RESETHAND has put the default action back: the signal ends the program as it would
  // have without us.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
}

void Install(int sig, void (*handler)(int), int flags) {
  if (g_previous_count == kHandled) return;
  Saved& saved = g_previous[g_previous_count++];
  saved.sig = sig;
  sigaction(sig, nullptr, &saved.action);
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

}  // namespace

bool InstallSignalHandlers() {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  g_pipe_read = fds[0];
  g_pipe_write = fds[1];
  g_events.store(0);
  TakeSignalDispositionsBack();
  return true;
}

void TakeSignalDispositionsBack() {
  if (g_previous_count > 0) return;
  stack_t stack{};
  stack.ss_sp = g_crash_stack;
  stack.ss_size = kCrashStackSize;
  sigaltstack(&stack, nullptr);
  sigset_t handled;
  sigemptyset(&handled);
  auto end_like_a_hang_up = [&](int sig) {
    Install(sig, OnEvent, SA_RESTART);
    sigaddset(&handled, sig);
  };
  for (int sig : kHangUpSignals) end_like_a_hang_up(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) end_like_a_hang_up(sig);
  for (int sig : kOtherSignals) {
    Install(sig, OnEvent, SA_RESTART);
    sigaddset(&handled, sig);
  }
  for (int sig : kCrashSignals) Install(sig, OnCrash, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  // A hang-up would never be seen if whoever started the program had left it blocked.
  sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

void PutBackSignalDispositions() {
  for (size_t i = 0; i < g_previous_count; ++i) {
    sigaction(g_previous[i].sig, &g_previous[i].action, nullptr);
  }
  g_previous_count = 0;
}

void RestoreSignalHandlers() {
  PutBackSignalDispositions();
  if (g_pipe_read >= 0) close(g_pipe_read);
  if (g_pipe_write >= 0) close(g_pipe_write);
  g_pipe_read = g_pipe_write = -1;
}

int SignalPipe() { return g_pipe_read; }

unsigned TakeSignalEvents() { return g_events.exchange(0); }

void DrainSignalPipe() {
  if (g_pipe_read < 0) return;
  char buf[64];
  while (read(g_pipe_read, buf, sizeof buf) > 0) {
  }
}

bool HangUpPending() { return (g_events.load() & kHangUpEvent) != 0; }

void SetCrashLeaveBytes(std::string_view bytes) {
  if (bytes.size() > kLeaveMax) bytes = bytes.substr(0, kLeaveMax);
  const int next = 1 - g_leave_current.load();
  // An empty view may have no data pointer, which memcpy must not be given.
  if (!bytes.empty()) std::memcpy(g_leave[next], bytes.data(), bytes.size());
  g_leave_length[next] = bytes.size();
  g_leave_current.store(next);
}

void SetCrashHook(void (*hook)() noexcept) { g_crash_hook.store(hook); }

}  // namespace aero::host
