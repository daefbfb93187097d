// Starting XR.EXE on Windows, or the command line standing for it: the program is started
// from the data directory, this one waits for it and ends with its status, as if replaced
// by it. A DOS program is started under DOSBox.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/launch_plan.h"
#include "host/win/console_terminal.h"
#include "seams/environment.h"
#include "seams/launcher.h"

namespace aero::host {

// The facts PlanLaunch decides on, as Windows shows them for the program name in cwd: a
// Windows program (an MZ header whose PE header follows) is a host program; DOSBox is looked
// for on PATH (dosbox.exe, dosbox-x.exe, dosbox-staging.exe) and then where its installers
// put it (folders named DOSBox... in %ProgramFiles%, %ProgramFiles(x86)%,
// %LOCALAPPDATA%\Programs and C:\); a window is always there; a drive letter of the data
// path without a setting is the real drive.
LaunchFacts WindowsLaunchFacts(const std::string& name, const std::string& data_path,
                               const std::filesystem::path& cwd, const Environment& env);

// The first emulator under the folders of bases whose names begin with "DOSBox" (in any
// case): the names of kDosEmulators with ".exe", in that order, in each such folder.
std::optional<std::filesystem::path> FindInstalledDosbox(
    const std::vector<std::filesystem::path>& bases);

// Arguments as one command line that the C runtime's parsing (CommandLineToArgvW) takes
// apart into the same arguments: each with a blank, a tab or a quote mark, or empty, in
// quote marks, with the backslashes before a quote mark doubled.
std::string WindowsCommandLine(const std::vector<std::string>& argv);

// Starts program (or, when program is empty, what the command line names) with command_line
// from cwd, with this console and the standard handles, and waits for it to end: its exit
// status, or nullopt with error the system's error code when it could not be started.
std::optional<uint32_t> RunAndWait(const std::filesystem::path& program,
                                   const std::string& command_line,
                                   const std::filesystem::path& cwd, uint32_t& error);

class WinLauncher final : public Launcher {
 public:
  // Programs are looked up in cwd only; terminal is given back before the start. An empty
  // env reads the process environment.
  WinLauncher(ConsoleTerminal& terminal, std::filesystem::path cwd, Environment env = {});

  // Starts what PlanLaunch says for the facts of Windows, and ends this process with the
  // status of what it started. AEROSCRIBBLE_MAIN_PROGRAM runs through %ComSpec% /c (2 when
  // that shell is missing, 5 when it cannot be started). Otherwise as PlanLaunch says: 2
  // missing, 5 not startable, and missing() says why.
  int exec_in_place(const std::string& name, const std::string& data_path) override;

  // What was missing at the last start that failed with 5, for a line on stderr once the
  // console is back; nullopt when none did.
  const std::optional<std::string>& missing() const { return missing_; }

 private:
  // Gives the console back, runs the program and ends with its status; returns the error
  // code when it could not be started, with the console taken back.
  uint32_t run_in_place(const std::filesystem::path& program, const std::string& command_line);

  ConsoleTerminal& terminal_;
  std::filesystem::path cwd_;
  Environment env_;
  std::optional<std::string> missing_;
};

}  // namespace aero::host
