#include "host/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <utility>

#include "host/host_names.h"
#include "host/process_environment.h"
#include "host/recovery.h"
#include "pc/dos_errors.h"
#include "pc/names.h"
#include "store/dos_paths.h"
#include "store/save_names.h"
#include "store/save_order.h"

namespace aero::host {
namespace fs = std::filesystem;
using store::HistoryReason;

namespace {

// Held by each call that may add, remove or rename a name, so that no listing read before
// the change is used after it (folder times that tick coarsely need not show it).
class FolderChange {
 public:
  explicit FolderChange(FolderNames& folders) : folders_(folders) {}
  ~FolderChange() { folders_.changed(); }
  FolderChange(const FolderChange&) = delete;
  FolderChange& operator=(const FolderChange&) = delete;

 private:
  FolderNames& folders_;
};

bool StatPath(const fs::path& p, struct stat& st) { return ::stat(p.c_str(), &st) == 0; }

bool IsDirectory(const fs::path& p) {
  struct stat st {};
  return StatPath(p, st) && S_ISDIR(st.st_mode);
}

bool IsReadOnly(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// Why a file may not be opened (for writing, when writing) or changed: directories, devices
// and pipes are no files to DOS (a pipe would also block the open), and a read-only file is
// checked here because root would be let through by the kernel. 0 when it may.
int Refusal(const struct stat& st, bool writing) {
  if (!S_ISREG(st.st_mode) || (writing && IsReadOnly(st))) return dos::kAccessDenied;
  return 0;
}

// The one place where errno becomes a DOS code. dir is the directory the request named,
// so a vanished directory reads as "path not found" and a vanished file as "not found".
int DosCode(int err, const fs::path& dir) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return IsDirectory(dir) ? dos::kNotFound : dos::kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos::kNoHandles;
    case EBADF:
      return dos::kBadHandle;
    case EXDEV:
      return dos::kNotSameDevice;
    case EIO:
      return dos::kGeneralFailure;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return dos::kDiskFull;
    case EWOULDBLOCK:
      return dos::kInUse;
    default:
      // EACCES, EPERM, EROFS, EEXIST, EISDIR, ENOTEMPTY, EBUSY, ETXTBSY and the rest: the
      // request was refused.
      return dos::kAccessDenied;
  }
}

// The one check of a file before it is opened or changed: the stat, then Refusal. Fills st;
// 0, or the DOS code.
int CheckFile(const fs::path& path, const fs::path& dir, struct stat& st, bool writing) {
  if (!StatPath(path, st)) return DosCode(errno, dir);
  return Refusal(st, writing);
}

bool IsDiskFull(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

}  // namespace

struct PosixFileSystem::Resolved {
  int error = 0;             // DOS code when the directory part or the last component is unusable
  bool missing_dir = false;  // a directory of the name is not there (rather than unusable)
  fs::path root;             // the drive's root, which tells drives apart
  fs::path dir;              // host directory that holds the last component
  std::string last;          // the last component as given
  std::string existing;      // host name of the entry that answers to last, empty when none

