/*
 * Turns a program name into a running Windows process and lets that process's exit status become
 * this one's. exec_in_place collects facts about the name, the drives and the installed emulators,
 * hands them to PlanLaunch, and passes the chosen program or shell command to run_in_place. That
 * gives the console away, starts the child and waits; it comes back only when nothing could be
 * started, so whatever follows a call to it is error handling.
 */
#include "host/win/win_launcher.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "host/process_environment.h"
#include "host/win/win_text.h"
#include "pc/dos_errors.h"
#include "pc/names.h"

namespace aero::host {

namespace fs = std::filesystem;

namespace {

bool Set(const std::optional<std::string>& value) { return value && !value->empty(); }

// Goes by way of UTF-16, because a path made straight from narrow text may be read in the
// process's code page and lose characters outside it.
fs::path PathOf(const std::string& utf8) { return fs::path(WideOf(utf8)); }
std::string TextOf(const fs::path& path) { return Utf8Of(std::wstring_view(path.native())); }

// The path with its links resolved as far as it exists.
fs::path Resolved(const fs::path& p) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(p, ec);
  // When resolving fails, only "." and ".." are folded by name: links stay, and a relative path
  // stays relative.
  return ec ? p.lexically_normal() : resolved;
}

// The entry of dir answering to name in any case; the exact spelling wins.
std::optional<std::string> EntryOf(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  std::optional<std::string> best;
  // A folder that cannot be opened leaves the loop without a turn, so the answer is nullopt.
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    const std::string entry = TextOf(e.path().filename());
    if (!pc::EqualIgnoringCase(entry, name)) continue;
    if (entry == name) return entry;
    // A case-sensitive folder may hold several spellings; the smallest in byte order is kept, so
    // the order of the listing does not matter. Asked for XR.EXE, "Xr.exe" beats "xr.exe".
    if (!best || entry < *best) best = entry;
  }
  return best;
}

std::string ReadAt(const fs::path& path, std::streamoff at, size_t n) {
  std::ifstream in(path, std::ios::binary);
  if (!in.seekg(at)) return {};
  std::string bytes(n, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(n));
  // A file shorter than asked gives just the bytes it has, and an offset past its end gives none.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// An MZ header whose offset at 0x3C leads to "PE\0\0": a Windows program, not a DOS one.
bool IsWindowsProgram(const fs::path& path, std::string_view head) {
  if (!head.starts_with("MZ") || head.size() < 0x40) return false;
  uint32_t offset = 0;
  // The offset is little-endian, so its highest byte is taken first: 10 01 00 00 gives 0x110. The
  // size test above keeps all four bytes inside head, and the cast stops one above 0x7F from being
  // sign-extended.
  for (int i = 3; i >= 0; --i) offset = offset << 8 | static_cast<uint8_t>(head[0x3C + i]);
  return ReadAt(path, offset, 4) == std::string("PE\0\0", 4);
}

bool IsFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::vector<std::string> EmulatorFiles() {
  std::vector<std::string> names;
  for (const char* name : kDosEmulators) names.push_back(std::string(name) + ".exe");
  return names;
}

}  // namespace

std::optional<fs::path> FindInstalledDosbox(const std::vector<fs::path>& bases) {
  for (const fs::path& base : bases) {
    std::error_code ec;
    std::vector<fs::path> folders;
    for (const fs::directory_entry& e : fs::directory_iterator(base, ec)) {
      const std::string name = TextOf(e.path().filename());
      if (e.is_directory(ec) && pc::EqualIgnoringCase(name.substr(0, 6), "DOSBox")) {
        folders.push_back(e.path());
      }
    }
    std::sort(folders.begin(), folders.end());
    // Within one base the order of the names outweighs that of the folders: the first name in the
    // second folder beats the second name in the first. A later base counts only when the earlier
    // ones hold none.
    for (const std::string& file : EmulatorFiles()) {
      for (const fs::path& folder : folders) {
        if (IsFile(folder / file)) return folder / file;
      }
    }
  }
  return std::nullopt;
}

