/*
 * Works out how a named program is to be started and hands that back as a plan, starting nothing
 * itself. PlanLaunch takes facts gathered beforehand and ends in a command line, a program of this
 * system, a DOS program run through DOSBox, or an error. For a DOS program, DosDrivesFor first
 * picks the mounts and the starting folder, and EmulatorArguments then turns them into DOSBox
 * commands. Paths are compared as text only, and FindOnPath leaves the test of each candidate to
 * its caller's function.
 */
#include "host/launch_plan.h"

#include <algorithm>

#include "pc/dos_errors.h"
#include "pc/names.h"

namespace aero::host {

namespace fs = std::filesystem;

namespace {

LaunchPlan Fail(int error, std::string missing = {}) {
  LaunchPlan plan;
  plan.error = error;
  plan.missing = std::move(missing);
  return plan;
}

// The path without "." and ".." and without a separator at its end, so that two spellings
// of a directory compare alike.
fs::path Plain(const fs::path& p) {
  fs::path plain = p.lexically_normal();
  // A normalized "/a/b/" keeps its last separator and so has an empty filename; its parent is
  // "/a/b". A bare "/" has no relative part and stays as it is.
  if (!plain.has_filename() && plain.has_relative_path()) plain = plain.parent_path();
  return plain;
}

// The folder of root that dir is, as "\A\B" ("" for root itself), when dir lies inside root
// and every name on the way is one DOS can change into.
std::optional<std::string> DosFolderOf(const fs::path& dir, const fs::path& root) {
  // With root /dos, /dos/GAMES/X gives "\GAMES\X", and /dos itself gives "." and so "". The result
  // is empty when no relative path exists, as between an absolute and a relative path.
  const fs::path rel = Plain(dir).lexically_relative(Plain(root));
  if (rel.empty()) return std::nullopt;
  std::string folder;
  for (const fs::path& part : rel) {
    const std::string name = part.string();
    if (name == ".") continue;
    // A blank would end the name in a change of directory.
    if (name == ".." || !pc::IsDosName(name) || name.find(' ') != std::string::npos) {
      return std::nullopt;
    }
    folder += "\\" + name;
  }
  return folder;
}

// Turns a letter of either case into 0-25 for facts.drives; any other character would index
// outside that range.
int Index(char letter) { return pc::AsciiUpper(letter) - 'A'; }

}  // namespace

bool IsDosProgram(std::string_view head, std::uintmax_t size, bool host_format) {
  if (host_format) return false;
  // An EXE shows its signature at the start, but a COM image has none, so below only its size can
  // speak for it; an empty file is refused.
  if (head.starts_with("MZ") || head.starts_with("ZM")) return true;
  return size >= 1 && size <= kLargestComImage;
}

DosDrives DosDrivesFor(const LaunchFacts& facts) {
  DosDrives drives;
  const char named = pc::SplitDosPath(facts.data_path).drive;
  const char data = named != 0 ? pc::AsciiUpper(named) : 'C';
  const auto& data_setting = facts.drives[Index(data)];
  // The data drive goes in first, so it also wins below when several mounts hold the current
  // directory.
  drives.mounts.push_back({data, data_setting ? *data_setting : facts.cwd});
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (letter != data && facts.drives[Index(letter)]) {
      drives.mounts.push_back({letter, *facts.drives[Index(letter)]});
    }
  }
  for (const DosDrives::Mount& mount : drives.mounts) {
    if (std::optional<std::string> folder = DosFolderOf(facts.cwd, mount.dir)) {
      drives.start = mount.letter;
      drives.folder = *folder;
      return drives;
    }
  }
  // A letter without a setting stands for the current directory, as in the file system.
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    // Reached only when no mount holds the current directory. With C and D set to other places, E
    // is mounted on it and becomes the start, with no folder to change into.
    const bool taken = std::any_of(drives.mounts.begin(), drives.mounts.end(),
                                   [&](const DosDrives::Mount& m) { return m.letter == letter; });
    if (!taken) {
      drives.mounts.push_back({letter, facts.cwd});
      drives.start = letter;
      return drives;
    }
  }
  // Every letter from C to Z has a setting, none of which holds the current directory: the
  // program starts on the data drive's root.
  drives.start = data;
  return drives;
}

