// Starting XR.EXE, or the command line standing for it: exec in place of this program, from
// the data directory. A DOS program is started under DOSBox.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/launch_plan.h"
#include "host/tty_terminal.h"
#include "seams/environment.h"
#include "seams/launcher.h"

namespace aero::host {

// The facts PlanLaunch decides on, as this system shows them for the program name in cwd:
// the entry, its kind and first bytes, the first of kDosEmulators on PATH, the display,
// and the drive settings (AEROSCRIBBLE_DRIVE_X, relative ones taken from cwd), with links
// resolved in them and in cwd.
LaunchFacts PosixLaunchFacts(const std::string& name, const std::string& data_path,
                             const std::filesystem::path& cwd, const Environment& env);

class PosixLauncher final : public Launcher {
 public:
  // Programs are looked up in cwd only; terminal is given back before the exec. An empty
  // env reads the process environment.
  PosixLauncher(TtyTerminal& terminal, std::filesystem::path cwd, Environment env = {});

  // Starts what PlanLaunch says for the facts of this system. When AEROSCRIBBLE_MAIN_PROGRAM
  // is set and not empty, runs it as a command line through /bin/sh -c: 2 when the shell is
  // missing, 5 when it cannot be started. Otherwise finds name in cwd case-insensitively (an
  // exact match wins), never on PATH. Missing: 2. A host program (ELF, or a script starting
  // with "#!") is execed with argv[0] the path found and no other arguments; a DOS program
  // execs the first DOSBox on PATH, given a display (DISPLAY, WAYLAND_DISPLAY or
  // SDL_VIDEODRIVER). Anything else, or an exec that fails, is 5, and missing() says why.
  // Either way the terminal is restored before the exec, the program runs from cwd, and the
  // terminal is taken back when the exec fails.
  int exec_in_place(const std::string& name, const std::string& data_path) override;

  // What was missing at the last start that failed with 5, for a line on stderr once the
  // terminal is back; nullopt when none did.
  const std::optional<std::string>& missing() const { return missing_; }

 private:
  // Restores the terminal and execs program from cwd; returns errno when that fails, with
  // the terminal and the current directory taken back.
  int exec_from_cwd(const std::string& program, char* const argv[]);

  TtyTerminal& terminal_;
  std::filesystem::path cwd_;
  Environment env_;
  std::optional<std::string> missing_;
};

}  // namespace aero::host
