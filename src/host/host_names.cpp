/*
 * Scans the directory once, keeping the best case-insensitive match so far and stopping early at
 * an exact one.
 */
#include "host/host_names.h"

#include <dirent.h>
#include <sys/stat.h>

namespace aero::host {

std::optional<std::string> FindEntryIgnoringCase(const std::filesystem::path& dir,
                                                 std::string_view name, bool want_dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = ::readdir(d)) {
    std::string entry = e->d_name;
    if (!EqualIgnoringCase(entry, name)) continue;
    if (want_dir) {
      struct stat st {};
      // stat follows links, so a link to a directory counts; a dangling one is skipped.
      if (::stat((dir / entry).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    }
    if (entry == name) {
      best = entry;
      break;
    }
    // readdir gives no fixed order; keeping the smallest makes MEMO beat Memo every time.
    if (!best || entry < *best) best = entry;
  }
  ::closedir(d);
  return best;
}

}  // namespace aero::host
