// The real program run without a terminal, as a script or a pipe runs it: its command-line
// forms that need none (--text, --find, --import, --history, --restore, usage errors).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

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
};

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