  fs::path existing_path() const { return dir / existing; }
};

PosixFileSystem::PosixFileSystem(fs::path cwd, Environment env, SystemCalls* calls,
                                 SystemCalls* state_calls)
    : cwd_(std::move(cwd)),
      env_(OrProcessEnvironment(std::move(env))),
      calls_(calls ? calls : &RealSystemCalls()),
      state_calls_(state_calls ? state_calls : &RealSystemCalls()),
      state_system_(state_calls_) {}

History PosixFileSystem::history() const {
  return History(state_system_, RecoveryDirectory(env_), store::HistorySettingsFrom(env_),
                 FallbackDirectory(env_));
}

PosixFileSystem::~PosixFileSystem() {
  for (int fd : fds_) {
    if (fd >= 0) ::close(fd);
  }
  for (int fd : locks_) {
    if (fd >= 0) ::close(fd);
  }
}

PosixFileSystem::Resolved PosixFileSystem::resolve(std::string_view name, bool pattern) const {
  Resolved r = walk(name, pattern);
  // A file that was found was found inside the drive's root; for everything else the drive's
  // root is looked at, and a root that is not there makes every name "path not found".
  if (r.existing.empty() && !IsDirectory(r.root)) {
    Resolved gone;
    gone.error = dos::kPathNotFound;
    gone.missing_dir = true;
    gone.root = std::move(r.root);
    gone.last = std::move(r.last);
    return gone;
  }
  return r;
}

PosixFileSystem::Resolved PosixFileSystem::walk(std::string_view name, bool pattern) const {
  Resolved r;
  auto folder_of = [&](const store::DosWalk& w) {
    fs::path p = w.mapped ? fs::path(*w.mapped) : cwd_;
    for (const std::string& d : w.folders) p /= d;
    return p;
  };
  // Folders are matched as they exist on the host, whatever their names' length; only the
  // file's own name has to be a DOS name.
  const store::DosWalk w =
      store::WalkDosName(name, pattern, env_, [&](const store::DosWalk& at, std::string_view part) {
        return folders_.find(folder_of(at), part, true);
      });
  r.root = w.mapped ? fs::path(*w.mapped) : cwd_;
  r.last = w.last;
  r.error = w.error;
  r.missing_dir = w.missing_folder;
  if (w.error != 0) return r;
  r.dir = folder_of(w);
  if (!pattern) r.existing = folders_.find(r.dir, r.last, false).value_or("");
  return r;
}

int PosixFileSystem::take_handle(int fd) {
  for (size_t i = 0; i < fds_.size(); ++i) {
    if (fds_[i] < 0) {
      fds_[i] = fd;
      return static_cast<int>(i) + 1;
    }
  }
  if (fds_.size() >= kMaxHandles) return 0;
  fds_.push_back(fd);
  return static_cast<int>(fds_.size());
}

int PosixFileSystem::fd_of(int handle) const {
  if (handle < 1 || handle > static_cast<int>(fds_.size())) return -1;
  return fds_[handle - 1];
}

int PosixFileSystem::open(std::string_view name, int access, int& handle) {
  handle = 0;
  if (access < 0 || access > 2) return dos::kBadAccess;
  Resolved r = resolve(name, false);
  if (r.error != 0) return r.error;
  if (r.existing.empty()) return dos::kNotFound;
  fs::path path = r.existing_path();
  struct stat st {};
  if (int code = CheckFile(path, r.dir, st, access != 0)) return code;
  static constexpr int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  int fd = calls_->open(path.c_str(), kFlags[access] | O_CLOEXEC, 0);
  if (fd < 0) return DosCode(errno, r.dir);
  handle = take_handle(fd);
  if (handle == 0) {
    ::close(fd);
    return dos::kNoHandles;
  }
  return 0;
}

int PosixFileSystem::create(std::string_view name, int attr, int& handle) {
  return open_new(name, attr, false, handle);
}

int PosixFileSystem::create_new(std::string_view name, int attr, int& handle) {
  return open_new(name, attr, true, handle);
}

int PosixFileSystem::open_new(std::string_view name, int attr, bool exclusive, int& handle) {
  const FolderChange change(folders_);
  handle = 0;
  Resolved r = resolve(name, false);
  if (r.error != 0) return r.error;
  if (exclusive && !r.existing.empty()) return dos::kFileExists;
  // An existing file keeps the spelling it has on the host; a new one is stored upper case.
  fs::path path = r.dir / (r.existing.empty() ? pc::AsciiUpperCase(r.last) : r.existing);
  if (!r.existing.empty()) {
    struct stat st {};
    if (int code = CheckFile(path, r.dir, st, true)) return code;
  }
  mode_t mode = (attr & 1) != 0 ? 0444 : 0666;
  const int flags =
      exclusive ? O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC : O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC;
  int fd = calls_->open(path.c_str(), flags, mode);
  if (fd < 0) return errno == EEXIST && exclusive ? dos::kFileExists : DosCode(errno, r.dir);
  if ((attr & 1) != 0 && !r.existing.empty()) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) ::fchmod(fd, st.st_mode & 07555);
  }
  handle = take_handle(fd);
  if (handle == 0) {
    ::close(fd);
    return dos::kNoHandles;
  }
  return 0;
}

