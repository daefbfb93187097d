/*
 * Keeps past and unsaved texts of files as entries below one root folder. Each data directory has
 * a folder there whose PATH file names its owner, with one folder inside for each upper-cased file
 * name. An entry's name carries its UTC time and kind, so there is no index to maintain. Writes go
 * to a temporary file that is then renamed, so an entry appears whole or not at all. A running
 * process holds its unsaved text in a record named after itself, and collect_left turns the
 * records of ended runs into dated entries.
 */
#include "host/history.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "pc/names.h"

namespace aero::host {
namespace fs = std::filesystem;

namespace {

bool ReadSmall(const fs::path& path, std::string& out);

constexpr std::string_view kRecordPrefix = "unsaved@";
// Entries passes over these names: the last dot of ".tmp@12@0" is at 0, which leaves no time to
// parse.
constexpr std::string_view kTempPrefix = ".tmp@";
// Indexed by the value of EntryKind, and searched by Entries to get the kind back, so the order
// must follow the enum.
constexpr const char* kKindNames[] = {"saved", "deleted", "unsaved"};

std::optional<int> Number(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->size() > 6) return std::nullopt;
  int n = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  // The limit also serves prune: 100000 days are 8.64e18 nanoseconds, which still fits int64_t.
  if (n > 100000) return std::nullopt;
  return n;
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

// The result is part of folder names on disk, so with a different one folder() would no longer
// find the histories already kept.
uint64_t Hash(std::string_view text) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (char c : text) {
    h ^= static_cast<uint8_t>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// A process number means something only within one boot, so records carry this too. It is read
// once; "0" stands in when the file gives nothing.
const std::string& BootId() {
  static const std::string id = [] {
    std::string line;
    ReadSmall("/proc/sys/kernel/random/boot_id", line);
    line = Plain(line.substr(0, 8), 8);
    return line.empty() ? std::string("0") : line;
  }();
  return id;
}

// The same for the whole run, so a process has one record per file, such as
// "unsaved@412@1a2b3c4d@desk".
std::string RecordName() {
  return std::string(kRecordPrefix) + std::to_string(::getpid()) + "@" + BootId() + "@" +
         HostName();
}

int64_t NowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// 20261225T101502.123456789Z
std::string FormatWhen(int64_t ns) {
  const time_t seconds = static_cast<time_t>(ns / 1'000'000'000);
  tm t{};
  gmtime_r(&seconds, &t);
  char out[96];
  // Nine digits of nanoseconds, padded with zeros, give the fixed length of 26 that ParseWhen
  // demands.
  std::snprintf(out, sizeof out, "%04d%02d%02dT%02d%02d%02d.%09lldZ", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                static_cast<long long>(ns % 1'000'000'000));
  return out;
}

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
  // Days since 1970 of the civil date (the proleptic Gregorian calendar).
  const long long y = *year - (*mon <= 2 ? 1 : 0);
  // Years are counted from March, which puts the leap day last. For 1970-01-01 y is 1969, era 4,
  // yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 gives day 0.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // Five months from March on have 153 days, and March counts as month 0. January is month 10, so
  // (153 * 10 + 2) / 5 = 306 days come before it.
  const long long doy = (153 * (*mon + (*mon > 2 ? -3 : 9)) + 2) / 5 + *day - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long days = era * 146097 + doe - 719468;
  return ((days * 24 + *hour) * 60 + *min) * 60 * 1'000'000'000 + *sec * 1'000'000'000 + *ns;
}

int MakeFolder(const fs::path& dir) {
  // A folder that another process made first is as good as a new one, but a file of that name
  // gives ENOTDIR.
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  }
  return errno;
}

// Makes dir and every missing folder above it, 0700.
int MakeFolders(const fs::path& dir) {
  fs::path at;
  int err = 0;
  for (const fs::path& part : dir) {
    at /= part;
    if (at == at.root_path()) continue;
    // Only the last part's result is returned; a folder that could not be made higher up makes the
    // ones below it fail as well.
    err = MakeFolder(at);
  }
  return err;
}

// A rename is sure to outlast a power loss only when its folder is flushed too. This is best
// effort: failures are not reported.
void FlushFolder(const fs::path& dir) {
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  ::fsync(dfd);
  ::close(dfd);
}

// Renames without replacing; false with EEXIST when the name is taken.
bool RenameNew(const fs::path& from, const fs::path& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // These two errors mean that the kernel or the file system lacks the flag; any other, EEXIST
  // included, is the answer.
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // A hard link also refuses a name that is taken. For a moment the file has both names.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

// Writes bytes under a temporary name in dir, flushes them and renames them to name: over a
// file of that name when replace, else never (EEXIST); with flush, the folder is flushed
// after. 0 or an errno.
int WriteWhole(const fs::path& dir, const std::string& name, std::span<const uint8_t> bytes,
               bool replace, bool flush = true) {
  static std::atomic<unsigned> counter{0};
  // The process number separates processes and the counter separates calls within one. Being in
  // the target's folder, the file can be renamed without crossing file systems.
  const fs::path temp = dir / (std::string(kTempPrefix) + std::to_string(::getpid()) + "@" +
                               std::to_string(counter.fetch_add(1)));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of nothing sets no errno, and retrying it could loop for ever, so it is reported
      // as a full disk.
      err = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // The bytes must be on disk before the rename, or a crash could leave the final name on an empty
  // or partial file.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) {
    const fs::path target = dir / name;
    const bool moved =
        replace ? ::rename(temp.c_str(), target.c_str()) == 0 : RenameNew(temp, target);
    // Taken before the unlink below, which may change errno.
    if (!moved) err = errno;
  }
  if (err != 0) {
    ::unlink(temp.c_str());
    return err;
  }
  if (flush) FlushFolder(dir);
  return 0;
}

// Reads a whole regular file; false (errno set) otherwise.
bool ReadSmall(const fs::path& path, std::string& out) {
  out.clear();
  // O_NONBLOCK keeps the open from waiting on a pipe, which the type check then turns away;
  // O_NOFOLLOW refuses a symbolic link as the last part.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return false;
  }
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, which History::Read passes on to its caller.
      const int err = errno;
      ::close(fd);
      errno = err;
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

// What an unsaved record's name says of its writer.
struct Writer {
  long pid = 0;
  std::string boot, host;
};

std::optional<Writer> ParseRecord(std::string_view name) {
  if (name.substr(0, kRecordPrefix.size()) != kRecordPrefix) return std::nullopt;
  name.remove_prefix(kRecordPrefix.size());
  const size_t a = name.find('@');
  if (a == std::string_view::npos) return std::nullopt;
  const size_t b = name.find('@', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  Writer w;
  for (char c : name.substr(0, a)) {
    // The limit is tested before each digit is added, so pid ends at 1000000009 at most and fits a
    // 32-bit pid_t.
    if (c < '0' || c > '9' || w.pid > 100'000'000) return std::nullopt;
    w.pid = w.pid * 10 + (c - '0');
  }
  w.boot = std::string(name.substr(a + 1, b - a - 1));
  w.host = std::string(name.substr(b + 1));
  return w;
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

// The names are gathered before the caller acts on them, so collect_left can rename files while it
// goes through the list. A folder that cannot be opened gives an empty list.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return out;
  while (dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    out.emplace_back(name);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// The entries of one file's folder, newest first; with sizes, each is looked at (a record's
// time is its file's), else only its name is read (records are left out).
std::vector<HistoryEntry> Entries(const fs::path& folder, const std::string& file,
                                  bool sizes = true) {
  std::vector<HistoryEntry> out;
  for (const std::string& name : Names(folder)) {
    HistoryEntry e;
    e.file = file;
    e.path = folder / name;
    struct stat st {};
    if (!sizes) {
      // A record's time would need lstat, which this mode saves. Leaving records out also keeps
      // prune from deleting the unsaved text of a running editor.
      if (ParseRecord(name)) continue;
    } else if (::lstat(e.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    e.size = st.st_size;
    if (ParseRecord(name)) {
      e.kind = EntryKind::kUnsaved;
      // Marks an entry still under its writer's name, as opposed to a dated unsaved one.
      e.open = true;
      e.time_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    } else {
      // The time has a dot of its own, so the last one divides: in
      // "20261225T101502.123456789Z.saved" it is at 26.
      const size_t dot = name.rfind('.');
      if (dot == std::string::npos) continue;
      const std::optional<int64_t> when = ParseWhen(std::string_view(name).substr(0, dot));
      const std::string_view kind = std::string_view(name).substr(dot + 1);
      const auto* k = std::find(std::begin(kKindNames), std::end(kKindNames), kind);
      // Names of any other form, leftover temporary files among them, are no entries.
      if (!when || k == std::end(kKindNames)) continue;
      e.kind = static_cast<EntryKind>(k - std::begin(kKindNames));
      e.time_ns = *when;
    }
    out.push_back(std::move(e));
  }
  // Entries of equal time stay in the name order that Names gave, so their numbers do not vary
  // between calls.
  std::stable_sort(out.begin(), out.end(), [](const HistoryEntry& a, const HistoryEntry& b) {
    return a.time_ns > b.time_ns;
  });
  return out;
}

}  // namespace

const char* KindName(EntryKind kind) { return kKindNames[static_cast<int>(kind)]; }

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
    const std::string v = AsciiUpperCase(*on);
    // Any other value leaves versions on. The switch governs saved and deleted entries; unsaved
    // text is kept regardless.
    if (v == "OFF" || v == "NO" || v == "0" || v == "FALSE") s.versions_on = false;
  }
  if (std::optional<int> n = Number(env("AEROSCRIBBLE_HISTORY_VERSIONS"))) s.versions = *n;
  if (std::optional<int> n = Number(env("AEROSCRIBBLE_HISTORY_DAYS"))) s.days = *n;
  return s;
}

History::History(fs::path root, HistorySettings settings)
    : root_(std::move(root)), settings_(settings) {}

History History::FromEnvironment(const Environment& env) {
  return History(RecoveryDirectory(env), HistorySettingsFrom(env));
}

fs::path History::folder(const fs::path& dir, bool make) const {
  // Without a root there is nowhere to keep anything, and the empty path tells the callers so.
  if (root_.empty()) return {};
  const fs::path base = root_ / "history";
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Hash(dir.native())));
  // The directory's own name is there for people to read; the hash of the full path tells apart
  // directories that share it.
  const std::string key = Plain(dir.filename().string(), 32) + "-" + hash;
  // Another directory with the same hash takes the next suffix.
  for (int n = 1; n < 10; ++n) {
    const fs::path here = base / (n == 1 ? key : key + "-" + std::to_string(n));
    std::string owner;
    if (ReadSmall(here / "PATH", owner)) {
      // The hash only narrows the search; the full path in PATH decides.
      if (owner == dir.native()) return here;
      continue;
    }
    // Suffixes are given out in order, so the first place without a readable PATH ends a search
    // that may not create.
    if (!make) return {};
    if (MakeFolders(here) != 0) return {};
    const auto bytes =
        std::span(reinterpret_cast<const uint8_t*>(dir.c_str()), dir.native().size());
    // PATH is never replaced. Of two processes that get here together one writes it and the other
    // gets EEXIST; both then read it back, and whoever finds a different owner tries the next
    // suffix.
    const int err = WriteWhole(here, "PATH", bytes, false);
    if (err != 0 && err != EEXIST) return {};
    if (ReadSmall(here / "PATH", owner) && owner == dir.native()) return here;
  }
  return {};
}

fs::path History::file_folder(const fs::path& dir, std::string_view name, bool make) const {
  const fs::path top = folder(dir, make);
  if (top.empty()) return {};
  // Names that differ only in case share one history. Without make, the folder returned need not
  // exist.
  const fs::path here = top / AsciiUpperCase(name);
  if (make && MakeFolder(here) != 0) return {};
  return here;
}

int History::keep(const fs::path& dir, std::string_view name, EntryKind kind,
                  std::span<const uint8_t> bytes) const {
  // Reported as success, so a caller sees no error when versions are switched off.
  if (kind != EntryKind::kUnsaved && !settings_.versions_on) return 0;
  if (root_.empty()) return ENOENT;
  // The folders are made only the first time, when the entry finds them missing.
  fs::path here = file_folder(dir, name, false);
  int64_t when = NowNs();
  // An entry of the same kind and nanosecond may exist already; the time then moves on by 1 ns
  // until a name is free, for 100 tries at most.
  for (int attempt = 0; attempt < 100; ++attempt, ++when) {
    // The folder is not flushed here: the save that follows flushes its own directory, which
    // on a journalling file system commits this rename as well, and the entry's bytes are
    // flushed before the save begins.
    int err = here.empty()
                  ? ENOENT
                  : WriteWhole(here, FormatWhen(when) + "." + KindName(kind), bytes, false, false);
    if (err == ENOENT) {
      // Cleared because file_folder can also fail without a system error, and an old errno would
      // then be reported as the cause.
      errno = 0;
      here = file_folder(dir, name, true);
      if (here.empty()) return errno != 0 ? errno : EACCES;
      // The first entry in a new folder does flush that folder, unlike the later ones.
      err = WriteWhole(here, FormatWhen(when) + "." + KindName(kind), bytes, false);
    }
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

fs::path History::entry_path(const fs::path& dir, std::string_view name, EntryKind kind,
                             dev_t dev) const {
  if ((kind != EntryKind::kUnsaved && !settings_.versions_on) || root_.empty()) return {};
  fs::path here = file_folder(dir, name, false);
  struct stat st {};
  // As in keep, the folders are made only when they turn out to be missing.
  if (here.empty() || ::stat(here.c_str(), &st) != 0) {
    here = file_folder(dir, name, true);
    if (here.empty() || ::stat(here.c_str(), &st) != 0) return {};
  }
  // A file can be renamed or hard-linked only within one file system, so an entry path on another
  // device is of no use to the caller.
  if (st.st_dev != dev) return {};
  return here / (FormatWhen(NowNs()) + "." + KindName(kind));
}

void History::prune(const fs::path& dir, std::string_view name) const {
  const fs::path here = file_folder(dir, name, false);
  if (here.empty()) return;
  const int64_t cut = NowNs() - int64_t{settings_.days} * 86400 * 1'000'000'000;
  int kept = 0;
  // Newest first, which the count below depends on.
  const std::vector<HistoryEntry> entries = Entries(here, AsciiUpperCase(name), false);
  if (entries.size() <= static_cast<size_t>(settings_.versions)) return;
  for (const HistoryEntry& e : entries) {
    // An entry goes only when it is both beyond the count and too old. With 20 versions and 30
    // days, the 25th newest stays at 10 days old and goes at 40.
    if (kept < settings_.versions || e.time_ns >= cut) {
      ++kept;
      continue;
    }
    ::unlink(e.path.c_str());
  }
}

// Without a name, the files follow one another in name order, each with its entries newest first.
// Callers number entries by this order, so it must not change.
std::vector<HistoryEntry> History::list(const fs::path& dir, std::string_view name) const {
  const fs::path top = folder(dir, false);
  if (top.empty()) return {};
  if (!name.empty()) return Entries(top / AsciiUpperCase(name), AsciiUpperCase(name));
  std::vector<HistoryEntry> out;
  for (const std::string& file : Names(top)) {
    // Passes over PATH, which lies beside the file folders.
    if (!fs::is_directory(top / file)) continue;
    std::vector<HistoryEntry> some = Entries(top / file, file);
    out.insert(out.end(), some.begin(), some.end());
  }
  return out;
}

int History::Read(const HistoryEntry& entry, std::string& bytes) {
  // The fallback keeps a failure from being returned as 0.
  if (!ReadSmall(entry.path, bytes)) return errno != 0 ? errno : EIO;
  return 0;
}

int History::keep_unsaved(const fs::path& dir, std::string_view name,
                          std::span<const uint8_t> bytes, std::string& where) const {
  where.clear();
  if (root_.empty()) return ENOENT;
  errno = 0;
  const fs::path here = file_folder(dir, name, true);
  if (here.empty()) return errno != 0 ? errno : EACCES;
  const std::string record = RecordName();
  // Replaces this process's earlier record in one step, so the previous text stays whole until the
  // new one is on disk. The caller learns the place only on success.
  const int err = WriteWhole(here, record, bytes, true);
  if (err == 0) where = (here / record).string();
  return err;
}

// Removes this process's record alone; dated entries and other editors' records stay. A record
// that does not exist is no error.
void History::drop_unsaved(const fs::path& dir, std::string_view name) const {
  const fs::path here = file_folder(dir, name, false);
  if (here.empty()) return;
  ::unlink((here / RecordName()).c_str());
}

fs::path History::unsaved_path(const fs::path& dir, std::string_view name) const {
  // The folders are made now, so the path can be written to later; the record itself is not
  // created.
  const fs::path here = file_folder(dir, name, true);
  if (here.empty()) return {};
  return here / RecordName();
}

std::vector<History::LeftText> History::collect_left() const {
  std::vector<LeftText> out;
  if (root_.empty()) return out;
  const fs::path base = root_ / "history";
  for (const std::string& key : Names(base)) {
    std::string owner;
    // Without PATH the directory that the texts belong to is unknown, so they stay where they are.
    if (!ReadSmall(base / key / "PATH", owner)) continue;
    for (const std::string& file : Names(base / key)) {
      const fs::path here = base / key / file;
      if (!fs::is_directory(here)) continue;
      for (const std::string& name : Names(here)) {
        const std::optional<Writer> writer = ParseRecord(name);
        if (!writer || !Ended(*writer)) continue;
        struct stat st {};
        if (::stat((here / name).c_str(), &st) != 0) continue;
        // The time of the record's last write, not of its discovery, so the text sorts among the
        // saves made around it.
        int64_t when = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
        fs::path dated;
        for (int attempt = 0; attempt < 100; ++attempt, ++when) {
          dated = here / (FormatWhen(when) + "." + KindName(EntryKind::kUnsaved));
          // Only a taken name is worth another try, 1 ns later; any other error would just repeat.
          if (RenameNew(here / name, dated) || errno != EEXIST) break;
        }
        FlushFolder(here);
        const std::vector<HistoryEntry> entries = Entries(here, file);
        for (size_t i = 0; i < entries.size(); ++i) {
          // The number is the place in the newest-first list, counted from 1, as list gives it: i
          // = 0 is entry 1. If the rename failed and no entry has that path, nothing is reported.
          if (entries[i].path == dated)
            out.push_back({fs::path(owner) / file, static_cast<int>(i) + 1});
        }
      }
    }
  }
  return out;
}

}  // namespace aero::host
