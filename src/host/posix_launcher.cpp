#include "host/posix_launcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "host/host_names.h"
#include "host/process_environment.h"
#include "host/signals.h"
#include "pc/dos_errors.h"
#include "pc/names.h"

namespace aero::host {

namespace fs = std::filesystem;

namespace {

// The path with its links resolved as far as it exists.
fs::path Resolved(const fs::path& p) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : resolved;
}

bool Set(const std::optional<std::string>& value) { return value && !value->empty(); }

}  // namespace

LaunchFacts PosixLaunchFacts(const std::string& name, const std::string& data_path,
                             const fs::path& cwd, const Environment& env) {
  LaunchFacts facts;
  facts.command_line = env("AEROSCRIBBLE_MAIN_PROGRAM");
  facts.data_path = data_path;
  facts.cwd = Resolved(cwd);
  facts.entry = FindEntryIgnoringCase(cwd, name, false);
  struct stat st {};
  // A link to nothing is no program at all.
  if (facts.entry && stat((cwd / *facts.entry).c_str(), &st) != 0) facts.entry.reset();
  if (facts.entry) {
    const fs::path path = cwd / *facts.entry;
    facts.regular = S_ISREG(st.st_mode);
    facts.executable = facts.regular && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 &&
                       access(path.c_str(), X_OK) == 0;
    facts.size = static_cast<std::uintmax_t>(st.st_size);
    const int fd = facts.regular ? open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY) : -1;
    if (fd >= 0) {
      char head[kProgramHeadBytes];
      const ssize_t n = read(fd, head, sizeof head);
      if (n > 0) facts.head.assign(head, static_cast<size_t>(n));
      close(fd);
    }
    // What execve starts itself: an ELF image or a script. A program this user may run but
    // not read is taken for one too, as only the exec can tell.
    facts.host_format = facts.head.starts_with(
                            "\x7f"
                            "ELF") ||
                        facts.head.starts_with("#!") || (fd < 0 && facts.executable);
  }
  const std::optional<std::string> path_list = env("PATH");
  facts.emulator = FindOnPath(path_list.value_or(""), ':',
                              std::vector<std::string>(kDosEmulators.begin(), kDosEmulators.end()),
                              [](const fs::path& candidate) {
                                struct stat st {};
                                return stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                                       access(candidate.c_str(), X_OK) == 0;
                              });
  facts.display = Set(env("DISPLAY")) || Set(env("WAYLAND_DISPLAY")) || Set(env("SDL_VIDEODRIVER"));
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::optional<std::string> dir = env(std::string("AEROSCRIBBLE_DRIVE_") + letter);
    if (Set(dir)) facts.drives[letter - 'A'] = Resolved(cwd / *dir);
  }
  return facts;
}

PosixLauncher::PosixLauncher(TtyTerminal& terminal, fs::path cwd, Environment env)
    : terminal_(terminal), cwd_(std::move(cwd)), env_(OrProcessEnvironment(std::move(env))) {}

int PosixLauncher::exec_in_place(const std::string& name, const std::string& data_path) {
  const LaunchPlan plan = PlanLaunch(name, PosixLaunchFacts(name, data_path, cwd_, env_));
  switch (plan.kind) {
    case LaunchPlan::Kind::kFail:
      if (!plan.missing.empty()) missing_ = plan.missing;
      return plan.error;
    case LaunchPlan::Kind::kCommandLine: {
      // A command line set up by the user (a PC emulator running the DOS program, say)
      // stands for the program.
      const std::string shell = "/bin/sh";
      char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                            const_cast<char*>(plan.command_line.c_str()), nullptr};
      if (exec_from_cwd(shell, argv) == ENOENT) return dos::kNotFound;
      missing_ = "the shell " + shell + " could not be started";
      return dos::kAccessDenied;
    }
    case LaunchPlan::Kind::kProgram:
      break;
  }
  std::vector<char*> argv;
  for (const std::string& arg : plan.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const int error = exec_from_cwd(plan.program.string(), argv.data());
  missing_ = plan.program.string() + " could not be started: " + std::strerror(error);
  return dos::kAccessDenied;
}

int PosixLauncher::exec_from_cwd(const std::string& program, char* const argv[]) {
  const int previous_dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::error_code ec;
  const bool move = !fs::equivalent(fs::current_path(ec), cwd_, ec);
  terminal_.suspend();
  std::fflush(nullptr);
  // The program started gets the signals as a shell would give them: those of before, and
  // the broken pipe and the file-size limit (ignored here, to come back as errors) at their
  // defaults.
  PutBackSignalDispositions();
  struct sigaction default_action {};
  struct sigaction pipe_before {};
  struct sigaction size_before {};
  default_action.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &default_action, &pipe_before);
  sigaction(SIGXFSZ, &default_action, &size_before);
  if (!move || chdir(cwd_.c_str()) == 0) {
    execv(program.c_str(), argv);
  }
  const int error = errno;
  sigaction(SIGPIPE, &pipe_before, nullptr);
  sigaction(SIGXFSZ, &size_before, nullptr);
  TakeSignalDispositionsBack();
  if (move && previous_dir >= 0) {
    [[maybe_unused]] int rc = fchdir(previous_dir);
  }
  if (previous_dir >= 0) close(previous_dir);
  terminal_.resume();
  return error;
}

}  // namespace aero::host