std::optional<std::vector<std::string>> EmulatorArguments(const fs::path& emulator,
                                                          const DosDrives& drives,
                                                          const std::string& name) {
  // DOSBox runs the -c commands in the order given, so the mounts must come before the drive
  // change, and that before CD. For C on /dos and folder \GAMES: MOUNT C "/dos", C:, CD \GAMES,
  // the name, EXIT.
  std::vector<std::string> argv = {emulator.string(), "-noautoexec"};
  auto command = [&](std::string line) {
    argv.push_back("-c");
    argv.push_back(std::move(line));
  };
  for (const DosDrives::Mount& mount : drives.mounts) {
    const std::string dir = mount.dir.string();
    // The directory stands between quote marks on one command line, which either character would
    // cut short.
    if (dir.find_first_of("\"\r\n") != std::string::npos) return std::nullopt;
    command(std::string("MOUNT ") + mount.letter + " \"" + dir + "\"");
  }
  command(std::string(1, drives.start) + ":");
  if (!drives.folder.empty()) command("CD " + drives.folder);
  command(name);
  command("EXIT");
  return argv;
}

LaunchPlan PlanLaunch(const std::string& name, const LaunchFacts& facts) {
  // An empty command line counts as none, and the name decides.
  if (facts.command_line && !facts.command_line->empty()) {
    LaunchPlan plan;
    plan.kind = LaunchPlan::Kind::kCommandLine;
    plan.command_line = *facts.command_line;
    return plan;
  }
  if (!facts.entry) return Fail(dos::kNotFound);
  const std::string& entry = *facts.entry;
  if (!facts.regular) return Fail(dos::kAccessDenied, entry + " is not a file that can be run");
  // Settled before the DOS test, so a host program lacking execute permission ends in an error and
  // is never handed to DOSBox.
  if (facts.host_format) {
    if (!facts.executable) {
      return Fail(dos::kAccessDenied,
                  entry + " may not be executed (it has no execute permission)");
    }
    LaunchPlan plan;
    plan.kind = LaunchPlan::Kind::kProgram;
    plan.program = facts.cwd / entry;
    plan.argv = {plan.program.string()};
    return plan;
  }
  if (!IsDosProgram(facts.head, facts.size, facts.host_format)) {
    return Fail(dos::kAccessDenied,
                entry + " is neither a program of this system nor a DOS program");
  }
  if (!facts.emulator) {
    return Fail(dos::kAccessDenied, entry +
                                        " is a DOS program, and no DOSBox was found on PATH "
                                        "(dosbox, dosbox-x or dosbox-staging)");
  }
  if (!facts.display) {
    return Fail(dos::kAccessDenied, entry +
                                        " is a DOS program, and DOSBox has no display for its "
                                        "window (DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER "
                                        "are unset)");
  }
  const DosDrives drives = DosDrivesFor(facts);
  std::optional<std::vector<std::string>> argv = EmulatorArguments(*facts.emulator, drives, name);
  if (!argv) {
    return Fail(dos::kAccessDenied, entry +
                                        " is a DOS program, and DOSBox cannot mount a directory "
                                        "whose name holds a quote mark or a line break");
  }
  LaunchPlan plan;
  plan.kind = LaunchPlan::Kind::kProgram;
  plan.program = *facts.emulator;
  plan.argv = std::move(*argv);
  return plan;
}

std::optional<fs::path> FindOnPath(std::string_view path_list, char separator,
                                   const std::vector<std::string>& names,
                                   const std::function<bool(const fs::path&)>& runnable) {
  std::vector<fs::path> dirs;
  size_t start = 0;
  // The "<=" lets an empty last piece through, and the step past the end then stops the loop.
  // Empty and relative pieces are not absolute and are dropped: "/a::b:/c" leaves /a and /c.
  while (start <= path_list.size()) {
    size_t end = path_list.find(separator, start);
    if (end == std::string_view::npos) end = path_list.size();
    const fs::path dir(path_list.substr(start, end - start));
    if (dir.is_absolute()) dirs.push_back(dir);
    start = end + 1;
  }
  // Names form the outer loop, so an earlier name found in the last directory beats a later name
  // in the first.
  for (const std::string& name : names) {
    for (const fs::path& dir : dirs) {
      const fs::path candidate = dir / name;
      if (runnable(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace aero::host
