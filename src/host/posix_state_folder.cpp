/*
 * Keeps state files in folders that are held open by descriptor, so the folder that was checked
 * stays the one used even if its path is later renamed or replaced. open_top opens the first
 * folder and sub opens one inside another; both go through Take, which hands out a folder object
 * only after the privacy check. File operations then work relative to that object's descriptor,
 * and whole files are written under a temporary name and moved into place. The SystemCalls object
 * is shared by reference with each folder, so it must outlive them.
 */
#include "host/posix_state_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

#include "store/history.h"

namespace aero::host {
namespace fs = std::filesystem;

namespace {

constexpr int64_t kSecondNs = 1'000'000'000;

// Whether the open folder may hold the program's state: a folder of this user's that nobody
// else may enter. 0 or kNotPrivate (an errno when it cannot be looked at).
int Private(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  // The mask covers the group and other bits: 0700 passes, while 0750 leaves 050 and is refused.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    return kNotPrivate;
  }
  return 0;
}

// Opens a regular file of the folder for reading, never through a link; the descriptor, or -1
// with errno set (EINVAL for what is no regular file), and its status.
int OpenRegular(int dir_fd, std::string_view name, struct stat& st) {
  const std::string n(name);
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the file's type is known
  // only after the fstat below.
  const int fd = ::openat(dir_fd, n.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after close, which can change errno itself; callers return errno as they find it.
    errno = EINVAL;
    return -1;
  }
  return fd;
}

int WriteAll(SystemCalls& calls, int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // Cleared so that a failure which sets no errno is not reported with a stale value.
    errno = 0;
    const ssize_t n = calls.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes makes no progress, so it ends the loop as ENOSPC instead of repeating
    // forever.
    if (n <= 0) return n < 0 && errno != 0 ? errno : ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Moves a file but never over an existing one: when the target name is taken it returns false with
// EEXIST in errno.
bool RenameNewAt(int dir_fd, const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(dir_fd, from, dir_fd, to, RENAME_NOREPLACE) == 0) return true;
  // These two errors mean the kernel or file system lacks the flag, so linkat takes over, which
  // also refuses an existing target. Any other error is final.
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  if (::linkat(dir_fd, from, dir_fd, to, 0) != 0) return false;
  ::unlinkat(dir_fd, from, 0);
  return true;
}

// An exclusive lock on a file of the folder, held while it lives.
class PosixLock final : public StateLock {
 public:
  PosixLock(int dir_fd, std::string_view name) {
    const std::string n(name);
    // O_CLOEXEC matters for the lock too: a program started by exec would otherwise inherit the
    // descriptor and keep the lock held after this object is gone.
    fd_ = ::openat(dir_fd, n.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      err_ = errno;
      return;
    }
    // Waits until the other holder lets go, starting again after a signal. On another failure the
    // object still exists without the lock, so callers must look at error() first.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        err_ = errno;
        break;
      }
    }
  }
  ~PosixLock() override {
    if (fd_ >= 0) ::close(fd_);
  }
  int error() const override { return err_; }
  int read(std::string& out) override {
    out.clear();
    char buffer[4096];
    // pread with its own offset starts at byte 0 on each call, wherever the descriptor's position
    // is.
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return 0;
      out.append(buffer, static_cast<size_t>(n));
      at += n;
    }
  }
  int overwrite(std::string_view text) override {
    if (::pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
      return errno != 0 ? errno : ENOSPC;
    // Cuts off the rest of a longer old text: "12" written over "34567" gives "12567" until the
    // length is set to 2.
    return ::ftruncate(fd_, static_cast<off_t>(text.size())) == 0 ? 0 : errno;
  }

 private:
  int fd_ = -1;
  int err_ = 0;
};

class PosixFolder final : public StateFolder {
 public:
  PosixFolder(SystemCalls& calls, int fd, fs::path path)
      : calls_(calls), fd_(fd), path_(std::move(path)) {}
  ~PosixFolder() override { ::close(fd_); }
  PosixFolder(const PosixFolder&) = delete;
  PosixFolder& operator=(const PosixFolder&) = delete;

