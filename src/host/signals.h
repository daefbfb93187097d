// Signals while the program has the terminal. The handlers only record what came and write
// one byte to a pipe that the key wait polls beside the terminal; the wait acts on it.
// Crash signals are the exception: they give the terminal back on the spot and die.
#pragma once

#include <string_view>

namespace aero::host {

// What the handlers record, as bits.
inline constexpr unsigned kHangUpEvent = 1;    // SIGHUP, SIGTERM, SIGINT, SIGALRM, SIGRTMIN...
inline constexpr unsigned kResizeEvent = 2;    // SIGWINCH
inline constexpr unsigned kStopEvent = 4;      // SIGTSTP
inline constexpr unsigned kContinueEvent = 8;  // SIGCONT

// Opens the pipe and installs the handlers, keeping the dispositions found to put back:
// every signal whose default action ends the program is handled, the crash signals on a stack
// of their own. False when no pipe can be had. SIGPIPE and SIGXFSZ are left as found.
bool InstallSignalHandlers();
// Puts the dispositions of before back and closes the pipe.
void RestoreSignalHandlers();
// Before another program is started in place of this one: the dispositions of before back
// (a hang-up that nohup ignored stays ignored there), the pipe and the events kept.
void PutBackSignalDispositions();
// After such a start failed: the handlers again.
void TakeSignalDispositionsBack();
// The pipe's read end, for poll; -1 when not installed.
int SignalPipe();
// The events recorded since the last call. A handler records its event before it writes
// the pipe, so a wait that found the pipe readable empties it (DrainSignalPipe) and then
// takes the events: none is missed, and a byte never keeps the pipe readable.
unsigned TakeSignalEvents();
void DrainSignalPipe();
// Whether a hang-up or termination waits to be acted on (the events stay recorded).
bool HangUpPending();

// The bytes a crash writes to the terminal before its modes are restored: normal
// attributes, a visible cursor, the prompt's line. Copied; safe to call at any time.
void SetCrashLeaveBytes(std::string_view bytes);
// Called on a crash signal once the terminal is given back, before the program dies with
// the signal. It must be async-signal-safe. nullptr: none.
void SetCrashHook(void (*hook)() noexcept);

}  // namespace aero::host
