// What the program's own files need of a POSIX system (program_host.h).
#include "host/program_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <system_error>

#include "host/host_names.h"
#include "host/process_environment.h"
#include "host/recovery.h"
#include "host/signals.h"

namespace aero::host {

namespace fs = std::filesystem;

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void SetUpStandardStreams() {
  // With these ignored, such writes fail with EPIPE or EFBIG. Ignored signals stay ignored across
  // exec, so started programs inherit this.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool HasTerminal() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

int ReadFileStart(const std::string& path, size_t max, std::string& out) {
  out.clear();
  const int fd = path.empty() ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  char buffer[64 * 1024];
  while (out.size() < max) {
    // Never asks for more than is left: with max 100,000 and a full first read of 65,536, the next
    // asks for 34,464.
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, max - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  // Standard input was not opened here, so it stays open.
  if (!path.empty()) close(fd);
  return error;
}

int ChangeDirectory(const std::string& dir) { return chdir(dir.c_str()) == 0 ? 0 : errno; }

fs::path PathInAnyCase(const std::string& name) {
  const fs::path given(name);
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as present and is returned as
  // given.
  if (fs::exists(fs::symlink_status(given, ec)) || !given.has_filename()) return given;
  const fs::path dir = given.has_parent_path() ? given.parent_path() : fs::path(".");
  const std::optional<std::string> entry =
      FindEntryIgnoringCase(dir, given.filename().string(), false);
  // Uses the original parent, not dir, so a bare "readme" becomes "README" and not "./README".
  return entry ? given.parent_path() / *entry : given;
}

std::optional<fs::path> NewDemoFolder(std::string& tried, int& error) {
  const std::optional<std::string> tmp = ProcessEnvironment("TMPDIR");
  tried = (tmp && !tmp->empty() ? *tmp : std::string("/tmp")) + "/aeroscribble-demo.XXXXXX";
  // mkdtemp overwrites the X's in place, so it works on a copy and tried keeps the pattern.
  std::string name = tried;
  if (mkdtemp(name.data()) == nullptr) {
    error = errno;
    return std::nullopt;
  }
  return fs::path(name);
}

fs::path ProgramFile(const std::string& argv0) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // Without a readable /proc, argv0 is resolved against the current directory, so a later
  // ChangeDirectory would alter the answer.
  if (ec) self = fs::absolute(argv0, ec);
  return self;
}

std::string PathText(const fs::path& path) { return path.string(); }

std::string QuotedForShell(const std::string& path) { return ShellQuoted(path); }

void KeepHeldTextOnCrash() {
  // The order matters: the report reads the outcome that the write stores, and prints nothing if
  // there is none.
  SetCrashHook([]() noexcept {
    WriteCrashRecovery();
    ReportCrashRecovery();
  });
}

}  // namespace aero::host