  // Takes fd, opened as name in the folder at, as the folder at path.
  static int Take(SystemCalls& calls, int fd, int at, const char* name, const fs::path& path,
                  std::unique_ptr<StateFolder>& out) {
    if (fd < 0) {
      const int err = errno;
      // A link where a folder should be is somebody's way into somebody else's folder.
      struct stat st {};
      // A plain file also gives ENOTDIR, so the entry itself is looked at: a link becomes
      // kNotPrivate, a file keeps ENOTDIR.
      if ((err == ELOOP || err == ENOTDIR) && ::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(st.st_mode))
        return kNotPrivate;
      return err;
    }
    if (const int err = Private(fd)) {
      ::close(fd);
      return err;
    }
    // From here the folder object owns fd and closes it; on a failed check it was closed above.
    out = std::make_unique<PosixFolder>(calls, fd, path);
    return 0;
  }

  const fs::path& path() const override { return path_; }

  int sub(std::string_view name, bool make, std::unique_ptr<StateFolder>& out) const override {
    const std::string n(name);
    // An existing entry is no error here, since Take decides whether it is an acceptable folder.
    if (make && ::mkdirat(fd_, n.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return Take(calls_, ::openat(fd_, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                fd_, n.c_str(), path_ / n, out);
  }

  std::vector<std::string> names() const override {
    std::vector<std::string> out;
    // closedir closes the descriptor it was given, so it gets a duplicate and fd_ stays open. The
    // duplicate shares its read position with fd_, hence the rewinddir: without it a second
    // listing would start at the end.
    const int dup = ::dup(fd_);
    if (dup < 0) return out;
    DIR* d = ::fdopendir(dup);
    if (d == nullptr) {
      ::close(dup);
      return out;
    }
    ::rewinddir(d);
    while (dirent* e = ::readdir(d)) {
      const std::string_view name = e->d_name;
      if (name != "." && name != "..") out.emplace_back(name);
    }
    ::closedir(d);
    // readdir promises no order; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
  }

  int info(std::string_view name, StateFileInfo& out) const override {
    const std::string n(name);
    struct stat st {};
    if (::fstatat(fd_, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    out.size = st.st_size;
    // For example, 2 s and 5 ns become 2,000,000,005.
    out.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * kSecondNs + st.st_mtim.tv_nsec;
    return 0;
  }

  int read(std::string_view name, std::string& out) const override {
    out.clear();
    struct stat st {};
    const int fd = OpenRegular(fd_, name, st);
    if (fd < 0) return errno;
    // The size is only a hint for the allocation; the loop reads to the end, so a file that has
    // grown meanwhile is still read on.
    out.reserve(static_cast<size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int err = errno;
        ::close(fd);
        return err;
      }
      if (n == 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return 0;
  }

  int read_part(std::string_view name, int64_t from, size_t count, std::string& out,
                int64_t& size) const override {
    out.clear();
    struct stat st {};
    const int fd = OpenRegular(fd_, name, st);
    if (fd < 0) return errno;
    // The size of the whole file, not of the part read.
    size = st.st_size;
    out.resize(count);
    ssize_t got = 0;
    do {
      got = ::pread(fd, out.data(), count, static_cast<off_t>(from));
    } while (got < 0 && errno == EINTR);
    const int err = got < 0 ? errno : 0;
    ::close(fd);
    // Trims to what was there: 50 bytes asked from offset 90 of a 100-byte file give 10, and an
    // offset past the end gives an empty string and 0.
    out.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return err;
  }

  int write_whole(std::string_view name, std::span<const uint8_t> bytes, bool replace,
                  StateFlush flush) const override {
    static std::atomic<unsigned> counter{0};
    const std::string to(name);
    // The process id keeps processes apart and the atomic counter keeps calls within one apart,
    // across all folders. O_EXCL refuses a leftover of the same name.
    const std::string temp =
        ".tmp@" + std::to_string(::getpid()) + "@" + std::to_string(counter.fetch_add(1));
    const int fd = calls_.openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int err = WriteAll(calls_, fd, bytes);
    // The contents are flushed before the rename; otherwise a power loss could leave the final
    // name on data that never reached the disk.
    if (err == 0 && flush == StateFlush::kWait && calls_.fsync(fd) != 0) err = errno;
    if (err == 0 && flush == StateFlush::kBegin) {
      ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    // close can report a late write error, but an earlier error is the one kept.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0) {
      const bool moved = replace ? ::renameat(fd_, temp.c_str(), fd_, to.c_str()) == 0
                                 : RenameNewAt(fd_, temp.c_str(), to.c_str());
      if (!moved) err = errno;
    }
    // On failure only the temporary file goes; what stood under the final name is untouched.
    if (err != 0) ::unlinkat(fd_, temp.c_str(), 0);
    return err;
  }

  int append(std::string_view name, std::span<const uint8_t> bytes) const override {
    const std::string n(name);
    const int fd =
        calls_.openat(fd_, n.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    struct stat st {};
    // Checked on the open descriptor, before any byte is written.
    int err = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    if (err == 0) err = WriteAll(calls_, fd, bytes);
    if (err == 0 && calls_.fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
  }

  int remove(std::string_view name) const override {
    const std::string n(name);
    return ::unlinkat(fd_, n.c_str(), 0) == 0 ? 0 : errno;
  }

  // Flushing the directory makes its entries durable, such as a name just moved into place by
  // write_whole.
  void flush() const override { ::fsync(fd_); }

  std::unique_ptr<StateLock> lock(std::string_view name) const override {
    return std::make_unique<PosixLock>(fd_, name);
  }

 private:
  SystemCalls& calls_;
  int fd_;
  fs::path path_;
};

}  // namespace

PosixStateSystem::PosixStateSystem(SystemCalls* calls)
    : calls_(calls != nullptr ? calls : &RealSystemCalls()) {}

int PosixStateSystem::open_top(const fs::path& path, bool make, std::unique_ptr<StateFolder>& out) {
  if (path.empty() || !path.is_absolute()) return ENOENT;
  if (make) {
    fs::path at;
    for (const fs::path& part : path) {
      // Builds the path step by step: "/a/b" gives "/", "/a", "/a/b", and the root is skipped.
      // mkdir results are ignored because existing folders are normal and a real failure shows in
      // the open below.
      at /= part;
      if (at != at.root_path()) ::mkdir(at.c_str(), 0700);
    }
  }
  return PosixFolder::Take(*calls_,
                           ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                           AT_FDCWD, path.c_str(), path, out);
}

int64_t PosixStateSystem::now_ns() { return calls_->now_ns(); }

std::tm PosixStateSystem::local_time(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

long PosixStateSystem::process_id() { return static_cast<long>(::getpid()); }

bool PosixStateSystem::process_gone(long pid) {
  // Signal 0 only tests for the process. EPERM means it exists under another user, so only ESRCH
  // counts as gone.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

const std::string& PosixStateSystem::boot_id() {
  // Read once and kept for the life of the process. An id starting "3f2a91c4-" is cut to
  // "3f2a91c4"; if nothing can be read, the result is "0".
  static const std::string id = [] {
    std::string line;
    const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      char buf[64] = {};
      const ssize_t n = ::read(fd, buf, sizeof buf - 1);
      if (n > 0) line.assign(buf, static_cast<size_t>(n));
      ::close(fd);
    }
    line = store::PlainName(line.substr(0, 8), 8);
    return line.empty() ? std::string("0") : line;
  }();
  return id;
}

const std::string& PosixStateSystem::host_name() { return HostName(); }

const std::string& HostName() {
  static const std::string name = [] {
    char buf[256] = {};
    // The size passed leaves the last byte zero, so even a truncated name is terminated.
    if (::gethostname(buf, sizeof buf - 1) != 0) buf[0] = '\0';
    return store::PlainHostName(buf);
  }();
  return name;
}

}  // namespace aero::host
