// What the program's own files need of Windows (program_host.h).
#include "host/program_host.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "host/process_environment.h"
#include "host/win/console_terminal.h"
#include "host/win/win_crash.h"
#include "host/win/win_launcher.h"
#include "host/win/win_text.h"

namespace aero::host {

namespace fs = std::filesystem;

namespace {

// The errno value C programs give for a Windows error code.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

// GetConsoleMode succeeds for a console handle alone, so a stream redirected to a file or pipe
// gives false here.
bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != FALSE;
}

}  // namespace

// Takes the arguments from the UTF-16 command line, since argv has been through the ANSI code page
// and may have lost characters. argv is the fallback when the split fails.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8Of(wide[i]));
  // The pointers and the strings they point to are one block, so a single LocalFree after the
  // copies releases them all.
  LocalFree(wide);
  return arguments;
}

// In text mode the C runtime would turn each "\n" written into "\r\n", and drop "\r" and stop at
// Ctrl+Z when reading.
void SetUpStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool HasTerminal() { return IsConsole(STD_INPUT_HANDLE) && IsConsole(STD_OUTPUT_HANDLE); }

// Reads at most max bytes, from standard input when path is empty. Returns 0 or an errno value;
// after a failed read, out still holds what came before it.
int ReadFileStart(const std::string& path, size_t max, std::string& out) {
  out.clear();
  HANDLE h = path.empty() ? GetStdHandle(STD_INPUT_HANDLE)
                          : CreateFileW(WideOf(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return ErrnoOf(GetLastError());
  if (!path.empty() && (GetFileAttributesW(WideOf(path).c_str()) & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    return EISDIR;
  }
  int error = 0;
  char buffer[64 * 1024];
  while (out.size() < max) {
    DWORD got = 0;
    // With max 100000 and full reads, the first asks for 65536 bytes and the second for the
    // remaining 34464.
    const auto want = static_cast<DWORD>(std::min(sizeof buffer, max - out.size()));
    if (!ReadFile(h, buffer, want, &got, nullptr)) {
      // The end of a pipe is its writer gone.
      if (GetLastError() != ERROR_BROKEN_PIPE) error = ErrnoOf(GetLastError());
      break;
    }
    // A read that succeeds with no bytes is the end of the file.
    if (got == 0) break;
    out.append(buffer, got);
  }
  // The standard input handle belongs to the process and stays open.
  if (!path.empty()) CloseHandle(h);
  return error;
}

int ChangeDirectory(const std::string& dir) {
  return SetCurrentDirectoryW(WideOf(dir).c_str()) ? 0 : ErrnoOf(GetLastError());
}

fs::path PathInAnyCase(const std::string& name) {
  // Windows itself matches names without regard to case.
  return fs::path(WideOf(name));
}

std::optional<fs::path> NewDemoFolder(std::string& tried, int& error) {
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring base = std::wstring(temp, n) + L"aeroscribble-demo.";
  // Set before the first attempt, so the caller has a name pattern to report if none succeeds.
  tried = Utf8Of(base) + "XXXXXX";
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring name = base;
    // 26 letters and 10 digits make 36, which leaves out the array's closing NUL.
    for (int i = 0; i < 6; ++i) name += static_cast<wchar_t>(kLetters[random() % 36]);
    // Creating is also the test for a free name, so two runs cannot both take the same folder.
    if (CreateDirectoryW(name.c_str(), nullptr)) return fs::path(name);
    // Only a name already taken is worth another try.
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  error = ErrnoOf(GetLastError());
  return std::nullopt;
}

fs::path ProgramFile(const std::string& argv0) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) break;
    // A path cut short returns the full buffer size, so only a smaller n is a whole path;
    // otherwise 260 grows to 520, and so on.
    if (n < path.size()) {
      path.resize(n);
      return fs::path(path);
    }
    path.resize(path.size() * 2);
  }
  std::error_code ec;
  return fs::absolute(fs::path(WideOf(argv0)), ec);
}

std::string PathText(const fs::path& path) { return Utf8Of(path.native()); }

std::string QuotedForShell(const std::string& path) { return WindowsCommandLine({path}); }

// The callback takes the terminal pointer by exchange, so a second call does nothing.
void KeepHeldTextOnCrash() { InstallCrashHandlers(&PutConsoleBackAfterCrash); }

}  // namespace aero::host