int PosixFileSystem::read(int handle, uint8_t* buf, int count, int& done) {
  done = 0;
  int fd = fd_of(handle);
  if (fd < 0) return dos::kBadHandle;
  while (done < count) {
    ssize_t n = calls_->read(fd, buf + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // A read that fails is no end of file: what arrived is not the file's text.
      return DosCode(errno, cwd_);
    }
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  return 0;
}

int PosixFileSystem::write(int handle, const uint8_t* buf, int count, int& done) {
  done = 0;
  int fd = fd_of(handle);
  if (fd < 0) return dos::kBadHandle;
  while (done < count) {
    ssize_t n = calls_->write(fd, buf + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // DOS reports a full disk as a write that moved fewer bytes, not as a failure.
      if (IsDiskFull(errno) || done > 0) return 0;
      return DosCode(errno, cwd_);
    }
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  return 0;
}

void PosixFileSystem::close(int handle) {
  int fd = fd_of(handle);
  if (fd < 0) return;
  ::close(fd);
  fds_[handle - 1] = -1;
}

namespace {

FileStamp StampOf(const struct stat& st) {
  return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                   static_cast<int64_t>(st.st_size),
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// A failed call's errno as the DOS code a save reports; a call that moved nothing and gave
// no reason counts as a full disk.
int SaveCode(int err, const fs::path& dir) { return err == 0 ? dos::kDiskFull : DosCode(err, dir); }

// A new name, unique to this process on this host, that no DOS listing shows: it starts with
// a dot. ".NAME.aeroscribble-HOST-PID-N": a folder shared between machines holds the new files
// of several hosts, whose process numbers mean nothing here.
fs::path TempPath(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  return target.parent_path() / store::SaveTempName(target.filename().string(), HostName(),
                                                    static_cast<long>(::getpid()),
                                                    counter.fetch_add(1));
}

bool IsStaleTemp(std::string_view name) {
  return store::IsStaleSaveTemp(name, HostName(), static_cast<long>(::getpid()), [](long pid) {
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
  });
}

// The names of a file's extended attributes; empty where the file system keeps none.
std::vector<std::string> AttributeNames(int fd) {
  std::vector<std::string> names;
  std::vector<char> list;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size <= 0) return names;
    list.resize(static_cast<size_t>(size));
    const ssize_t got = ::flistxattr(fd, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE) return names;
  }
  for (size_t at = 0; at < list.size();) {
    const std::string name(list.data() + at);
    at += name.size() + 1;
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

// Gives the new file `to` exactly the extended attributes of `from`, its access ACL
// (system.posix_acl_access) included, and takes away any that `to` has and `from` has not,
// such as an ACL inherited from the directory's default ACL. False when that cannot be done.
bool CopyAttributes(int from, int to) {
  const std::vector<std::string> old_names = AttributeNames(from);
  for (const std::string& name : AttributeNames(to)) {
    if (std::find(old_names.begin(), old_names.end(), name) != old_names.end()) continue;
    if (::fremovexattr(to, name.c_str()) != 0) return false;
  }
  std::vector<char> value;
  for (const std::string& name : old_names) {
    ssize_t size = 0;
    for (;;) {
      size = ::fgetxattr(from, name.c_str(), nullptr, 0);
      if (size < 0) return false;
      value.resize(static_cast<size_t>(size));
      size = ::fgetxattr(from, name.c_str(), value.data(), value.size());
      if (size >= 0) break;
      if (errno != ERANGE) return false;
    }
    if (::fsetxattr(to, name.c_str(), value.data(), static_cast<size_t>(size), 0) != 0) {
      return false;
    }
  }
  return true;
}

bool Within(const fs::path& target, const fs::path& root) {
  if (root.empty()) return false;
  auto t = target.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++t) {
    if (r->empty()) continue;  // a trailing separator
    if (t == target.end() || *t != *r) return false;
  }
  return true;
}

std::optional<fs::path> RealPath(const fs::path& p) {
  char out[PATH_MAX];
  if (::realpath(p.c_str(), out) == nullptr) return std::nullopt;
  return fs::path(out);
}

}  // namespace

int PosixFileSystem::stamp(int handle, FileStamp& out) {
  int fd = fd_of(handle);
  if (fd < 0) return dos::kBadHandle;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return DosCode(errno, cwd_);
  out = StampOf(st);
  return 0;
}

int PosixFileSystem::lock(int handle, int& lock) {
  lock = 0;
  int fd = fd_of(handle);
  if (fd < 0) return dos::kBadHandle;
  // The duplicate shares the open file, so the lock outlives the handle's close.
  int dup = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return DosCode(errno, cwd_);
  if (::flock(dup, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(dup);
    return err == EWOULDBLOCK ? dos::kInUse : DosCode(err, cwd_);
  }
  for (size_t i = 0; i < locks_.size(); ++i) {
    if (locks_[i] < 0) {
      locks_[i] = dup;
      lock = static_cast<int>(i) + 1;
      return 0;
    }
  }
  locks_.push_back(dup);
  lock = static_cast<int>(locks_.size());
  return 0;
}

void PosixFileSystem::unlock(int lock) {
  if (lock < 1 || lock > static_cast<int>(locks_.size()) || locks_[lock - 1] < 0) return;
  ::close(locks_[lock - 1]);
  locks_[lock - 1] = -1;
}

bool PosixFileSystem::inside_roots(const fs::path& target, const fs::path& dir) const {
  std::vector<fs::path> roots = {dir, cwd_};
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::optional<std::string> mapped = env_(std::string("AEROSCRIBBLE_DRIVE_") + letter);
    if (mapped && !mapped->empty()) roots.emplace_back(*mapped);
  }
  for (const fs::path& root : roots) {
    std::optional<fs::path> real = RealPath(root);
    if (real && Within(target, *real)) return true;
  }
  return false;
}

class PosixFileSystem::SaveStepsOf final : public store::SaveSteps {
 public:
  SaveStepsOf(PosixFileSystem& files, int fd, const struct stat& st, fs::path path)
      : files_(files), fd_(fd), st_(st), path_(std::move(path)), dir_(path_.parent_path()) {}
  ~SaveStepsOf() override { drop_new(); }
  SaveStepsOf(const SaveStepsOf&) = delete;
  SaveStepsOf& operator=(const SaveStepsOf&) = delete;

  int read_old(FileStamp& now, int& names, std::vector<uint8_t>& bytes) override {
    now = StampOf(st_);
    names = static_cast<int>(std::min<nlink_t>(st_.st_nlink, 1000));
    return files_.read_all(fd_, dir_, bytes);
  }

  int keep_old(std::span<const uint8_t> old) override {
    const std::optional<fs::path> real_dir = RealPath(dir_);
    if (!real_dir) return SaveCode(errno, dir_);
    return files_.keep(*real_dir, path_.filename().string(), EntryKind::kSaved, old);
  }

  int write_in_place(std::span<const uint8_t> bytes, std::span<const uint8_t> old) override {
    return files_.save_in_place(fd_, path_, bytes, old);
  }

  int write_new(std::span<const uint8_t> bytes) override {
    SystemCalls& calls = *files_.calls_;
    temp_ = TempPath(path_);
    out_ = calls.open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out_ < 0) {
      const int err = errno;
      temp_.clear();
      // A directory that takes no new names still lets an existing file be rewritten.
      return err == EACCES || err == EPERM ? store::kInPlace : SaveCode(err, dir_);
    }
    auto fail = [&](int code) {
      drop_new();
      return code;
    };
    if (::fchmod(out_, st_.st_mode & 07777) != 0) return fail(SaveCode(errno, dir_));
    // Another user's file would become ours: it is kept by writing in place.
    if ((st_.st_uid != ::geteuid() || st_.st_gid != ::getegid()) &&
        ::fchown(out_, st_.st_uid, st_.st_gid) != 0) {
      return fail(store::kInPlace);
    }
    // An ACL or attribute the new file cannot be given exactly: rewriting the file keeps them.
    if (!CopyAttributes(fd_, out_)) return fail(store::kInPlace);
    size_t moved = 0;
    while (moved < bytes.size()) {
      errno = 0;
      ssize_t n = calls.write(out_, bytes.data() + moved, bytes.size() - moved);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail(SaveCode(errno, dir_));
      moved += static_cast<size_t>(n);
    }
    if (calls.fsync(out_) != 0) return fail(SaveCode(errno, dir_));
    return 0;
  }

  int stamp_now(FileStamp& now) override {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return SaveCode(errno, dir_);
    now = StampOf(st);
    return 0;
  }

  int put_in_place() override {
    SystemCalls& calls = *files_.calls_;
    const int out = std::exchange(out_, -1);
    if (::close(out) != 0 || calls.rename(temp_.c_str(), path_.c_str()) != 0) {
      const int err = errno;
      drop_new();
      return SaveCode(err, dir_);
    }
    temp_.clear();
    // The rename is done and the new bytes are on the disk; the directory's flush makes the
    // name last too, and a file system that cannot flush directories has nothing to add.
    int dfd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      calls.fsync(dfd);
      ::close(dfd);
    }
    return 0;
  }

  void drop_new() override {
    if (out_ >= 0) ::close(std::exchange(out_, -1));
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
  }

 private:
  PosixFileSystem& files_;
  int fd_;
  const struct stat& st_;
  fs::path path_;
  fs::path dir_;
  fs::path temp_;  // the new file, until it is in place or taken away
  int out_ = -1;
};

