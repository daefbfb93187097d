/*
 * Keeps one process-wide snapshot of the terminal's modes and file flags, from which raw mode is
 * built and to which the terminal returns. Until a save succeeds, the other two calls do nothing.
 */
#include "host/tty_modes.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace aero::host {

namespace {

// Plain globals: the crash path reads them from a signal handler.
termios g_saved{};
// Stays -1 when fcntl fails; the flags of that descriptor are then never changed or put back.
int g_stdin_flags = -1;
int g_stdout_flags = -1;
bool g_saved_valid = false;

}  // namespace

bool SaveTtyModes() {
  if (tcgetattr(STDIN_FILENO, &g_saved) != 0) return false;
  g_stdin_flags = fcntl(STDIN_FILENO, F_GETFL);
  g_stdout_flags = fcntl(STDOUT_FILENO, F_GETFL);
  g_saved_valid = true;
  return true;
}

void MakeTtyRaw() {
  if (!g_saved_valid) return;
  // Starting from the snapshot, not the current modes, makes repeated calls give the same result.
  termios modes = g_saved;
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ISTRIP | INLCR | IGNCR | ICRNL | BRKINT |
                                          PARMRK | INPCK);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_lflag &= ~static_cast<tcflag_t>(ISIG | IEXTEN | ICANON | ECHO | ECHONL);
  modes.c_cflag |= CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  if (g_stdin_flags >= 0) fcntl(STDIN_FILENO, F_SETFL, g_stdin_flags | O_NONBLOCK);
  if (g_stdout_flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, g_stdout_flags | O_NONBLOCK);
}

void RestoreTtyModes() {
  if (!g_saved_valid) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
  // These flags belong to the open file description, which the shell may share, so O_NONBLOCK
  // would outlast the program.
  if (g_stdin_flags >= 0) fcntl(STDIN_FILENO, F_SETFL, g_stdin_flags);
  if (g_stdout_flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, g_stdout_flags);
}

}  // namespace aero::host
