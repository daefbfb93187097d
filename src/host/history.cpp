#include "host/history.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>

#include "host/recovery.h"
#include "pc/memo_geometry.h"
#include "pc/names.h"

namespace aero::host {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRecordPrefix = "unsaved@";
constexpr std::string_view kTempPrefix = ".tmp@";
constexpr std::string_view kObjectPrefix = "o-";
constexpr const char* kKindNames[] = {"saved", "deleted", "unsaved"};
constexpr const char* kIndex = "INDEX";
constexpr const char* kLock = "LOCK";
constexpr const char* kUsage = "USAGE";
constexpr const char* kPath = "PATH";
constexpr int64_t kSecondNs = 1'000'000'000;

// ---- Small helpers

// A whole field of decimal digits (a minus first where negative); nullopt otherwise.
std::optional<int64_t> Decimal(std::string_view field, bool negative_too) {
  int64_t value = 0;
  const char* end = field.data() + field.size();
  if (field.empty() || (!negative_too && field.front() == '-')) return std::nullopt;
  const auto [at, error] = std::from_chars(field.data(), end, value);
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

// A setting's whole number from 0 to cap; nullopt for anything else.
std::optional<int64_t> Number(const std::optional<std::string>& text, int64_t cap) {
  if (!text) return std::nullopt;
  const std::optional<int64_t> n = Decimal(*text, false);
  if (!n || *n > cap) return std::nullopt;
  return n;
}

// "512", "64K", "100M", "2G": bytes.
std::optional<int64_t> Size(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::string digits = *text;
  int shift = 0;
  switch (pc::AsciiUpper(digits.back())) {
    case 'K':
      shift = 10;
      break;
    case 'M':
      shift = 20;
      break;
    case 'G':
      shift = 30;
      break;
    default:
      break;
  }
  if (shift != 0) digits.pop_back();
  const std::optional<int64_t> n = Number(digits, int64_t{1} << 40);
  if (!n) return std::nullopt;
  return *n << shift;
}

// Letters, digits and ".-_" as they are, anything else "_".
std::string Plain(std::string_view text, size_t cap) {
  std::string out;
  for (char c : text) {
    if (out.size() == cap) break;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_';
    // Both '@' and '/' become '_', which keeps a record's fields apart and a folder key within one
    // path part.
    out.push_back(ok ? c : '_');
  }
  return out;
}

uint64_t Hash(std::span<const uint8_t> bytes) {
  uint64_t h = 1469598103934665603ull ^ bytes.size();
  size_t i = 0;
  // Eight bytes at a time, then the rest one by one.
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, 8);
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  for (; i < bytes.size(); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  h ^= h >> 32;
  return h;
}

uint64_t Hash(std::string_view text) {
  return Hash(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::span<const uint8_t> BytesOf(std::string_view text) {
  return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The local time of ns, "2027-01-01T22:10:03".
std::string LocalStamp(int64_t ns) {
  const time_t seconds = static_cast<time_t>(ns / kSecondNs);
  tm t{};
  localtime_r(&seconds, &t);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%S", &t);
  return out;
}

// Days since 1970 of a date of the civil calendar (the proleptic Gregorian one).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// 20261225T101502.123456789Z, the names of an older history's entries.
std::optional<int64_t> ParseWhen(std::string_view text) {
  if (text.size() != 26 || text[8] != 'T' || text[15] != '.' || text[25] != 'Z')
    return std::nullopt;
  auto digits = [&](size_t at, size_t n) -> std::optional<long long> {
    long long v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  auto year = digits(0, 4), mon = digits(4, 2), day = digits(6, 2), hour = digits(9, 2),
       min = digits(11, 2), sec = digits(13, 2), ns = digits(16, 9);
  if (!year || !mon || !day || !hour || !min || !sec || !ns) return std::nullopt;
  const int64_t days = DaysFromCivil(*year, *mon, *day);
  return ((days * 24 + *hour) * 60 + *min) * 60 * kSecondNs + *sec * kSecondNs + *ns;
}

std::optional<EntryKind> KindOf(std::string_view name) {
  const auto* k = std::find(std::begin(kKindNames), std::end(kKindNames), name);
  if (k == std::end(kKindNames)) return std::nullopt;
  return static_cast<EntryKind>(k - std::begin(kKindNames));
}

const std::string& BootId();

// The same for the whole run, so a process has one record per file, such as
// "unsaved@412@1a2b3c4d@desk".
std::string RecordName() {
  return std::string(kRecordPrefix) + std::to_string(::getpid()) + "@" + BootId() + "@" +
         HostName();
}

// What an unsaved record's name says of its writer.
struct Writer {
  long pid = 0;
  std::string boot, host;
};

std::optional<Writer> ParseRecord(std::string_view name) {
  if (!name.starts_with(kRecordPrefix)) return std::nullopt;
  name.remove_prefix(kRecordPrefix.size());
  const size_t a = name.find('@');
  if (a == std::string_view::npos) return std::nullopt;
  const size_t b = name.find('@', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  Writer w;
  for (char c : name.substr(0, a)) {
    if (c < '0' || c > '9' || w.pid > 100'000'000) return std::nullopt;
    w.pid = w.pid * 10 + (c - '0');
  }
  w.boot = std::string(name.substr(a + 1, b - a - 1));
  w.host = std::string(name.substr(b + 1));
  return w;
}

// ---- Folders of this user's own, held open, and the files in them

// Whether the open folder may hold the history: a folder of this user's that nobody else may
// enter. 0 or kNotPrivate (an errno when it cannot be looked at).
int Private(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    return kNotPrivate;
  }
  return 0;
}

class Folder {
 public:
  Folder() = default;
  Folder(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
  ~Folder() {
    if (fd_ >= 0) ::close(fd_);
  }
  Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(other.path_) {}
  Folder& operator=(Folder&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
      path_ = other.path_;
    }
    return *this;
  }
  int fd() const { return fd_; }
  const fs::path& path() const { return path_; }

  // The state directory (or the fallback) at path, made when missing with the folders above
  // it. 0 or an errno (kNotPrivate for one that is not this user's own).
  static int OpenTop(const fs::path& path, bool make, Folder& out) {
    if (path.empty() || !path.is_absolute()) return ENOENT;
    if (make) {
      fs::path at;
      for (const fs::path& part : path) {
        at /= part;
        if (at != at.root_path()) ::mkdir(at.c_str(), 0700);
      }
    }
    return Take(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), AT_FDCWD,
                path.c_str(), path, out);
  }

  // The folder name in this one, made when missing and make; no link is followed.
  int sub(std::string_view name, bool make, Folder& out) const {
    const std::string n(name);
    if (make && ::mkdirat(fd_, n.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return Take(::openat(fd_, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), fd_,
                n.c_str(), path_ / n, out);
  }

  // The names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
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
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  // Takes fd, opened as name in the folder at, as the folder at path.
  static int Take(int fd, int at, const char* name, const fs::path& path, Folder& out) {
    if (fd < 0) {
      const int err = errno;
      // A link where a folder should be is somebody's way into somebody else's folder.
      struct stat st {};
      if ((err == ELOOP || err == ENOTDIR) && ::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(st.st_mode))
        return kNotPrivate;
      return err;
    }
    if (const int err = Private(fd)) {
      ::close(fd);
      return err;
    }
    out = Folder(fd, path);
    return 0;
  }

  int fd_ = -1;
  fs::path path_;
};

// Reads a whole regular file of the folder; 0 or an errno.
int ReadAt(int dir_fd, const std::string& name, std::string& out) {
  out.clear();
  const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return EINVAL;
  }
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

// Whether the folder's file name holds exactly bytes: 1 it does, 0 it holds others, or an
// errno (ENOENT when there is none).
int Holds(int dir_fd, const std::string& name, std::span<const uint8_t> bytes) {
  const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size != static_cast<off_t>(bytes.size())) {
    ::close(fd);
    return 0;
  }
  uint8_t buffer[64 * 1024];
  size_t at = 0;
  int same = 1;
  while (same == 1) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      same = -errno;
      break;
    }
    if (n == 0) break;
    if (at + static_cast<size_t>(n) > bytes.size() ||
        std::memcmp(buffer, bytes.data() + at, static_cast<size_t>(n)) != 0) {
      same = 0;
    }
    at += static_cast<size_t>(n);
  }
  ::close(fd);
  return same == 1 && at != bytes.size() ? 0 : same;
}

bool RenameNewAt(int dir_fd, const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(dir_fd, from, dir_fd, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  if (::linkat(dir_fd, from, dir_fd, to, 0) != 0) return false;
  ::unlinkat(dir_fd, from, 0);
  return true;
}

int WriteAll(SystemCalls& calls, int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    errno = 0;
    const ssize_t n = calls.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 && errno != 0 ? errno : ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// How a whole file is flushed before its rename: waited for, or only begun, for a record written
// over and over, whose write must not cost the editor a wake of its own (a kill cannot take it
// from the system; a power cut may take the last few seconds of it).
enum class Flush { kWait, kBegin };

// Writes bytes under a temporary name in the folder, flushes them and renames them to name:
// over a file of that name when replace, else never (EEXIST). 0 or an errno; nothing half
// written is left.
int WriteWholeAt(SystemCalls& calls, const Folder& folder, const std::string& name,
                 std::span<const uint8_t> bytes, bool replace, Flush flush = Flush::kWait) {
  static std::atomic<unsigned> counter{0};
  const std::string temp = std::string(kTempPrefix) + std::to_string(::getpid()) + "@" +
                           std::to_string(counter.fetch_add(1));
  const int fd =
      calls.openat(folder.fd(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int err = WriteAll(calls, fd, bytes);
  if (err == 0 && flush == Flush::kWait && calls.fsync(fd) != 0) err = errno;
  if (err == 0 && flush == Flush::kBegin) {
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) {
    const bool moved = replace
                           ? ::renameat(folder.fd(), temp.c_str(), folder.fd(), name.c_str()) == 0
                           : RenameNewAt(folder.fd(), temp.c_str(), name.c_str());
    if (!moved) err = errno;
  }
  if (err != 0) ::unlinkat(folder.fd(), temp.c_str(), 0);
  return err;
}

void FlushFolder(const Folder& folder) { ::fsync(folder.fd()); }

// An exclusive lock on the folder's file name, held while it lives.
class FileLock {
 public:
  FileLock(const Folder& folder, const char* name) {
    fd_ = ::openat(folder.fd(), name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      err_ = errno;
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        err_ = errno;
        break;
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  int error() const { return err_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int err_ = 0;
};

// ---- The index of a file's entries

struct Record {
  uint64_t number = 0;
  std::string stamp;  // 2027-01-01T22:10:03
  EntryKind kind = EntryKind::kSaved;
  int64_t time_ns = 0;
  int64_t size = 0;
  std::string head, tail;  // object names; tail "-" for none
  int64_t newest = 0;      // the latest stamp of the file so far, in civil seconds (see below)
};

std::string Line(const Record& r) {
  return std::to_string(r.number) + " " + r.stamp + " " + KindName(r.kind) + " " +
         std::to_string(r.time_ns) + " " + std::to_string(r.size) + " " + r.head + " " + r.tail +
         " " + std::to_string(r.newest) + "\n";
}

int64_t CivilSeconds(std::string_view stamp);

std::optional<Record> ParseLine(std::string_view line) {
  std::string_view fields[8];
  int count = 0;
  for (std::string_view& field : fields) {
    if (line.empty()) break;
    const size_t space = line.find(' ');
    field = line.substr(0, space);
    if (field.empty()) return std::nullopt;
    line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    ++count;
  }
  // The eighth field, the latest stamp so far, came after the first lines of this form.
  if (!line.empty() || count < 7) return std::nullopt;
  const std::optional<int64_t> newest =
      count == 8 ? Decimal(fields[7], true) : std::optional<int64_t>(CivilSeconds(fields[1]));
  if (!newest) return std::nullopt;
  const std::optional<int64_t> number = Decimal(fields[0], false);
  const std::optional<EntryKind> kind = KindOf(fields[2]);
  const std::optional<int64_t> time = Decimal(fields[3], true);
  const std::optional<int64_t> size = Decimal(fields[4], false);
  if (!number || !kind || !time || !size || fields[1].size() != 19) return std::nullopt;
  if (!fields[5].starts_with(kObjectPrefix) ||
      (fields[6] != "-" && !fields[6].starts_with(kObjectPrefix)))
    return std::nullopt;
  Record r;
  r.number = static_cast<uint64_t>(*number);
  r.stamp = fields[1];
  r.kind = *kind;
  r.time_ns = *time;
  r.size = *size;
  r.head = fields[5];
  r.tail = fields[6];
  r.newest = *newest;
  return r;
}

// The records of an index, in the order made. A last line without its line end is one whose
// writing a kill cut short: it is no entry.
std::vector<Record> ParseIndex(std::string_view text) {
  std::vector<Record> out;
  out.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) break;
    if (std::optional<Record> r = ParseLine(text.substr(0, end))) out.push_back(std::move(*r));
    text.remove_prefix(end + 1);
  }
  return out;
}

std::vector<Record> ReadIndex(const Folder& folder) {
  std::string text;
  if (ReadAt(folder.fd(), kIndex, text) != 0) return {};
  return ParseIndex(text);
}

// A stamp ("2027-01-01T22:10:03") as a count of seconds of the civil calendar, as it reads,
// whatever the time zone; and back. -1 for a stamp that does not read as one.
int64_t CivilSeconds(std::string_view stamp) {
  if (stamp.size() != 19) return -1;
  int64_t f[6] = {};
  const size_t at[6] = {0, 5, 8, 11, 14, 17}, len[6] = {4, 2, 2, 2, 2, 2};
  for (int i = 0; i < 6; ++i) {
    for (size_t j = at[i]; j < at[i] + len[i]; ++j) {
      if (stamp[j] < '0' || stamp[j] > '9') return -1;
      f[i] = f[i] * 10 + (stamp[j] - '0');
    }
  }
  return DaysFromCivil(f[0], f[1], f[2]) * 86400 + f[3] * 3600 + f[4] * 60 + f[5];
}

std::string CivilStamp(int64_t seconds) {
  int64_t days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char out[96];
  std::snprintf(out, sizeof out, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
  return out;
}

// Gives r a stamp for its time that no record of the file has: while one has it, a second
// later as the stamp reads.
void StampUniquely(Record& r, const std::vector<Record>& records) {
  std::unordered_set<int64_t> taken;
  int64_t newest = 0;
  for (const Record& other : records) {
    taken.insert(CivilSeconds(other.stamp));
    newest = std::max(newest, other.newest);
  }
  int64_t second = CivilSeconds(LocalStamp(r.time_ns));
  while (taken.count(second) != 0) ++second;
  r.stamp = CivilStamp(second);
  r.newest = std::max(newest, second);
}

// The first and the last whole line of the index, read from its two ends: what a new entry
// needs to know of the others while the clock runs forward. nullopt where the index is empty
// or its ends do not read.
struct IndexEnds {
  std::optional<Record> first, last;
};

IndexEnds ReadIndexEnds(const Folder& folder) {
  IndexEnds out;
  const int fd = ::openat(folder.fd(), kIndex, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return out;
  struct stat st {};
  char head[512], tail[512];
  ssize_t got_head = -1, got_tail = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    got_head = ::pread(fd, head, sizeof head, 0);
    const off_t from = std::max<off_t>(0, st.st_size - static_cast<off_t>(sizeof tail));
    got_tail = ::pread(fd, tail, sizeof tail, from);
  }
  ::close(fd);
  if (got_head > 0) {
    const std::string_view text(head, static_cast<size_t>(got_head));
    const size_t end = text.find('\n');
    if (end != std::string_view::npos) out.first = ParseLine(text.substr(0, end));
  }
  if (got_tail > 0) {
    std::string_view text(tail, static_cast<size_t>(got_tail));
    // A last line a kill cut short is no entry: the last whole line is the one before it.
    text = text.substr(0, text.rfind('\n') == std::string_view::npos ? 0 : text.rfind('\n'));
    const size_t start = text.rfind('\n');
    if (start != std::string_view::npos || got_tail < static_cast<ssize_t>(sizeof tail)) {
      out.last = ParseLine(start == std::string_view::npos ? text : text.substr(start + 1));
    }
  }
  return out;
}

// Gives r its number and stamp from the ends of the index alone while the clock runs forward:
// its time's second when that is later than every stamp, or, in a run of entries quicker than
// one a second (the last entry's stamp is the latest, and the clock has not gone back since
// it), the second after the latest. False when only all the records can tell (an empty index,
// or a clock set back).
bool StampFromTheEnds(Record& r, const IndexEnds& ends) {
  if (!ends.first || !ends.last) return false;
  const int64_t second = CivilSeconds(LocalStamp(r.time_ns));
  const Record& last = *ends.last;
  const bool run = CivilSeconds(last.stamp) == last.newest && r.time_ns >= last.time_ns;
  if (second <= last.newest && !run) return false;
  const int64_t chosen = second > last.newest ? second : last.newest + 1;
  r.number = last.number + 1;
  r.stamp = CivilStamp(chosen);
  r.newest = chosen;
  return true;
}

// Appends a record's line to the index and flushes it; a line a kill cut short is ended first.
int AppendRecord(SystemCalls& calls, const Folder& folder, const Record& r) {
  const int fd =
      calls.openat(folder.fd(), kIndex, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  std::string line = Line(r);
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (err == 0 && st.st_size > 0) {
    char last = '\n';
    if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') line.insert(0, "\n");
  }
  if (err == 0) err = WriteAll(calls, fd, BytesOf(line));
  if (err == 0 && calls.fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

// Stores bytes as an object of the folder, or finds them stored: name is its name, added what
// it took that was not taken before. 0 or an errno.
int StoreObject(SystemCalls& calls, const Folder& folder, std::span<const uint8_t> bytes,
                std::string& name, int64_t& added) {
  char base[64];
  std::snprintf(base, sizeof base, "%s%016llx-%zu", kObjectPrefix.data(),
                static_cast<unsigned long long>(Hash(bytes)), bytes.size());
  // Two texts of one hash are told apart by a suffix.
  for (int n = 1; n < 10; ++n) {
    name = n == 1 ? std::string(base) : std::string(base) + "-" + std::to_string(n);
    const int held = Holds(folder.fd(), name, bytes);
    if (held == 1) return 0;
    if (held == 0) continue;
    if (held != -ENOENT) return -held;
    const int err = WriteWholeAt(calls, folder, name, bytes, false);
    if (err == EEXIST) {
      --n;  // another writer stored it meanwhile: look again
      continue;
    }
    if (err == 0) added += static_cast<int64_t>(bytes.size());
    return err;
  }
  return EEXIST;
}

int64_t ObjectSize(const Folder& folder, const std::string& name) {
  if (name == "-") return 0;
  struct stat st {};
  if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  return st.st_size;
}

// Drops the records whose numbers are in drop from the index, and the objects no record left
// holds: the bytes that freed.
int64_t DropRecords(SystemCalls& calls, const Folder& folder, std::vector<Record>& records,
                    const std::set<uint64_t>& drop) {
  if (drop.empty()) return 0;
  std::vector<Record> kept;
  std::set<std::string> held, dropped;
  for (Record& r : records) {
    std::set<std::string>& into = drop.count(r.number) != 0 ? dropped : held;
    into.insert(r.head);
    if (r.tail != "-") into.insert(r.tail);
    if (drop.count(r.number) == 0) kept.push_back(std::move(r));
  }
  std::string text;
  for (const Record& r : kept) text += Line(r);
  records = std::move(kept);
  if (WriteWholeAt(calls, folder, kIndex, BytesOf(text), true) != 0) return 0;
  int64_t freed = 0;
  for (const std::string& object : dropped) {
    if (held.count(object) != 0) continue;
    freed += ObjectSize(folder, object);
    ::unlinkat(folder.fd(), object.c_str(), 0);
  }
  return freed;
}

// The records beyond the bounds of days and versions: the newest `versions` and all of the
// last `days` days stay. They go once they are an eighth of the index or more, so that a long
// index is rewritten once in many saves rather than at each; the bounds keep at least what they
// say.
std::set<uint64_t> BeyondTheBounds(const std::vector<Record>& records,
                                   const HistorySettings& settings, int64_t now) {
  std::set<uint64_t> drop;
  const int64_t cut = now - int64_t{settings.days} * 86400 * kSecondNs;
  const size_t versions = static_cast<size_t>(std::max(settings.versions, 0));
  for (size_t i = 0; i + versions < records.size(); ++i) {
    if (records[i].time_ns < cut) drop.insert(records[i].number);
  }
  if (drop.size() * 8 < records.size()) drop.clear();
  return drop;
}

// Whether the oldest record may be beyond the bounds now that last was made, as BeyondTheBounds
// would drop it: older than the days, an eighth or more of the index past the versions.
bool MayBeBeyondTheBounds(const Record& first, const Record& last, const HistorySettings& settings,
                          int64_t now) {
  const int64_t cut = now - int64_t{settings.days} * 86400 * kSecondNs;
  const int64_t count = static_cast<int64_t>(last.number - first.number) + 1;
  const int64_t beyond = count - std::max(settings.versions, 0);
  return first.time_ns < cut && beyond > 0 && beyond * 8 >= count;
}

// An older history's entries (<WHEN>.<KIND> files) become records, in the order of their
// times, under the lock, when the folder has no index yet.
void TakeInOlderEntries(SystemCalls& calls, const Folder& folder, std::vector<Record>& records) {
  if (!records.empty()) return;
  struct Old {
    int64_t when;
    EntryKind kind;
    std::string name;
  };
  std::vector<Old> old;
  for (const std::string& name : folder.names()) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.starts_with(kRecordPrefix)) continue;
    const std::optional<int64_t> when = ParseWhen(std::string_view(name).substr(0, dot));
    const std::optional<EntryKind> kind = KindOf(std::string_view(name).substr(dot + 1));
    if (when && kind) old.push_back({*when, *kind, name});
  }
  if (old.empty()) return;
  std::sort(old.begin(), old.end(), [](const Old& a, const Old& b) { return a.when < b.when; });
  std::string text;
  int64_t added = 0;
  for (const Old& o : old) {
    std::string bytes;
    if (ReadAt(folder.fd(), o.name, bytes) != 0) continue;
    Record r;
    r.number = records.size() + 1;
    r.kind = o.kind;
    r.time_ns = o.when;
    StampUniquely(r, records);
    r.size = static_cast<int64_t>(bytes.size());
    const std::span<const uint8_t> all = BytesOf(bytes);
    const size_t head = std::min(all.size(), static_cast<size_t>(ImageSize));
    if (StoreObject(calls, folder, all.first(head), r.head, added) != 0) return;
    r.tail = "-";
    if (all.size() > head && StoreObject(calls, folder, all.subspan(head), r.tail, added) != 0)
      return;
    text += Line(r);
    records.push_back(std::move(r));
  }
  if (WriteWholeAt(calls, folder, kIndex, BytesOf(text), true) != 0) {
    records.clear();
    return;
  }
  for (const Old& o : old) ::unlinkat(folder.fd(), o.name.c_str(), 0);
}

// ---- Where a data directory's and a file's entries are

// The folder of the data directory dir (its real path) in the state directory or the
// fallback top.
int OpenData(const Folder& top, const fs::path& dir, bool make, Folder& out) {
  Folder history;
  if (const int err = top.sub("history", make, history)) return err;
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Hash(dir.native())));
  const std::string key = Plain(dir.filename().string(), 32) + "-" + hash;
  // Another directory with the same hash takes the next suffix.
  for (int n = 1; n < 10; ++n) {
    const std::string name = n == 1 ? key : key + "-" + std::to_string(n);
    Folder here;
    int err = history.sub(name, false, here);
    if (err == ENOENT && make) err = history.sub(name, true, here);
    if (err != 0) return err;
    std::string owner;
    if (ReadAt(here.fd(), kPath, owner) != 0) {
      if (!make) return ENOENT;
      const int written =
          WriteWholeAt(RealSystemCalls(), here, kPath, BytesOf(dir.native()), false);
      if (written != 0 && written != EEXIST) return written;
      FlushFolder(history);
      if (ReadAt(here.fd(), kPath, owner) != 0) return EIO;
    }
    if (owner == dir.native()) {
      out = std::move(here);
      return 0;
    }
  }
  return EEXIST;
}

int OpenFile(const fs::path& top_path, const fs::path& dir, std::string_view name, bool make,
             Folder& data, Folder& out) {
  Folder top;
  if (const int err = Folder::OpenTop(top_path, make, top)) return err;
  if (const int err = OpenData(top, dir, make, data)) return err;
  return data.sub(pc::AsciiUpperCase(name), make, out);
}

// Adds delta to the bytes the data directory's entries take; the new count.
int64_t AddUsage(const Folder& data, int64_t delta) {
  FileLock lock(data, kUsage);
  if (lock.error() != 0) return 0;
  char text[32] = {};
  const ssize_t n = ::pread(lock.fd(), text, sizeof text - 1, 0);
  int64_t usage = 0;
  if (n > 0)
    usage = Number(std::string(text, static_cast<size_t>(n)), int64_t{1} << 60).value_or(0);
  usage = std::max<int64_t>(0, usage + delta);
  const std::string now = std::to_string(usage);
  if (::pwrite(lock.fd(), now.data(), now.size(), 0) == static_cast<ssize_t>(now.size())) {
    [[maybe_unused]] const int cut = ::ftruncate(lock.fd(), static_cast<off_t>(now.size()));
  }
  return usage;
}

// The data directory holds more than its bound: entries beyond the newest `versions` of each
// file go, the oldest first, until it holds less. The count is made anew on the way.
void KeepWithinTheBound(SystemCalls& calls, const Folder& data, const HistorySettings& settings) {
  struct Candidate {
    int64_t time_ns;
    std::string file;
    uint64_t number;
    int64_t frees;  // the bytes of its objects, as far as it alone holds them
  };
  std::vector<Candidate> candidates;
  int64_t total = 0;
  for (const std::string& file : data.names()) {
    Folder folder;
    if (data.sub(file, false, folder) != 0) continue;
    const std::vector<Record> records = ReadIndex(folder);
    std::map<std::string, int> holders;
    for (const Record& r : records) {
      ++holders[r.head];
      if (r.tail != "-") ++holders[r.tail];
    }
    for (const auto& [object, count] : holders) total += ObjectSize(folder, object);
    const size_t versions = static_cast<size_t>(std::max(settings.versions, 0));
    for (size_t i = 0; i + versions < records.size(); ++i) {
      const Record& r = records[i];
      int64_t frees = holders[r.head] == 1 ? ObjectSize(folder, r.head) : 0;
      if (r.tail != "-" && holders[r.tail] == 1) frees += ObjectSize(folder, r.tail);
      candidates.push_back({r.time_ns, file, r.number, frees});
    }
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.time_ns < b.time_ns; });
  std::map<std::string, std::set<uint64_t>> drop;
  int64_t left = total;
  for (const Candidate& c : candidates) {
    if (left <= settings.size_bound) break;
    drop[c.file].insert(c.number);
    left -= c.frees;
  }
  int64_t freed = 0;
  for (const auto& [file, numbers] : drop) {
    Folder folder;
    if (data.sub(file, false, folder) != 0) continue;
    FileLock lock(folder, kLock);
    if (lock.error() != 0) continue;
    std::vector<Record> records = ReadIndex(folder);
    freed += DropRecords(calls, folder, records, numbers);
  }
  const int64_t now = AddUsage(data, 0);
  AddUsage(data, total - freed - now);
}

// Keeps bytes as an entry in the state directory or fallback at top_path.
int KeepIn(SystemCalls& calls, const fs::path& top_path, const HistorySettings& settings,
           const fs::path& dir, std::string_view name, EntryKind kind,
           std::span<const uint8_t> bytes, int64_t when, std::string& stamp) {
  Folder data, folder;
  if (const int err = OpenFile(top_path, dir, name, true, data, folder)) return err;
  // The bytes first, flushed; then the line that makes them an entry. The folder is not
  // flushed here: the change that follows flushes its own directory, which on a journalling
  // file system commits these renames as well.
  Record r;
  r.kind = kind;
  r.time_ns = when;
  r.size = static_cast<int64_t>(bytes.size());
  const size_t head = std::min(bytes.size(), static_cast<size_t>(ImageSize));
  int64_t added = 0, freed = 0;
  {
    // Under the lock from the first byte, so that no prune takes away an object this entry
    // finds stored before its line holds it.
    FileLock lock(folder, kLock);
    if (lock.error() != 0) return lock.error();
    if (const int err = StoreObject(calls, folder, bytes.first(head), r.head, added)) return err;
    r.tail = "-";
    if (bytes.size() > head) {
      if (const int err = StoreObject(calls, folder, bytes.subspan(head), r.tail, added))
        return err;
    }
    // The ends of the index tell the new entry's number and stamp, and whether any entry may
    // be beyond the bounds; only then, or where the ends cannot tell, are all the records read.
    const IndexEnds ends = ReadIndexEnds(folder);
    std::vector<Record> records;
    const bool from_ends = StampFromTheEnds(r, ends);
    if (!from_ends) {
      records = ReadIndex(folder);
      TakeInOlderEntries(calls, folder, records);
      r.number = records.empty() ? 1 : records.back().number + 1;
      StampUniquely(r, records);
    }
    if (const int err = AppendRecord(calls, folder, r)) return err;
    stamp = r.stamp;
    const int64_t now = calls.now_ns();
    if (!from_ends || MayBeBeyondTheBounds(*ends.first, r, settings, now)) {
      if (from_ends)
        records = ReadIndex(folder);
      else
        records.push_back(r);
      freed = DropRecords(calls, folder, records, BeyondTheBounds(records, settings, now));
    }
  }
  // The bound is kept with no file's lock held, as it takes each in turn.
  if (AddUsage(data, added - freed) > settings.size_bound) {
    KeepWithinTheBound(calls, data, settings);
  }
  return 0;
}

// The entries of one file's folder: its open records, then newest first.
std::vector<HistoryEntry> EntriesOf(SystemCalls& calls, const Folder& folder,
                                    const std::string& file) {
  std::vector<HistoryEntry> out;
  for (const std::string& name : folder.names()) {
    if (!ParseRecord(name)) continue;
    struct stat st {};
    if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    HistoryEntry e;
    e.file = file;
    e.kind = EntryKind::kUnsaved;
    e.open = true;
    e.time_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * kSecondNs + st.st_mtim.tv_nsec;
    e.stamp = LocalStamp(e.time_ns);
    e.stamp[10] = ' ';
    e.size = st.st_size;
    e.path = folder.path() / name;
    out.push_back(std::move(e));
  }
  std::sort(out.begin(), out.end(),
            [](const HistoryEntry& a, const HistoryEntry& b) { return a.time_ns > b.time_ns; });
  std::vector<Record> records = ReadIndex(folder);
  if (records.empty()) {
    FileLock lock(folder, kLock);
    records = ReadIndex(folder);
    TakeInOlderEntries(calls, folder, records);
  }
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    HistoryEntry e;
    e.file = file;
    e.kind = r->kind;
    e.number = r->number;
    e.stamp = r->stamp;
    e.stamp[10] = ' ';
    e.time_ns = r->time_ns;
    e.size = r->size;
    e.path = folder.path() / r->head;
    if (r->tail != "-") e.tail = folder.path() / r->tail;
    out.push_back(std::move(e));
  }
  return out;
}

// The entries of the state directory and of the fallback, each in its own order, as one list:
// open records first, then by time where the two meet.
std::vector<HistoryEntry> Merge(std::vector<HistoryEntry> a, std::vector<HistoryEntry> b) {
  std::vector<HistoryEntry> out;
  for (std::vector<HistoryEntry>* list : {&a, &b}) {
    for (HistoryEntry& e : *list) {
      if (e.open) out.push_back(e);
    }
    std::erase_if(*list, [](const HistoryEntry& e) { return e.open; });
  }
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i].time_ns >= b[j].time_ns)) {
      out.push_back(std::move(a[i++]));
    } else {
      out.push_back(std::move(b[j++]));
    }
  }
  return out;
}

// Whether the run that writes under w has ended: only this host can tell.
bool Ended(const Writer& w) {
  // Process numbers and boots of another machine sharing the folder cannot be judged here, so its
  // records are left alone.
  if (w.host != HostName()) return false;
  // A record under this process's own number counts as left by an earlier run. collect_left
  // therefore belongs before the first keep_unsaved; called later, it would rename this run's own
  // record.
  if (w.boot != BootId() || w.pid == ::getpid()) return true;
  // Signal 0 only asks whether the process exists. EPERM means that it does, under another user,
  // so ESRCH alone counts as ended. Numbers of 0 and below would address process groups and never
  // reach kill.
  return w.pid <= 0 || (::kill(static_cast<pid_t>(w.pid), 0) != 0 && errno == ESRCH);
}

const std::string& BootId() {
  static const std::string id = [] {
    std::string line;
    const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      char buf[64] = {};
      const ssize_t n = ::read(fd, buf, sizeof buf - 1);
      if (n > 0) line.assign(buf, static_cast<size_t>(n));
      ::close(fd);
    }
    line = Plain(line.substr(0, 8), 8);
    return line.empty() ? std::string("0") : line;
  }();
  return id;
}

}  // namespace

const char* KindName(EntryKind kind) { return kKindNames[static_cast<int>(kind)]; }

std::string HistoryReason(int err) {
  if (err == kNotPrivate) return "not this user's own folder, or open to others, or a link";
  return std::strerror(err);
}

const std::string& HostName() {
  static const std::string name = [] {
    char buf[256] = {};
    // A name that is cut short may come without a terminator; the last byte, kept out of the call,
    // stays NUL.
    if (::gethostname(buf, sizeof buf - 1) != 0) buf[0] = '\0';
    std::string plain = Plain(buf, 64);
    return plain.empty() ? std::string("localhost") : plain;
  }();
  return name;
}

HistorySettings HistorySettingsFrom(const Environment& env) {
  HistorySettings s;
  if (std::optional<std::string> on = env("AEROSCRIBBLE_HISTORY")) {
    const std::string v = pc::AsciiUpperCase(*on);
    if (v == "OFF" || v == "NO" || v == "0" || v == "FALSE") s.versions_on = false;
  }
  if (auto n = Number(env("AEROSCRIBBLE_HISTORY_VERSIONS"), 100000))
    s.versions = static_cast<int>(*n);
  if (auto n = Number(env("AEROSCRIBBLE_HISTORY_DAYS"), 100000)) s.days = static_cast<int>(*n);
  if (auto n = Size(env("AEROSCRIBBLE_HISTORY_SIZE"))) s.size_bound = *n;
  return s;
}

History::History(fs::path root, HistorySettings settings, fs::path fallback, SystemCalls* calls)
    : root_(std::move(root)),
      settings_(settings),
      fallback_(std::move(fallback)),
      calls_(calls != nullptr ? calls : &RealSystemCalls()) {}

History History::FromEnvironment(const Environment& env, SystemCalls* calls) {
  return History(RecoveryDirectory(env), HistorySettingsFrom(env), FallbackDirectory(env), calls);
}

History::Kept History::keep(const fs::path& dir, std::string_view name, EntryKind kind,
                            std::span<const uint8_t> bytes, int64_t when_ns) const {
  Kept kept;
  if (kind != EntryKind::kUnsaved && !settings_.versions_on) return kept;
  const int64_t when = when_ns != 0 ? when_ns : calls_->now_ns();
  int err = KeepIn(*calls_, root_, settings_, dir, name, kind, bytes, when, kept.stamp);
  if (err == 0) {
    kept.root = root_;
    return kept;
  }
  kept.trouble = (root_.empty() ? std::string("no state directory") : root_.string()) + ": " +
                 HistoryReason(err);
  if (!fallback_.empty()) {
    err = KeepIn(*calls_, fallback_, settings_, dir, name, kind, bytes, when, kept.stamp);
    if (err == 0) {
      kept.root = fallback_;
      return kept;
    }
  }
  kept.error = err;
  return kept;
}

std::vector<HistoryEntry> History::list(const fs::path& dir, std::string_view name) const {
  // The entries of each file under one of the two places.
  auto of = [&](const fs::path& top_path) {
    std::map<std::string, std::vector<HistoryEntry>> out;
    Folder top, data;
    if (Folder::OpenTop(top_path, false, top) != 0 || OpenData(top, dir, false, data) != 0)
      return out;
    const std::vector<std::string> files =
        name.empty() ? data.names() : std::vector<std::string>{pc::AsciiUpperCase(name)};
    for (const std::string& file : files) {
      Folder folder;
      if (data.sub(file, false, folder) != 0) continue;
      out[file] = EntriesOf(*calls_, folder, file);
    }
    return out;
  };
  std::map<std::string, std::vector<HistoryEntry>> mine = of(root_);
  if (!fallback_.empty()) {
    for (auto& [file, entries] : of(fallback_)) mine[file] = Merge(mine[file], std::move(entries));
  }
  std::vector<HistoryEntry> out;
  for (auto& [file, entries] : mine) {
    for (HistoryEntry& e : entries) out.push_back(std::move(e));
  }
  return out;
}

int History::Read(const HistoryEntry& entry, std::string& bytes) {
  bytes.clear();
  for (const fs::path& part : {entry.path, entry.tail}) {
    if (part.empty()) continue;
    const int dir = ::open(part.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno;
    std::string some;
    const int err = ReadAt(dir, part.filename().string(), some);
    ::close(dir);
    if (err != 0) return err;
    bytes += some;
  }
  return 0;
}

int History::keep_unsaved(const fs::path& dir, std::string_view name,
                          std::span<const uint8_t> bytes, std::string& where) const {
  where.clear();
  int err = ENOENT;
  for (const fs::path* top : {&root_, &fallback_}) {
    Folder data, folder;
    err = OpenFile(*top, dir, name, true, data, folder);
    if (err == 0) err = WriteWholeAt(*calls_, folder, RecordName(), bytes, true, Flush::kBegin);
    if (err == 0) {
      where = (folder.path() / RecordName()).string();
      return 0;
    }
  }
  return err;
}

void History::drop_unsaved(const fs::path& dir, std::string_view name) const {
  for (const fs::path* top : {&root_, &fallback_}) {
    Folder data, folder;
    if (OpenFile(*top, dir, name, false, data, folder) == 0) {
      ::unlinkat(folder.fd(), RecordName().c_str(), 0);
    }
  }
}

fs::path History::unsaved_path(const fs::path& dir, std::string_view name, int& why) const {
  why = 0;
  for (const fs::path* top : {&root_, &fallback_}) {
    Folder data, folder;
    const int err = OpenFile(*top, dir, name, true, data, folder);
    if (err == 0) return folder.path() / RecordName();
    if (top == &root_) why = err;
  }
  return {};
}

std::vector<History::LeftText> History::collect_left() const {
  std::vector<LeftText> out;
  for (const fs::path* top_path : {&root_, &fallback_}) {
    Folder top, history;
    if (Folder::OpenTop(*top_path, false, top) != 0 || top.sub("history", false, history) != 0)
      continue;
    for (const std::string& key : history.names()) {
      Folder data;
      std::string owner;
      if (history.sub(key, false, data) != 0 || ReadAt(data.fd(), kPath, owner) != 0) continue;
      for (const std::string& file : data.names()) {
        Folder folder;
        if (data.sub(file, false, folder) != 0) continue;
        for (const std::string& name : folder.names()) {
          const std::optional<Writer> writer = ParseRecord(name);
          if (!writer || !Ended(*writer)) continue;
          struct stat st {};
          std::string bytes;
          if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
              ReadAt(folder.fd(), name, bytes) != 0)
            continue;
          const int64_t when =
              static_cast<int64_t>(st.st_mtim.tv_sec) * kSecondNs + st.st_mtim.tv_nsec;
          std::string stamp;
          if (KeepIn(*calls_, *top_path, settings_, fs::path(owner), file, EntryKind::kUnsaved,
                     BytesOf(bytes), when, stamp) != 0)
            continue;
          ::unlinkat(folder.fd(), name.c_str(), 0);
          FlushFolder(folder);
          stamp[10] = 'T';
          out.push_back({fs::path(owner) / file, stamp});
        }
      }
    }
  }
  return out;
}

}  // namespace aero::host
