#include "host/host_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace aero::host {
namespace fs = std::filesystem;

namespace {

int64_t Ns(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

bool IsDirectory(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether dir holds an entry spelled exactly name (a directory, when want_dir).
bool HasEntry(const fs::path& dir, const std::string& name, bool want_dir) {
  const fs::path path = dir / name;
  if (want_dir) return IsDirectory(path);
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The spellings that need no listing: the exact one, then the upper-case one, which sorts
// before every other spelling of the name.
std::optional<std::string> ByName(const fs::path& dir, std::string_view name, bool want_dir) {
  std::string exact(name);
  if (HasEntry(dir, exact, want_dir)) return exact;
  std::string upper = pc::AsciiUpperCase(name);
  if (upper != exact && HasEntry(dir, upper, want_dir)) return upper;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FindEntryIgnoringCase(const fs::path& dir, std::string_view name,
                                                 bool want_dir) {
  FolderNames once;
  return once.find(dir, name, want_dir);
}

std::optional<std::string> FolderNames::find(const fs::path& dir, std::string_view name,
                                             bool want_dir) {
  if (name.empty()) return std::nullopt;
  if (std::optional<std::string> hit = ByName(dir, name, want_dir)) return hit;
  Listing* l = listing(dir);
  if (l == nullptr) return std::nullopt;
  std::optional<std::string> best;
  bool exact = false;
  auto consider = [&](const std::string& entry) {
    if (exact || !pc::EqualIgnoringCase(entry, name)) return;
    if (want_dir && !IsDirectory(dir / entry)) return;
    exact = entry == name;
    if (exact || !best || entry < *best) best = entry;
  };
  // A few lookups go through the names (a command that creates one file makes three); the
  // index, which costs about as much as reading the folder, is made for the many of --find.
  if (++l->lookups < kIndexAfter) {
    for (const std::string& entry : l->names) consider(entry);
    return best;
  }
  if (l->by_upper.empty()) {
    l->by_upper.reserve(l->names.size());
    for (size_t i = 0; i < l->names.size(); ++i) {
      l->by_upper[pc::AsciiUpperCase(l->names[i])].push_back(i);
    }
  }
  if (auto it = l->by_upper.find(pc::AsciiUpperCase(name)); it != l->by_upper.end()) {
    for (size_t i : it->second) consider(l->names[i]);
  }
  return best;
}

const std::vector<std::string>* FolderNames::names(const fs::path& dir) {
  Listing* l = listing(dir);
  return l == nullptr ? nullptr : &l->names;
}

void FolderNames::changed() {
  kept_.remove_if([](const Listing& l) { return !l.settled; });
}

FolderNames::Listing* FolderNames::listing(const fs::path& dir) {
  auto stamp_of = [](const struct stat& st) {
    return Stamp{st.st_dev, st.st_ino, st.st_size, Ns(st.st_mtim), Ns(st.st_ctim)};
  };
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return nullptr;
  // The time is taken before the folder's stamp is read again, so that the stamp cannot be
  // newer than it.
  timespec now{}, steady{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // A listing's age by the clock no one sets, so that a wall clock set back makes none fresh
  // for longer.
  ::clock_gettime(CLOCK_MONOTONIC, &steady);
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->dir != dir) continue;
    const bool fresh = Ns(steady) - it->read_steady_ns < settled_ns_;
    if ((it->settled || fresh) && it->stamp == stamp_of(st)) {
      kept_.splice(kept_.begin(), kept_, it);
      return &kept_.front();
    }
    kept_.erase(it);
    break;
  }
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return nullptr;
  }
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return nullptr;
  }
  Listing l;
  l.dir = dir;
  l.stamp = stamp_of(st);
  l.read_steady_ns = Ns(steady);
  l.settled = Ns(now) - l.stamp.ctime_ns >= settled_ns_;
  ++readings_;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr) break;
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    l.names.emplace_back(e->d_name);
  }
  const int err = errno;
  ::closedir(d);
  if (err != 0) {
    errno = err;
    return nullptr;
  }
  kept_.push_front(std::move(l));
  if (kept_.size() > kKept) kept_.pop_back();
  return &kept_.front();
}

}  // namespace aero::host
