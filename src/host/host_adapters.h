// The adapters of the system the program is built for, each under one name, for the
// program's own files (src/*.cpp): the one place that picks between the POSIX adapters and
// the Windows ones.
//
// HostTerminal      the terminal, made with no arguments (the process's own terminal or console)
// HostFileSystem    the file seam: DOS names as host paths, host_path(), notes(), restore(),
//                   history(), history_place()
// HostLauncher      the hand-over to XR.EXE, made with the terminal and the start directory
// MakeHostPrinter   the first parallel printer
// TextsLeft(fs)     unsaved texts that runs which ended without saving left, with their stamps
// CopiesLost(fs)    texts that could not be saved and could not be kept either
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "store/history.h"

#ifdef _WIN32

#include "host/win/console_terminal.h"
#include "host/win/win_file_system.h"
#include "host/win/win_launcher.h"
#include "host/win/win_printer.h"

namespace aero::host {

using HostTerminal = ProcessConsoleTerminal;
using HostFileSystem = WinFileSystem;
using HostLauncher = WinLauncher;

}  // namespace aero::host

#else

#include "host/host_printer.h"
#include "host/posix_file_system.h"
#include "host/posix_launcher.h"
#include "host/tty_terminal.h"

namespace aero::host {

using HostTerminal = TtyTerminal;
using HostFileSystem = PosixFileSystem;
using HostLauncher = PosixLauncher;

}  // namespace aero::host

#endif

namespace aero::host {

inline std::vector<store::History::LeftText> TextsLeft(const HostFileSystem& fs) {
  return fs.history().collect_left();
}
inline const std::vector<std::string>& CopiesLost(const HostFileSystem& fs) {
  return fs.copies_lost();
}

}  // namespace aero::host
