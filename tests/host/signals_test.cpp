// The signal handlers: what each signal is recorded as, the pipe that wakes the key wait,
// the dispositions left alone and put back, and the crash path with its hook.
#include "host/signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>

namespace aero::host {
namespace {

bool PipeReadable() {
  pollfd fd{SignalPipe(), POLLIN, 0};
  return poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN);
}

TEST(Signals, EachIsRecordedAsItsEventAndWakesThePipe) {
  const struct {
    int sig;
    unsigned event;
  } cases[] = {
      {SIGHUP, kHangUpEvent},       {SIGTERM, kHangUpEvent},   {SIGINT, kHangUpEvent},
      {SIGUSR1, kHangUpEvent},      {SIGUSR2, kHangUpEvent},   {SIGPWR, kHangUpEvent},
      {SIGXCPU, kHangUpEvent},      {SIGVTALRM, kHangUpEvent}, {SIGPROF, kHangUpEvent},
      {SIGWINCH, kResizeEvent},     {SIGTSTP, kStopEvent},     {SIGCONT, kContinueEvent},
      {SIGALRM, kHangUpEvent},      {SIGIO, kHangUpEvent},     {SIGRTMIN, kHangUpEvent},
      {SIGRTMIN + 3, kHangUpEvent}, {SIGRTMAX, kHangUpEvent},
  };
  ASSERT_TRUE(InstallSignalHandlers());
  for (const auto& c : cases) {
    EXPECT_FALSE(PipeReadable()) << strsignal(c.sig);
    raise(c.sig);
    EXPECT_TRUE(PipeReadable()) << strsignal(c.sig);
    EXPECT_EQ(HangUpPending(), c.event == kHangUpEvent) << strsignal(c.sig);
    DrainSignalPipe();
    EXPECT_EQ(TakeSignalEvents(), c.event) << strsignal(c.sig);
    EXPECT_EQ(TakeSignalEvents(), 0u);
  }
  RestoreSignalHandlers();
}

TEST(Signals, PipeAndFileSizeSignalsAreLeftAsFoundAndTheOthersPutBack) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
  struct sigaction before {};
  sigaction(SIGTERM, nullptr, &before);
  ASSERT_TRUE(InstallSignalHandlers());
  struct sigaction now {};
  sigaction(SIGPIPE, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGXFSZ, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_NE(now.sa_handler, before.sa_handler);
  RestoreSignalHandlers();
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, before.sa_handler);
  EXPECT_EQ(SignalPipe(), -1);
  ignore.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &ignore, nullptr);
}

TEST(Signals, BeforeAnotherProgramStartsTheDispositionsOfBeforeAreBackAndStayOurs) {
  // A hang-up ignored at the start (nohup) is ignored again for the program started; should
  // it not start, the handlers are back and an event recorded before is still there.
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &before);
  ASSERT_TRUE(InstallSignalHandlers());
  raise(SIGWINCH);
  PutBackSignalDispositions();
  struct sigaction now {};
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  TakeSignalDispositionsBack();
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_NE(now.sa_handler, SIG_IGN);
  EXPECT_TRUE(PipeReadable());
  EXPECT_EQ(TakeSignalEvents(), kResizeEvent);
  RestoreSignalHandlers();
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGHUP, &before, nullptr);
}

int g_hook_fd = -1;
void WriteHookByte() noexcept {
  const char byte = 'H';
  [[maybe_unused]] ssize_t n = write(g_hook_fd, &byte, 1);
}

// A crash writes the leave bytes, calls the hook, and the process dies of the signal.
TEST(Signals, ACrashWritesTheLeaveBytesCallsTheHookAndDiesWithTheSignal) {
  for (const int sig :
       {SIGSEGV, SIGABRT, SIGQUIT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGSTKFLT}) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(out[1], STDOUT_FILENO);
      g_hook_fd = out[1];
      if (!InstallSignalHandlers()) _exit(90);
      SetCrashLeaveBytes("LEAVE");
      SetCrashHook(WriteHookByte);
      raise(sig);
      _exit(91);
    }
    close(out[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << strsignal(sig) << " status " << status;
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sig);
    }
    char buf[16] = {};
    const ssize_t n = read(out[0], buf, sizeof buf - 1);
    close(out[0]);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "LEAVEH") << strsignal(sig);
  }
}

// Endless recursion: the stack runs out.
[[gnu::noinline]] int Overflow(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  // Never true before the stack runs out; it keeps the compiler from calling this endless.
  if (depth == INT_MAX) return frame[0];
  return Overflow(depth + 1) + frame[0];
}

// A stack overflow is a crash like any other: the handler runs on a stack of its own, so the
// terminal is given back and the hook (which keeps the text) runs before the program dies.
TEST(Signals, AStackOverflowStillGivesTheTerminalBack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer takes stack overflows for itself";
#endif
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    g_hook_fd = out[1];
    if (!InstallSignalHandlers()) _exit(90);
    SetCrashLeaveBytes("LEAVE");
    SetCrashHook(WriteHookByte);
    _exit(Overflow(0) == 0 ? 91 : 92);
  }
  close(out[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  char buf[16] = {};
  const ssize_t n = read(out[0], buf, sizeof buf - 1);
  close(out[0]);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "LEAVEH");
}

}  // namespace
}  // namespace aero::host
