// The rule of the hand-over to the suite's main program: which program is started, under
// which emulator and with which command line. It is pure: a launcher gathers the facts from
// its system, PlanLaunch decides, and the launcher starts what the plan says.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aero::host {

// The DOS emulators looked for, in this order.
inline constexpr std::array<const char*, 3> kDosEmulators = {"dosbox", "dosbox-x",
                                                             "dosbox-staging"};

// How many of a program's first bytes the rule looks at.
inline constexpr std::size_t kProgramHeadBytes = 64;

// The largest COM image DOS loads: a 64 KiB segment less the 256 bytes of the PSP.
inline constexpr std::uintmax_t kLargestComImage = 65280;

// What a launcher found out about the program and the system, for the rule to decide on.
struct LaunchFacts {
  // The user's own command line for the main program (AEROSCRIBBLE_MAIN_PROGRAM); empty
  // counts as unset.
  std::optional<std::string> command_line;
  // The entry of the current directory that answers to the program's name; nullopt when
  // there is none.
  std::optional<std::string> entry;
  bool regular = false;      // a regular file (links followed)
  bool executable = false;   // one this user may execute
  bool host_format = false;  // its first bytes are a format the system starts itself
  std::string head;          // its first bytes, at most kProgramHeadBytes
  std::uintmax_t size = 0;
  // The first of kDosEmulators found, and whether there is a display for its window.
  std::optional<std::filesystem::path> emulator;
  bool display = false;
  // The run's DataPath, the current directory, and the directory that each drive letter's
  // setting names (index 0 is A:; nullopt when the letter has no setting). The paths are
  // absolute and have no links, so that one lies inside another by its name.
  std::string data_path;
  std::filesystem::path cwd;
  std::array<std::optional<std::filesystem::path>, 26> drives;
};

// What to start, or why nothing can be.
struct LaunchPlan {
  enum class Kind { kFail, kCommandLine, kProgram };
  Kind kind = Kind::kFail;
  // kFail: 2 when the program is missing, 5 when it cannot be started; with 5, missing says
  // what was missing, for the one line on stderr at the end of the run.
  int error = 0;
  std::string missing;
  // kCommandLine: the user's command line, run by the system's shell.
  std::string command_line;
  // kProgram: the program and its arguments (argv[0] included), started from the current
  // directory in place of this program.
  std::filesystem::path program;
  std::vector<std::string> argv;
};

// The rule. The user's command line wins when it is set. Otherwise the entry is the program:
// a host program (host_format) is started itself if it may be executed; a DOS program
// (IsDosProgram) is started under the emulator, which must exist and have a display, with
// DosDrivesFor's drives mounted and the current directory where this program runs.
LaunchPlan PlanLaunch(const std::string& name, const LaunchFacts& facts);

// Whether a file is a DOS program: unless its bytes are a format the system starts itself
// (a Windows program has an "MZ" header too), an "MZ" (or "ZM") header, or else a COM image,
// which DOS knows by having no header (1 to kLargestComImage bytes).
bool IsDosProgram(std::string_view head, std::uintmax_t size, bool host_format);

// The drives a DOS program is given, and where it starts.
struct DosDrives {
  struct Mount {
    char letter;  // upper case
    std::filesystem::path dir;
  };
  std::vector<Mount> mounts;
  char start = 'C';
  std::string folder;  // the start folder below the drive's root, as "\FLY"; empty for the root
};

// The data directory's drive (DataPath's letter, C when it names none) mounted where the drive
// mapping says (its setting, or the current directory), then every other letter that has a
// setting. The program starts in the current directory: in the folder of the first mounted
// drive that holds it, if every name on the way is an 8.3 name (which DOS can change
// into), else on the first free letter from C on, with the current directory mounted there.
DosDrives DosDrivesFor(const LaunchFacts& facts);

// The emulator's command line for drives: no automatic start commands of its own, the
// drives mounted, the start folder made current, the program run by its DOS name, and the
// emulator closed when it ends. nullopt when a directory's name cannot be written in a
// mount command (it holds a quote mark or a line break).
std::optional<std::vector<std::string>> EmulatorArguments(const std::filesystem::path& emulator,
                                                          const DosDrives& drives,
                                                          const std::string& name);

// The first of names that a directory of a search list (the PATH variable's form, entries
// split at separator) holds, there the first directory where runnable holds for it. Empty
// and relative entries are skipped: the current directory is never searched.
std::optional<std::filesystem::path> FindOnPath(
    std::string_view path_list, char separator, const std::vector<std::string>& names,
    const std::function<bool(const std::filesystem::path&)>& runnable);

}  // namespace aero::host
