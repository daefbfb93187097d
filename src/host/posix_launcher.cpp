#include "host/posix_launcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "host/host_names.h"
#include "host/process_environment.h"
#include "host/signals.h"
#include "pc/dos_errors.h"
#include "pc/names.h"

namespace aero::host {

int PosixLauncher::exec_in_place(const std::string& name) {
  // A command line set up by the user (a PC emulator running the DOS program, say) stands
  // for the program.
  const std::optional<std::string> command = ProcessEnvironment("AEROSCRIBBLE_MAIN_PROGRAM");
  if (command && !command->empty()) {
    const std::string shell = "/bin/sh";
    const std::string& line = *command;
    char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                          const_cast<char*>(line.c_str()), nullptr};
    return exec_from_cwd(shell, argv) == ENOENT ? dos::kNotFound : dos::kAccessDenied;
  }

  const auto entry = FindEntryIgnoringCase(cwd_, name, false);
  if (!entry) return dos::kNotFound;
  const std::filesystem::path path = cwd_ / *entry;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return dos::kNotFound;
  if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0 ||
      access(path.c_str(), X_OK) != 0) {
    return dos::kAccessDenied;
  }
  const std::string program = path.string();
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  exec_from_cwd(program, argv);
  return dos::kAccessDenied;
}

int PosixLauncher::exec_from_cwd(const std::string& program, char* const argv[]) {
  const int previous_dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::error_code ec;
  const bool move = !std::filesystem::equivalent(std::filesystem::current_path(ec), cwd_, ec);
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
