// Starting XR.EXE, or the command line standing for it: exec in place of this program, from
// the data directory.
#pragma once

#include <filesystem>
#include <string>

#include "host/tty_terminal.h"
#include "seams/launcher.h"

namespace aero::host {

class PosixLauncher final : public Launcher {
 public:
  // Programs are looked up in cwd only; terminal is given back before the exec.
  PosixLauncher(TtyTerminal& terminal, std::filesystem::path cwd)
      : terminal_(terminal), cwd_(std::move(cwd)) {}

  // When AEROSCRIBBLE_MAIN_PROGRAM is set and not empty, runs it as a command line through
  // /bin/sh -c instead of name: 2 when the shell is missing, 5 when it cannot be started.
  // Otherwise finds name in cwd case-insensitively (an exact match wins), never on PATH.
  // Missing: 2. Not a regular file or without an execute bit: 5. Otherwise execs it with
  // argv[0] the path found and no other arguments; if the exec fails the result is 5.
  // Either way the terminal is restored before the exec, the program runs from cwd, and
  // the terminal is taken back when the exec fails.
  int exec_in_place(const std::string& name) override;

 private:
  // Restores the terminal and execs program from cwd; returns errno when that fails, with
  // the terminal and the current directory taken back.
  int exec_from_cwd(const std::string& program, char* const argv[]);

  TtyTerminal& terminal_;
  std::filesystem::path cwd_;
};

}  // namespace aero::host