int PosixFileSystem::save(std::string_view name, std::span<const uint8_t> image,
                          const FileStamp& loaded) {
  Resolved r = resolve(name, false);
  // A folder that vanished while the file was open took the file with it.
  if (r.error != 0) return r.missing_dir ? dos::kNotFound : r.error;
  if (r.existing.empty()) return dos::kNotFound;
  fs::path path = r.existing_path();
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) return SaveCode(errno, r.dir);
  if (S_ISLNK(link.st_mode)) {
    std::optional<fs::path> target = RealPath(path);
    if (!target) return dos::kNotFound;
    if (!inside_roots(*target, r.dir)) return dos::kAccessDenied;
    path = *target;
  }
  const fs::path dir = path.parent_path();
  // Without waiting: a pipe put in the file's place would block the open (Refusal turns it
  // down after the fstat).
  int fd = calls_->open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return SaveCode(errno, dir);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return SaveCode(err, dir);
  }
  auto done = [fd](int code) {
    ::close(fd);
    return code;
  };
  if (int code = Refusal(st, true)) return done(code);
  SaveStepsOf steps(*this, fd, st, path);
  return done(store::SaveInOrder(steps, image, loaded, true));
}

int PosixFileSystem::read_all(int fd, const fs::path& dir, std::vector<uint8_t>& out) {
  out.clear();
  if (::lseek(fd, 0, SEEK_SET) < 0) return SaveCode(errno, dir);
  uint8_t buffer[16 * 1024];
  for (;;) {
    ssize_t n = calls_->read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosCode(errno, dir);
    if (n == 0) return 0;
    out.insert(out.end(), buffer, buffer + n);
  }
}

