// Starting XR.EXE and the like: exec in place of this program, from the data directory.
#pragma once

#include <filesystem>
#include <string>

#include "services/host/launcher.h"
#include "services/host/tty_terminal.h"

namespace aero::host {

class PosixLauncher final : public Launcher {
 public:
  // Programs are looked up in cwd only; terminal is given back before the exec.
  PosixLauncher(TtyTerminal& terminal, std::filesystem::path cwd)
      : terminal_(terminal), cwd_(std::move(cwd)) {}

  // Finds name in cwd case-insensitively (an exact match wins), never on PATH. Missing: 2.
  // Not a regular file or without an execute bit: 5. Otherwise restores the terminal and
  // execs it from cwd with argv[0] the path found and no other arguments; if the exec fails
  // the terminal is taken back and the result is 5.
  int exec_in_place(const std::string& name) override;

 private:
  TtyTerminal& terminal_;
  std::filesystem::path cwd_;
};

}  // namespace aero::host