LaunchFacts WindowsLaunchFacts(const std::string& name, const std::string& data_path,
                               const fs::path& cwd, const Environment& env) {
  LaunchFacts facts;
  facts.command_line = env("AEROSCRIBBLE_MAIN_PROGRAM");
  facts.data_path = data_path;
  facts.cwd = Resolved(cwd);
  facts.entry = EntryOf(cwd, name);
  if (facts.entry) {
    const fs::path path = cwd / PathOf(*facts.entry);
    std::error_code ec;
    facts.regular = fs::is_regular_file(path, ec);
    if (facts.regular) {
      facts.size = fs::file_size(path, ec);
      facts.head = ReadAt(path, 0, kProgramHeadBytes);
      facts.host_format = IsWindowsProgram(path, facts.head);
      // Windows starts any program it may read.
      facts.executable = facts.host_format;
    }
  }
  // PATH comes first; the install folders are listed only when it has no emulator.
  facts.emulator = FindOnPath(env("PATH").value_or(""), ';', EmulatorFiles(), IsFile);
  if (!facts.emulator) {
    std::vector<fs::path> bases;
    for (const char* var : {"ProgramFiles", "ProgramFiles(x86)"}) {
      if (std::optional<std::string> dir = env(var); Set(dir)) bases.push_back(PathOf(*dir));
    }
    if (std::optional<std::string> dir = env("LOCALAPPDATA"); Set(dir)) {
      bases.push_back(PathOf(*dir) / "Programs");
    }
    bases.emplace_back("C:\\");
    facts.emulator = FindInstalledDosbox(bases);
  }
  facts.display = true;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::optional<std::string> dir = env(std::string("AEROSCRIBBLE_DRIVE_") + letter);
    // An absolute setting replaces cwd in this join, a relative one starts from it.
    if (Set(dir)) facts.drives[letter - 'A'] = Resolved(cwd / PathOf(*dir));
  }
  // A DOS path is a Windows path: the data path's drive is the real one unless mapped.
  if (const char drive = pc::SplitDosPath(data_path).drive; drive != 0) {
    auto& setting = facts.drives[pc::AsciiUpper(drive) - 'A'];
    if (!setting) setting = fs::path(std::string(1, pc::AsciiUpper(drive)) + ":\\");
  }
  return facts;
}

std::string WindowsCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line += ' ';
    // Backslashes alone need no quote marks: they are special only in front of a quote mark.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
      line += arg;
      continue;
    }
    line += '"';
    size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      // Backslashes before a quote mark are doubled, and the quote mark escaped.
      line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
      backslashes = 0;
      line += c;
    }
    // Before the closing quote mark, too.
    line.append(backslashes * 2, '\\');
    line += '"';
  }
  return line;
}

std::optional<uint32_t> RunAndWait(const fs::path& program, const std::string& command_line,
                                   const fs::path& cwd, uint32_t& error) {
  // CreateProcessW may write into the command line it is given, so it gets a buffer of its own.
  std::wstring line = WideOf(command_line);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const std::wstring dir = cwd.native();
  // The null environment hands the child this process's own variables, not those of an Environment
  // object.
  if (!CreateProcessW(program.empty() ? nullptr : program.c_str(), line.data(), nullptr, nullptr,
                      TRUE, 0, nullptr, dir.empty() ? nullptr : dir.c_str(), &startup, &process)) {
    error = GetLastError();
    return std::nullopt;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  return status;
}

WinLauncher::WinLauncher(ConsoleTerminal& terminal, fs::path cwd, Environment env)
    : terminal_(terminal), cwd_(std::move(cwd)), env_(OrProcessEnvironment(std::move(env))) {}

int WinLauncher::exec_in_place(const std::string& name, const std::string& data_path) {
  const LaunchPlan plan = PlanLaunch(name, WindowsLaunchFacts(name, data_path, cwd_, env_));
  switch (plan.kind) {
    case LaunchPlan::Kind::kFail:
      if (!plan.missing.empty()) missing_ = plan.missing;
      return plan.error;
    case LaunchPlan::Kind::kCommandLine: {
      // A command line set up by the user stands for the program.
      const std::string shell = env_("ComSpec").value_or("cmd.exe");
      // With /s, cmd takes off just the outer pair of quote marks and keeps the rest as it is, so
      // the user's own survive. WindowsCommandLine is used for the shell's path alone, since its
      // backslash escapes mean nothing to cmd.
      const uint32_t error = run_in_place(
          PathOf(shell), WindowsCommandLine({shell}) + " /d /s /c \"" + plan.command_line + "\"");
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return dos::kNotFound;
      missing_ = "the shell " + shell + " could not be started";
      return dos::kAccessDenied;
    }
    case LaunchPlan::Kind::kProgram:
      break;
  }
  const uint32_t error = run_in_place(plan.program, WindowsCommandLine(plan.argv));
  missing_ = TextOf(plan.program) +
             " could not be started: " + std::system_category().message(static_cast<int>(error));
  return dos::kAccessDenied;
}

uint32_t WinLauncher::run_in_place(const fs::path& program, const std::string& command_line) {
  terminal_.suspend();
  // Buffered output goes out now, so that it stands before what the child writes to the same
  // handles.
  std::fflush(nullptr);
  uint32_t error = 0;
  if (const std::optional<uint32_t> status = RunAndWait(program, command_line, cwd_, error)) {
    // Does not return, so the console is taken back only after a failed start.
    ExitProcess(*status);
  }
  terminal_.resume();
  return error;
}

}  // namespace aero::host
