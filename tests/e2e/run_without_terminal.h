// The real program run without a terminal, as a script or a pipe runs it: its command-line
// forms that need none (--text, --find, --import, --history, --restore, usage errors).
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace aero::e2e {

// What the program did: its exit status (128 + the signal that ended it, -1 when it could
// not be started) and what it wrote.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// How it runs: AERO_BINARY with args, in cwd, standard input from stdin_path, standard output
// and error to the files named. Its environment is the test's own less every variable that
// set gives (NAME=VALUE) or whose NAME=VALUE begins with a prefix of unset, plus set.
struct Invocation {
  std::vector<std::string> args;
  std::filesystem::path cwd;
  std::string stdin_path = "/dev/null";
  std::string stdout_path;
  std::string stderr_path;
  std::vector<std::string> set;
  std::vector<std::string> unset;
  // Run by root, the program is still refused what the file modes refuse: it runs without the
  // capabilities that read and search every file, as any other user would run it. (Status
  // kNoDrop when they cannot be given up.)
  bool heed_file_modes = false;
};

// The status of a run that could not give up root's reading of every file.
inline constexpr int kNoDrop = 125;

// In the child, before exec: root's capabilities to read and search every file go, from the
// bounding, inheritable and ambient sets, so that exec gives them no more. Only system calls,
// as a child of a threaded process may make. False when that was refused.
inline bool DropReadingEveryFile() {
  if (::geteuid() != 0) return true;
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return false;
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  const unsigned dropped = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
  data[0].inheritable &= ~dropped;
  data[0].effective &= ~dropped;
  data[0].permitted &= ~dropped;
  return ::syscall(SYS_capset, &header, data) == 0;
}

// Runs the program to its end; its exit status as Outcome::status gives it.
inline int RunBinary(const Invocation& how) {
  std::vector<std::string> store{AERO_BINARY};
  store.insert(store.end(), how.args.begin(), how.args.end());
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_store = how.set;
  auto left_out = [&how](std::string_view entry) {
    for (const std::string& s : how.set) {
      if (entry.starts_with(s.substr(0, s.find('=') + 1))) return true;
    }
    for (const std::string& prefix : how.unset) {
      if (entry.starts_with(prefix)) return true;
    }
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (!left_out(*e)) env_store.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);

  if (how.heed_file_modes && ::geteuid() == 0) {
    // A fork of its own, which can give up capabilities before the exec.
    const pid_t child = ::fork();
    if (child == 0) {
      auto to = [](const std::string& path, int fd, int flags) {
        const int opened = ::open(path.c_str(), flags, 0644);
        if (opened < 0 || ::dup2(opened, fd) < 0) ::_exit(127);
        if (opened != fd) ::close(opened);
      };
      to(how.stdin_path, 0, O_RDONLY);
      to(how.stdout_path, 1, O_WRONLY | O_CREAT | O_TRUNC);
      to(how.stderr_path, 2, O_WRONLY | O_CREAT | O_TRUNC);
      if (::chdir(how.cwd.c_str()) != 0) ::_exit(127);
      if (!DropReadingEveryFile()) ::_exit(kNoDrop);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, how.stdin_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, how.stdout_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, how.stderr_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, how.cwd.c_str());
  pid_t pid = -1;
  int result = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

}  // namespace aero::e2e