int PosixFileSystem::keep(const fs::path& dir, const std::string& file, EntryKind kind,
                          std::span<const uint8_t> bytes, History::Kept* out) {
  const History kept = history();
  const History::Kept k = kept.keep(dir, file, kind, bytes);
  if (out != nullptr) *out = k;
  const std::string shown = pc::RecoveryBaseName(file);
  if (k.error != 0) {
    note("the history could not keep the text " + shown + " held (" + k.trouble +
         (kept.fallback().empty()
              ? std::string()
              : "; " + kept.fallback().string() + ": " + HistoryReason(k.error)) +
         "), so it was not changed");
    return dos::kNotKept;
  }
  if (!k.trouble.empty()) {
    note("the history could not use " + k.trouble + "; it is kept in " + k.root.string() +
         " for now");
  }
  return 0;
}

void PosixFileSystem::note(const std::string& line) {
  if (std::find(notes_.begin(), notes_.end(), line) == notes_.end()) notes_.push_back(line);
}

int PosixFileSystem::save_in_place(int fd, const fs::path& path, std::span<const uint8_t> bytes,
                                   std::span<const uint8_t> old_bytes) {
  const fs::path dir = path.parent_path();
  // The bytes the new ones replace, to put back if the write fails half way.
  std::vector<uint8_t> old(old_bytes.begin(), old_bytes.end());
  if (old_bytes.empty()) {
    if (int code = read_all(fd, dir, old)) return code;
  }
  int out = calls_->open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (out < 0) return SaveCode(errno, dir);
  // Writes from offset 0; moved tells how many bytes reached the file.
  auto put = [&](std::span<const uint8_t> what, size_t& moved, bool flush) {
    moved = 0;
    if (::lseek(out, 0, SEEK_SET) < 0) return SaveCode(errno, dir);
    while (moved < what.size()) {
      errno = 0;
      ssize_t n = calls_->write(out, what.data() + moved, what.size() - moved);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return SaveCode(errno, dir);
      moved += static_cast<size_t>(n);
    }
    return !flush || calls_->fsync(out) == 0 ? 0 : SaveCode(errno, dir);
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(out);
    return DosCode(err, dir);
  }
  size_t moved = 0;
  int code = put(bytes, moved, true);
  if (code == 0 && old.size() > bytes.size() && ::ftruncate(out, bytes.size()) != 0) {
    code = SaveCode(errno, dir);
  }
  if (code != 0) {
    size_t back = 0;
    // Every old byte written back is the file as it was, even when the flush then fails.
    const bool put_back = put(old, back, true) == 0 || back == old.size();
    // A file shorter than the new bytes gets its old length back; should even that fail, the
    // old bytes are in place and only NULs follow them.
    if (put_back && st.st_size < static_cast<off_t>(bytes.size())) {
      [[maybe_unused]] const int truncated = ::ftruncate(out, st.st_size);
    }
    if (put_back || moved == 0) {
      // The file is as it was loaded, its time included, so the next try is no "changed".
      const timespec times[2] = {st.st_atim, st.st_mtim};
      ::futimens(out, times);
    } else {
      // New bytes and old ones may both be in the file now; it keeps the time the writes gave
      // it, so that nobody takes it for the file of before.
      code = dos::kWriteFault;
    }
  }
  ::close(out);
  return code;
}

