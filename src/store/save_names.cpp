/*
 * Builds the name of a save's temporary file and tells from a listed name whether a dead process
 * left it; both use the same layout, so a change to one must be made in the other.
 */
#include "store/save_names.h"

namespace aero::store {

namespace {
constexpr std::string_view kMark = ".aeroscribble-";
}  // namespace

std::string SaveTempName(std::string_view file, std::string_view host, long pid, unsigned n) {
  return "." + std::string(file) + std::string(kMark) + std::string(host) + "-" +
         std::to_string(pid) + "-" + std::to_string(n);
}

bool IsStaleSaveTemp(std::string_view name, std::string_view host, long self,
                     const std::function<bool(long pid)>& gone) {
  const size_t mark = name.find(kMark);
  if (!name.starts_with('.') || mark == std::string_view::npos) return false;
  std::string_view rest = name.substr(mark + kMark.size());
  // substr cannot throw here, as the host has just matched; when nothing follows it, the piece is
  // empty and the name is refused.
  if (!rest.starts_with(host) || rest.substr(host.size(), 1) != "-") return false;
  // For host pc, ".A.aeroscribble-pc-12-3" leaves "12-3" here.
  rest.remove_prefix(host.size() + 1);
  // PID-N, and nothing more: a host whose name merely starts with this one's has more dashes.
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos) return false;
  if (rest.find('-', dash + 1) != std::string_view::npos) return false;
  long pid = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9' || pid > 1'000'000'000) return false;
    pid = pid * 10 + (c - '0');
  }
  if (pid <= 0) return false;
  return pid == self || gone(pid);
}

}  // namespace aero::store
