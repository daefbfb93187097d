#include "host/recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/process_environment.h"
#include "pc/civil_time.h"
#include "pc/names.h"

namespace aero::host {
namespace fs = std::filesystem;

namespace {

constexpr size_t kPathCap = 4096, kNameCap = 256;

// --- Async-signal-safe helpers: no allocation, no locale, no stdio ---

size_t Length(const char* s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

// Appends text to out (capacity cap, always NUL-terminated); false when it did not fit.
bool Append(char* out, size_t cap, const char* text) {
  size_t at = Length(out), n = Length(text);
  if (at + n + 1 > cap) return false;
  std::memcpy(out + at, text, n + 1);
  return true;
}

void Digits(char* out, long value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// "YYYYMMDD-HHMMSS" for a count of seconds since 1970 (the civil calendar, from days).
void FormatTime(long long seconds, char out[16]) {
  const pc::CivilTime t = pc::CivilOfSeconds(seconds);
  Digits(out, static_cast<long>(t.year % 10000), 4);
  Digits(out + 4, static_cast<long>(t.month), 2);
  Digits(out + 6, static_cast<long>(t.day), 2);
  out[8] = '-';
  Digits(out + 9, static_cast<long>(t.hour), 2);
  Digits(out + 11, static_cast<long>(t.minute), 2);
  Digits(out + 13, static_cast<long>(t.second), 2);
  out[15] = '\0';
}

// Makes dir and each directory above it that is missing.
void MakeDirectories(const char* dir) {
  char path[kPathCap];
  size_t n = Length(dir);
  if (n == 0 || n >= kPathCap) return;
  std::memcpy(path, dir, n + 1);
  for (size_t i = 1; i < n; ++i) {
    if (path[i] != '/') continue;
    path[i] = '\0';
    ::mkdir(path, 0700);
    path[i] = '/';
  }
  ::mkdir(path, 0700);
}

bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes bytes whole to fd, flushes them to the disk and closes fd: 0, or the errno of the
// first step that failed.
int WriteFlushClose(int fd, const uint8_t* bytes, size_t size) {
  const bool ok = WriteAll(fd, bytes, size) && ::fsync(fd) == 0;
  const int err = ok ? 0 : (errno != 0 ? errno : EIO);
  if (::close(fd) != 0 && ok) return errno;
  return err;
}

// The one writer of copies, for the editor and for crash handlers alike. utc_offset is the
// local time's offset in seconds. 0 and path (capacity kPathCap) filled, or an errno.
int WriteCopy(const char* dir, const char* base, long utc_offset, const uint8_t* image, size_t size,
              char* path) {
  MakeDirectories(dir);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  char when[16];
  FormatTime(static_cast<long long>(now.tv_sec) + utc_offset, when);
  for (int attempt = 1; attempt < 100; ++attempt) {
    path[0] = '\0';
    char suffix[4] = {'-', 0, 0, 0};
    if (attempt >= 10) {
      Digits(suffix + 1, attempt, 2);
    } else {
      suffix[1] = static_cast<char>('0' + attempt);
    }
    if (!Append(path, kPathCap, dir) || !Append(path, kPathCap, "/") ||
        !Append(path, kPathCap, base) || !Append(path, kPathCap, "-") ||
        !Append(path, kPathCap, when) || (attempt > 1 && !Append(path, kPathCap, suffix))) {
      return ENAMETOOLONG;
    }
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return errno;
    if (const int err = WriteFlushClose(fd, image, size); err != 0) {
      ::unlink(path);
      path[0] = '\0';
      return err;
    }
    int dfd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
    return 0;
  }
  return EEXIST;
}

long LocalOffset() {
  time_t now = std::time(nullptr);
  tm local{};
  if (localtime_r(&now, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

// A short reason for an errno, without the locale (strerror is not async-signal-safe).
const char* Reason(int err) {
  switch (err) {
    case ENOENT:
      return "No such file or directory";
    case EACCES:
      return "Permission denied";
    case EPERM:
      return "Operation not permitted";
    case ENOSPC:
      return "No space left on device";
    case EDQUOT:
      return "Disk quota exceeded";
    case EROFS:
      return "Read-only file system";
    case ENOTDIR:
      return "Not a directory";
    case EEXIST:
      return "File exists";
    case EIO:
      return "Input/output error";
    case ENAMETOOLONG:
      return "File name too long";
    case ELOOP:
      return "Too many levels of symbolic links";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    default:
      return "refused";
  }
}

// What a crash handler needs, prepared while the editor is open: the record and the
// temporary name it is written under, and for when that cannot take it a folder of the
// user's own in the temporary directory (any of them may be empty).
char g_record[kPathCap];
char g_record_temp[kPathCap];
char g_fallback[kPathCap];
char g_base[kNameCap];
char g_kept_line[2 * kPathCap];  // the report of a record kept, whole
long g_offset = 0;
std::atomic<size_t> g_size{0};
std::atomic<const uint8_t*> g_image{nullptr};
std::atomic<const uint8_t*> g_original{nullptr};
char g_last_path[kPathCap];
std::atomic<int> g_outcome{0};  // 0 nothing to keep, 1 the record, 2 a copy, 3 lost
int g_record_error = 0;
int g_fallback_error = 0;
int g_prepare_error = 0;        // why no record path could be had
char g_record_place[kPathCap];  // the record, or where it could not be prepared

bool Copy(char* out, size_t cap, const std::string& text) {
  if (text.size() >= cap) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

// Writes the record under its temporary name, flushes it and renames it over the last one.
int WriteRecord(const uint8_t* image, size_t size) {
  if (g_record[0] == '\0') return g_prepare_error != 0 ? g_prepare_error : ENOENT;
  int fd = ::open(g_record_temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int err = WriteFlushClose(fd, image, size);
  if (err == 0 && ::rename(g_record_temp, g_record) != 0) err = errno;
  if (err != 0) {
    ::unlink(g_record_temp);
    return err;
  }
  return 0;
}

}  // namespace

fs::path RecoveryDirectory(const Environment& env) {
  std::optional<std::string> state = env("XDG_STATE_HOME");
  if (state && !state->empty() && state->front() == '/') return fs::path(*state) / "aeroscribble";
  // A relative HOME would put the state directory wherever the program was started, as in the
  // data directory, which DOS programs share.
  std::optional<std::string> home = env("HOME");
  if (home && home->starts_with('/')) return fs::path(*home) / ".local" / "state" / "aeroscribble";
  return {};
}

fs::path FallbackDirectory(const Environment& env) {
  const std::optional<std::string> tmp = env("TMPDIR");
  const fs::path base = tmp && tmp->starts_with('/') ? fs::path(*tmp) : fs::path("/tmp");
  return base / ("aeroscribble-" + std::to_string(::geteuid()));
}

int WriteRecoveryCopy(const fs::path& dir, std::string_view name, std::span<const uint8_t> image,
                      std::string& path) {
  path.clear();
  if (dir.empty()) return ENOENT;
  const std::string base = pc::RecoveryBaseName(name);
  char out[kPathCap];
  int err = WriteCopy(dir.c_str(), base.c_str(), LocalOffset(), image.data(), image.size(), out);
  if (err == 0) path = out;
  return err;
}

std::string ShellQuoted(const std::string& path) {
  bool plain = !path.empty();
  for (char c : path) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
    if (!ok) plain = false;
  }
  if (plain) return path;
  std::string out = "'";
  for (char c : path) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

void RegisterCrashText(const fs::path& record, const fs::path& file, std::string_view name,
                       const uint8_t* image, size_t size, const uint8_t* original,
                       const fs::path& record_place, int record_error) {
  g_image.store(nullptr, std::memory_order_release);
  const std::string base = pc::RecoveryBaseName(name);
  const std::string fallback = FallbackDirectory(ProcessEnvironment).string();
  const std::string temp =
      record.empty() ? std::string() : (record.parent_path() / ".tmp@crash").string();
  std::string line = "aeroscribble: the unsaved text of " + base +
                     " is kept; aeroscribble --restore " +
                     ShellQuoted(file.empty() ? base : file.string()) + " brings it back\n";
  for (char& c : line) {
    // Nothing from a file name reaches the terminal as a control byte.
    if (static_cast<unsigned char>(c) < 32 && c != '\n') c = '?';
  }
  if (!Copy(g_record, kPathCap, record.string()) || !Copy(g_record_temp, kPathCap, temp) ||
      !Copy(g_fallback, kPathCap, fallback) || !Copy(g_base, kNameCap, base) ||
      !Copy(g_kept_line, sizeof g_kept_line, line)) {
    g_record[0] = '\0';
    g_record_temp[0] = '\0';
  }
  g_prepare_error = record.empty() ? (record_error != 0 ? record_error : ENOENT) : 0;
  if (!Copy(g_record_place, kPathCap,
            record.empty() ? (record_place.empty() ? std::string("the state directory")
                                                   : record_place.string())
                           : record.string())) {
    g_record_place[0] = '\0';
  }
  g_offset = LocalOffset();
  g_size.store(size, std::memory_order_relaxed);
  g_original.store(original, std::memory_order_relaxed);
  g_image.store(image, std::memory_order_release);
}

void UnregisterCrashText() { g_image.store(nullptr, std::memory_order_release); }

void WriteCrashRecovery() noexcept {
  const uint8_t* image = g_image.load(std::memory_order_acquire);
  if (image == nullptr) return;
  const size_t size = g_size.load(std::memory_order_relaxed);
  if (const uint8_t* original = g_original.load(std::memory_order_relaxed)) {
    size_t i = 0;
    while (i < size && image[i] == original[i]) ++i;
    // Nothing was typed: the file holds the text.
    if (i == size) return;
  }
  const int saved_errno = errno;
  g_record_error = WriteRecord(image, size);
  if (g_record_error == 0) {
    std::memcpy(g_last_path, g_record, Length(g_record) + 1);
    g_outcome.store(1, std::memory_order_release);
    errno = saved_errno;
    return;
  }
  char path[kPathCap];
  // Only a folder of this user's own that no one else may enter.
  ::mkdir(g_fallback, 0700);
  struct stat st {};
  if (::lstat(g_fallback, &st) != 0) {
    g_fallback_error = errno;
  } else if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    g_fallback_error = EACCES;
  } else {
    g_fallback_error = WriteCopy(g_fallback, g_base, g_offset, image, size, path);
  }
  if (g_fallback_error == 0) {
    std::memcpy(g_last_path, path, Length(path) + 1);
    g_outcome.store(2, std::memory_order_release);
  } else {
    g_outcome.store(3, std::memory_order_release);
  }
  errno = saved_errno;
}

const char* CrashRecoveryPath() noexcept {
  const int outcome = g_outcome.load(std::memory_order_acquire);
  return outcome == 1 || outcome == 2 ? g_last_path : nullptr;
}

void ReportCrashRecovery() noexcept {
  const int outcome = g_outcome.load(std::memory_order_acquire);
  if (outcome == 0) return;
  auto put = [](const char* s) {
    size_t n = Length(s);
    while (n > 0) {
      ssize_t w = ::write(STDERR_FILENO, s, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return;
      s += w;
      n -= static_cast<size_t>(w);
    }
  };
  const int saved_errno = errno;
  if (outcome == 1) {
    put(g_kept_line);
  } else if (outcome == 2) {
    put("aeroscribble: the text of ");
    put(g_base);
    put(" is kept in ");
    put(g_last_path);
    put("\n");
  } else {
    put("aeroscribble: the text of ");
    put(g_base);
    put(" could not be kept: ");
    put(g_record_place[0] != '\0' ? g_record_place : "the state directory");
    put(": ");
    put(Reason(g_record_error));
    put("; ");
    put(g_fallback);
    put(": ");
    put(Reason(g_fallback_error));
    put("\n");
  }
  errno = saved_errno;
}

}  // namespace aero::host