std::optional<std::pair<fs::path, std::string>> PosixFileSystem::history_place(
    std::string_view name) const {
  Resolved r = resolve(name, false);
  if (r.error != 0) return std::nullopt;
  if (!r.existing.empty()) {
    // A symlink's text is its target's, as the save writes it.
    if (std::optional<fs::path> real = RealPath(r.existing_path())) {
      return std::pair(real->parent_path(), real->filename().string());
    }
  }
  std::optional<fs::path> dir = RealPath(r.dir);
  if (!dir) return std::nullopt;
  return std::pair(*dir, r.existing.empty() ? pc::AsciiUpperCase(r.last) : r.existing);
}

std::optional<fs::path> PosixFileSystem::host_path(std::string_view name, int& error) const {
  Resolved r = resolve(name, false);
  error = r.error;
  if (r.error != 0) return std::nullopt;
  return r.dir / (r.existing.empty() ? pc::AsciiUpperCase(r.last) : r.existing);
}

int PosixFileSystem::keep_copy(std::string_view name, std::span<const uint8_t> image,
                               std::string& where) {
  where.clear();
  const History kept = history();
  auto place = history_place(name);
  History::Kept k;
  k.error = ENOENT;
  k.trouble = "the folder or name cannot be used";
  if (place) k = kept.keep(place->first, place->second, EntryKind::kUnsaved, image);
  if (k.error != 0) {
    copies_lost_.push_back(pc::RecoveryBaseName(name) + ": " + k.trouble +
                           (place && !kept.fallback().empty()
                                ? "; " + kept.fallback().string() + ": " + HistoryReason(k.error)
                                : std::string()));
    return k.error == kNotPrivate ? dos::kAccessDenied : DosCode(k.error, cwd_);
  }
  // The text is an entry now, which the open record would only repeat.
  kept.drop_unsaved(place->first, place->second);
  std::string shown = k.stamp;
  if (shown.size() > 10) shown[10] = ' ';
  for (const HistoryEntry& e : kept.list(place->first, place->second)) {
    if (!e.open && e.stamp == shown) {
      where = e.path.string();
      break;
    }
  }
  const std::string& stamp = k.stamp;
  const std::string file = ShellQuoted((place->first / place->second).string());
  note("the unsaved text of " + pc::RecoveryBaseName(name) + " is kept; aeroscribble --restore " +
       file + " " + stamp + " brings it back");
  if (!k.trouble.empty()) {
    note("the history could not use " + k.trouble + "; it is kept in " + k.root.string() +
         " for now");
  }
  return 0;
}

int PosixFileSystem::keep_unsaved(std::string_view name, std::span<const uint8_t> image) {
  auto place = history_place(name);
  if (!place) return dos::kPathNotFound;
  std::string where;
  const History kept = history();
  const int err = kept.keep_unsaved(place->first, place->second, image, where);
  if (err != 0) {
    note("the unsaved text of " + pc::RecoveryBaseName(name) + " could be kept neither in " +
         (kept.root().empty() ? std::string("a state directory") : kept.root().string()) +
         " nor in " + kept.fallback().string() + " (" + HistoryReason(err) +
         "); only a save keeps it");
    return err == kNotPrivate ? dos::kAccessDenied : DosCode(err, cwd_);
  }
  if (!kept.root().empty() && !where.starts_with(kept.root().string() + "/")) {
    note("the history could not use " + kept.root().string() + "; unsaved texts are kept in " +
         kept.fallback().string() + " for now");
  }
  return 0;
}

void PosixFileSystem::drop_unsaved(std::string_view name) {
  if (auto place = history_place(name)) history().drop_unsaved(place->first, place->second);
}

void PosixFileSystem::hold_text(std::string_view name, std::span<const uint8_t> image,
                                std::span<const uint8_t> original) {
  fs::path record, file;
  const History kept = history();
  int why = ENOENT;
  if (auto place = history_place(name)) {
    record = kept.unsaved_path(place->first, place->second, why);
    file = place->first / place->second;
  }
  RegisterCrashText(record, file, name, image.data(), image.size(),
                    original.size() == image.size() ? original.data() : nullptr, kept.root(),
                    why == kNotPrivate ? EACCES : why);
}

