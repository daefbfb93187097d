// The host entry that answers to a DOS name, which may differ from it in the case of letters.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pc/names.h"

namespace aero::host {

// The entry of dir that answers to name (only a directory when want_dir), or nullopt. A
// host can hold several entries that differ only in case: the exact spelling wins, else the
// first of them in byte order, which is the all-upper-case spelling when there is one. Both
// are tried by their names first; only when neither is there is the folder read.
std::optional<std::string> FindEntryIgnoringCase(const std::filesystem::path& dir,
                                                 std::string_view name, bool want_dir);

// The names in folders, each folder read once and its names kept for as long as it stays as
// it was, so that a command that looks up many names in one folder (every memo of --find, a
// memo picked from the list Select read) reads it once, never once for each name.
//
// A kept listing is used again only while the folder's device, inode, size, modification and
// change times are those it had just before it was read. A folder changed less than
// kSettledNs before it was read is read again once its listing is kSettledNs old, since a
// clock that ticks coarsely could give a change just after the reading the same time as one
// just before: such a listing is as good as a fresh one for that long (the lookups of one
// command, which all come within it), never longer. Whatever this process changes in a folder
// changes those times too.
class FolderNames {
 public:
  // settled_ns: how long before its reading a folder must have been changed last for its
  // listing to be used again.
  explicit FolderNames(int64_t settled_ns = kSettledNs) : settled_ns_(settled_ns) {}

  // The entry of dir that answers to name, as FindEntryIgnoringCase finds it.
  std::optional<std::string> find(const std::filesystem::path& dir, std::string_view name,
                                  bool want_dir);
  // Every name in dir but "." and "..", in the folder's order; nullptr, errno set, when it
  // cannot be read. Valid until the next call.
  const std::vector<std::string>* names(const std::filesystem::path& dir);
  // This process added, removed or renamed a name: the listings that are kept only while
  // fresh go, since the folder's times need not show the change.
  void changed();
  // How many times a folder was read.
  int readings() const { return readings_; }

  static constexpr int64_t kSettledNs = 100'000'000;
  static constexpr size_t kKept = 4;      // folders whose listings are kept
  static constexpr int kIndexAfter = 16;  // lookups in one listing before it is indexed

 private:
  struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtime_ns = 0;
    int64_t ctime_ns = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct Listing {
    std::filesystem::path dir;
    Stamp stamp;
    int64_t read_steady_ns = 0;  // when it was read, by the monotonic clock
    bool settled = false;        // may be used again while the stamp holds, however old
    std::vector<std::string> names;
    int lookups = 0;
    // The positions in names of each name in upper case; made at lookup kIndexAfter.
    std::unordered_map<std::string, std::vector<size_t>> by_upper;
  };
  Listing* listing(const std::filesystem::path& dir);

  int64_t settled_ns_;
  int readings_ = 0;
  std::list<Listing> kept_;  // the one used last first
};

}  // namespace aero::host