void PosixFileSystem::release_text() { UnregisterCrashText(); }

int PosixFileSystem::remove(std::string_view name) {
  const FolderChange change(folders_);
  Resolved r = resolve(name, false);
  if (r.error != 0) return r.error;
  if (r.existing.empty()) return dos::kNotFound;
  fs::path path = r.existing_path();
  struct stat st {};
  if (int code = CheckFile(path, r.dir, st, true)) return code;
  if (history().settings().versions_on) {
    // The memo goes to the history before it leaves the directory; one that cannot be kept
    // stays.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return DosCode(errno, r.dir);
    std::vector<uint8_t> bytes;
    const int code = read_all(fd, r.dir, bytes);
    ::close(fd);
    if (code != 0) return code;
    // A memo of nothing but NUL bytes (one just made) holds nothing to lose.
    if (!std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; })) {
      std::optional<fs::path> dir = RealPath(r.dir);
      if (!dir) return DosCode(errno, r.dir);
      if (int kept = keep(*dir, r.existing, EntryKind::kDeleted, bytes)) return kept;
    }
  }
  if (::unlink(path.c_str()) != 0) return DosCode(errno, r.dir);
  return 0;
}

namespace {

// The lock that marks a restore in progress, held while it lives; busy() when another restore
// holds it. It marks only: the file's own lock is what keeps two writers apart, so a mark that
// cannot be made (no state directory) lets the restore go on without one.
class RestoreMarkLock {
 public:
  explicit RestoreMarkLock(fs::path path) : path_(std::move(path)) {
    if (path_.empty()) return;
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      busy_ = errno == EWOULDBLOCK;
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RestoreMarkLock() {
    if (fd_ < 0) return;
    // Removed while still held, so that no mark is left behind.
    ::unlink(path_.c_str());
    ::close(fd_);
  }
  RestoreMarkLock(const RestoreMarkLock&) = delete;
  RestoreMarkLock& operator=(const RestoreMarkLock&) = delete;
  bool busy() const { return busy_; }

 private:
  fs::path path_;
  int fd_ = -1;
  bool busy_ = false;
};

}  // namespace

fs::path PosixFileSystem::restore_mark(std::string_view name) const {
  const std::optional<std::pair<fs::path, std::string>> place = history_place(name);
  return place ? history().restore_mark(place->first, place->second) : fs::path();
}

int PosixFileSystem::restore(std::string_view name, std::span<const uint8_t> bytes) {
  const FolderChange change(folders_);
  Resolved r = resolve(name, false);
  if (r.error != 0) return r.error;
  // Marked first, so that a second restore of the file is told apart from an editor.
  const RestoreMarkLock mark(restore_mark(name));
  if (mark.busy()) return dos::kLockViolation;
  if (r.existing.empty()) {
    // A memo that is gone comes back under its name in upper case, whole or not at all.
    const fs::path path = r.dir / pc::AsciiUpperCase(r.last);
    const fs::path temp = TempPath(path);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    int out = calls_->open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666 & ~mask);
    if (out < 0) return SaveCode(errno, r.dir);
    size_t moved = 0;
    int code = 0;
    while (code == 0 && moved < bytes.size()) {
      errno = 0;
      ssize_t n = calls_->write(out, bytes.data() + moved, bytes.size() - moved);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) code = SaveCode(errno, r.dir);
      if (n > 0) moved += static_cast<size_t>(n);
    }
    if (code == 0 && calls_->fsync(out) != 0) code = SaveCode(errno, r.dir);
    if (::close(out) != 0 && code == 0) code = SaveCode(errno, r.dir);
    if (code == 0) {
#ifdef RENAME_NOREPLACE
      if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0)
        code = DosCode(errno, r.dir);
#else
      if (::link(temp.c_str(), path.c_str()) != 0) code = DosCode(errno, r.dir);
#endif
    }
    ::unlink(temp.c_str());
    if (code == 0) {
      int dfd = ::open(r.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
      }
    }
    return code;
  }
  // An existing memo: only when no editor holds it, and as a save replaces it.
  int handle = 0;
  if (int code = open(name, 0, handle)) return code;
  int held = 0;
  const int locked = lock(handle, held);
  FileStamp loaded;
  int code = stamp(handle, loaded);
  close(handle);
  if (locked == dos::kInUse) return dos::kInUse;
  if (code == 0) {
    fs::path path = r.existing_path();
    if (std::optional<fs::path> real = RealPath(path); real && *real != path) {
      if (!inside_roots(*real, r.dir)) code = dos::kAccessDenied;
      path = *real;
    }
    int fd = code == 0
                 ? calls_->open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0)
                 : -1;
    if (code == 0 && fd < 0) code = SaveCode(errno, r.dir);
    if (fd >= 0) {
      struct stat st {};
      if (::fstat(fd, &st) != 0) code = SaveCode(errno, r.dir);
      if (code == 0) code = Refusal(st, true);
      if (code == 0) {
        SaveStepsOf steps(*this, fd, st, path);
        code = store::SaveInOrder(steps, bytes, loaded, false);
      }
      ::close(fd);
    }
  }
  if (held != 0) unlock(held);
  return code;
}

int PosixFileSystem::rename(std::string_view from, std::string_view to) {
  const FolderChange change(folders_);
  Resolved src = resolve(from, false);
  if (src.error != 0) return src.error;
  if (src.existing.empty()) return dos::kNotFound;
  Resolved dst = resolve(to, false);
  if (dst.error != 0) return dst.error;
  std::error_code ec;
  if (!fs::equivalent(src.root, dst.root, ec)) return dos::kNotSameDevice;
  fs::path old_path = src.existing_path();
  struct stat st {};
  if (int code = CheckFile(old_path, src.dir, st, true)) return code;
  // Any entry that answers to the new name blocks it, whatever its case on the host.
  if (!dst.existing.empty()) return dos::kAccessDenied;
  fs::path new_path = dst.dir / pc::AsciiUpperCase(dst.last);
  int rc = -1;
#ifdef RENAME_NOREPLACE
  rc = ::renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && errno != EINVAL && errno != ENOSYS) return DosCode(errno, dst.dir);
#endif
  if (rc != 0) {
    // A file system without no-replace renames: check, then rename.
    struct stat target {};
    if (::lstat(new_path.c_str(), &target) == 0) return dos::kAccessDenied;
    if (::rename(old_path.c_str(), new_path.c_str()) != 0) return DosCode(errno, dst.dir);
  }
  return 0;
}

int PosixFileSystem::find(std::string_view pattern, uint8_t mask, std::vector<DirEntry>& out) {
  out.clear();
  Resolved r = resolve(pattern, true);
  if (r.error != 0) return r.error;
  const int dfd = ::open(r.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return DosCode(errno, r.dir);
  // The same listing answers the names looked up in the folder next (the memo picked).
  const std::vector<std::string>* names = folders_.names(r.dir);
  if (names == nullptr) {
    const int err = errno;
    ::close(dfd);
    return DosCode(err, r.dir);
  }
  std::set<std::string> seen;
  // Past kMaxFound entries, those first in byte order of their names are kept, whatever the
  // directory's order; the list is cut back whenever it holds twice as many.
  auto keep_first = [&out] {
    std::nth_element(out.begin(), out.begin() + kMaxFound, out.end(),
                     [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    out.resize(kMaxFound);
  };
  for (const std::string& host_name : *names) {
    if (out.size() >= 2 * kMaxFound) keep_first();
    // The listing the screens read anyway takes away what killed saves left (not each save,
    // which would read a folder of many memos for it).
    if (IsStaleTemp(host_name)) ::unlinkat(dfd, host_name.c_str(), 0);
    if (!pc::IsDosName(host_name) || !pc::MatchesDosPattern(host_name, r.last)) continue;
    std::string dos_name = pc::AsciiUpperCase(host_name);
    // Two host entries differing only in case are one DOS name.
    if (seen.count(dos_name) != 0) continue;
    struct stat st {};
    if (::fstatat(dfd, host_name.c_str(), &st, 0) != 0) continue;
    DirEntry entry{dos_name, 0};
    if (S_ISDIR(st.st_mode)) {
      if ((mask & 16) == 0) continue;
      entry.attr = 16;
    } else if (S_ISREG(st.st_mode)) {
      if (IsReadOnly(st)) entry.attr = 1;
    } else {
      continue;
    }
    seen.insert(dos_name);
    out.push_back(std::move(entry));
  }
  ::close(dfd);
  if (out.size() > kMaxFound) keep_first();
  return out.empty() ? dos::kNoMoreFiles : 0;
}

}  // namespace aero::host
