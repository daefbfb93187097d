#include "host/win/win_file_system.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "host/process_environment.h"
#include "host/win/win_crash.h"
#include "host/win/win_text.h"
#include "pc/dos_errors.h"
#include "pc/names.h"
#include "store/dos_paths.h"
#include "store/save_names.h"
#include "store/save_order.h"

namespace aero::host {
namespace fs = std::filesystem;
using store::EntryKind;
using store::History;
using store::HistoryEntry;
using store::HistoryReason;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kNoAttributes = INVALID_FILE_ATTRIBUTES;

// The one place where a Windows error becomes a DOS code.
int DosCode(DWORD err) {
  switch (err) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
      return dos::kNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return dos::kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return dos::kNoHandles;
    case ERROR_INVALID_HANDLE:
      return dos::kBadHandle;
    case ERROR_NOT_SAME_DEVICE:
      return dos::kNotSameDevice;
    case ERROR_SHARING_VIOLATION:
      return dos::kInUse;
    case ERROR_LOCK_VIOLATION:
      return dos::kLockViolation;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return dos::kDiskFull;
    case ERROR_FILE_EXISTS:
      return dos::kFileExists;
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return dos::kGeneralFailure;
    default:
      // ERROR_ACCESS_DENIED, ERROR_ALREADY_EXISTS, ERROR_WRITE_PROTECT and the rest: the
      // request was refused.
      return dos::kAccessDenied;
  }
}

int LastCode() { return DosCode(GetLastError()); }

// The name the entry at path has in its folder, in the case Windows keeps it; empty when
// there is none. path holds no wildcard (a DOS name has none).
std::wstring StoredName(const std::wstring& path) {
  WIN32_FIND_DATAW data{};
  HANDLE search =
      FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return {};
  FindClose(search);
  return data.cFileName;
}

// Why an entry of these attributes may not be opened (for writing, when writing) or changed:
// a folder is no file to DOS, and a read-only file takes no change. 0 when it may; the code
// of the missing file or folder when there is none.
int Refusal(DWORD attributes, bool writing) {
  if (attributes == kNoAttributes) return LastCode();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return dos::kAccessDenied;
  if (writing && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return dos::kAccessDenied;
  return 0;
}

int Check(const std::wstring& path, bool writing) {
  return Refusal(GetFileAttributesW(path.c_str()), writing);
}

// A handle that closes itself.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  // Gives the handle away, to be closed by its new holder.
  HANDLE release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }
  void reset() {
    if (ok()) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

HANDLE OpenShared(const std::wstring& path, DWORD access, DWORD disposition,
                  DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, attributes, nullptr);
}

// Whether an open handle is a file on a disk: a name such as NUL or CON opens a device.
bool IsDiskFile(HANDLE h) { return GetFileType(h) == FILE_TYPE_DISK; }

int StampOf(HANDLE h, FileStamp& out) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return LastCode();
  const uint64_t write_time = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                              info.ftLastWriteTime.dwLowDateTime;
  out = FileStamp{
      info.dwVolumeSerialNumber,
      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
      static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow),
      static_cast<int64_t>(write_time) * 100};
  return 0;
}

// The stamp of the file at path as it is now.
int StampAt(const std::wstring& path, FileStamp& out) {
  Handle h(OpenShared(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING));
  if (!h.ok()) return LastCode();
  return StampOf(h.get(), out);
}

int ReadAll(HANDLE h, std::vector<uint8_t>& out) {
  out.clear();
  uint8_t buffer[16 * 1024];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buffer, sizeof buffer, &n, nullptr)) return LastCode();
    if (n == 0) return 0;
    out.insert(out.end(), buffer, buffer + n);
  }
}

// Writes all of bytes; 39 when the disk took fewer without a reason.
int WriteAll(HANDLE h, std::span<const uint8_t> bytes) {
  size_t moved = 0;
  while (moved < bytes.size()) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - moved, 1 << 20));
    DWORD n = 0;
    if (!WriteFile(h, bytes.data() + moved, want, &n, nullptr)) return LastCode();
    if (n == 0) return dos::kDiskFull;
    moved += n;
  }
  return 0;
}

// A new name beside target, unique to this process, that no DOS listing shows: it starts
// with a dot. ".NAME.aeroscribble-HOST-PID-N".
std::wstring TempPath(WinStateSystem& state, const std::wstring& dir, const std::string& name) {
  static std::atomic<unsigned> counter{0};
  return dir + WideOf(store::SaveTempName(name, state.host_name(), state.process_id(),
                                          counter.fetch_add(1)));
}

// Whether bytes hold nothing to keep: a memo just made is all NUL bytes.
bool Blank(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// A DOS code for an errno of the history.
int DosCodeOfErrno(int err) {
  switch (err) {
    case ENOENT:
      return dos::kPathNotFound;
    case ENOSPC:
      return dos::kDiskFull;
    case EIO:
      return dos::kGeneralFailure;
    default:
      return dos::kAccessDenied;
  }
}

// The path as the system keeps it: its case, and links resolved; nullopt when it cannot be
// opened.
std::optional<fs::path> FinalPath(const std::wstring& path) {
  Handle h(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.ok()) return std::nullopt;
  std::wstring out(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(h.get(), out.data(), static_cast<DWORD>(out.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return std::nullopt;
    if (n < out.size()) {
      out.resize(n);
      break;
    }
    out.resize(n + 1);
  }
  // "\\?\C:\..." and "\\?\UNC\server\..." as they are usually written.
  if (out.starts_with(L"\\\\?\\UNC\\")) {
    out = L"\\\\" + out.substr(8);
  } else if (out.starts_with(L"\\\\?\\")) {
    out = out.substr(4);
  }
  return fs::path(out);
}

// The lock that marks a restore in progress, held while it lives; busy() when another restore
// holds it. It marks only: the file's own lock is what keeps two writers apart, so a mark that
// cannot be made (no state directory) lets the restore go on without one.
class RestoreMarkLock {
 public:
  explicit RestoreMarkLock(const fs::path& path) : path_(path.wstring()) {
    if (path_.empty()) return;
    h_ = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h_ == INVALID_HANDLE_VALUE) return;
    OVERLAPPED at{};
    if (!LockFileEx(h_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      const DWORD err = GetLastError();
      busy_ = err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING;
      CloseHandle(h_);
      h_ = INVALID_HANDLE_VALUE;
    }
  }
  ~RestoreMarkLock() {
    if (h_ == INVALID_HANDLE_VALUE) return;
    // Removed while still held, so that no mark is left behind.
    DeleteFileW(path_.c_str());
    OVERLAPPED at{};
    UnlockFileEx(h_, 0, 1, 0, &at);
    CloseHandle(h_);
  }
  RestoreMarkLock(const RestoreMarkLock&) = delete;
  RestoreMarkLock& operator=(const RestoreMarkLock&) = delete;
  bool busy() const { return busy_; }

 private:
  std::wstring path_;
  HANDLE h_ = INVALID_HANDLE_VALUE;
  bool busy_ = false;
};

std::wstring WithSeparator(std::wstring dir) {
  if (dir.empty()) dir = L".";
  if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
  return dir;
}

// The one byte a lock covers, past the end of any file there is.
constexpr DWORD kLockOffsetHigh = 0x7fffffff;
constexpr DWORD kLockOffsetLow = 0xfffffff0;

}  // namespace

std::wstring WinFileSystem::Resolved::path() const { return dir + WideOf(last); }
std::wstring WinFileSystem::Resolved::upper_path() const {
  return dir + WideOf(pc::AsciiUpperCase(last));
}

WinFileSystem::WinFileSystem(fs::path cwd, Environment env, WinStateSystem* state)
    : cwd_(WithSeparator(cwd.wstring())),
      env_(OrProcessEnvironment(std::move(env))),
      state_(state != nullptr ? state : &own_state_) {}

History WinFileSystem::history() const {
  return History(*state_, WinStateDirectory(env_), store::HistorySettingsFrom(env_),
                 WinFallbackDirectory(env_));
}

std::optional<std::pair<fs::path, std::string>> WinFileSystem::history_place(
    std::string_view name) const {
  const Resolved r = resolve(name, false);
  if (r.error != 0) return std::nullopt;
  const std::optional<fs::path> dir = FinalPath(r.dir);
  if (!dir) return std::nullopt;
  const std::wstring stored = StoredName(r.path());
  return std::pair(*dir, stored.empty() ? pc::AsciiUpperCase(r.last) : Utf8Of(stored));
}

int WinFileSystem::keep(const fs::path& dir, const std::string& file, EntryKind kind,
                        std::span<const uint8_t> bytes) {
  const History kept = history();
  const History::Kept k = kept.keep(dir, file, kind, bytes);
  const std::string shown = pc::RecoveryBaseName(file);
  if (k.error != 0) {
    note("the history could not keep the text " + shown + " held (" + k.trouble +
         (kept.fallback().empty()
              ? std::string()
              : "; " + Utf8Of(kept.fallback().wstring()) + ": " + HistoryReason(k.error)) +
         "), so it was not changed");
    return dos::kNotKept;
  }
  if (!k.trouble.empty()) {
    note("the history could not use " + k.trouble + "; it is kept in " + Utf8Of(k.root.wstring()) +
         " for now");
  }
  return 0;
}

void WinFileSystem::note(const std::string& line) {
  if (std::find(notes_.begin(), notes_.end(), line) == notes_.end()) notes_.push_back(line);
}

WinFileSystem::~WinFileSystem() {
  for (HANDLE h : handles_) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  for (int i = 1; i <= static_cast<int>(locks_.size()); ++i) unlock(i);
}

WinFileSystem::Resolved WinFileSystem::resolve(std::string_view name, bool pattern) const {
  Resolved r;
  // Windows itself finds every folder, whatever the case of its name.
  const store::DosWalk w = store::WalkDosName(
      name, pattern, env_,
      [](const store::DosWalk&, std::string_view part) { return std::string(part); });
  r.root = w.mapped       ? WithSeparator(WideOf(*w.mapped))
           : w.drive != 0 ? std::wstring{static_cast<wchar_t>(w.drive), L':', L'\\'}
                          : cwd_;
  r.last = w.last;
  r.error = w.error;
  r.dir = r.root;
  for (const std::string& d : w.folders) r.dir += WideOf(d) + L"\\";
  return r;
}

std::optional<fs::path> WinFileSystem::host_path(std::string_view name, int& error) const {
  Resolved r = resolve(name, false);
  error = r.error;
  if (r.error != 0) return std::nullopt;
  // Where a new file would go has the name in upper case, as create stores it.
  const std::wstring path = r.path();
  return fs::path(GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? r.upper_path()
                                                                              : path);
}

int WinFileSystem::take_handle(HANDLE h) {
  for (size_t i = 0; i < handles_.size(); ++i) {
    if (handles_[i] == INVALID_HANDLE_VALUE) {
      handles_[i] = h;
      return static_cast<int>(i) + 1;
    }
  }
  if (handles_.size() >= kMaxHandles) return 0;
  handles_.push_back(h);
  return static_cast<int>(handles_.size());
}

HANDLE WinFileSystem::handle_of(int handle) const {
  if (handle < 1 || handle > static_cast<int>(handles_.size())) return INVALID_HANDLE_VALUE;
  return handles_[handle - 1];
}

int WinFileSystem::open(std::string_view name, int access, int& handle) {
  handle = 0;
  if (access < 0 || access > 2) return dos::kBadAccess;
  Resolved r = resolve(name, false);
  if (r.error != 0) return r.error;
  const std::wstring path = r.path();
  if (int code = Check(path, access != 0)) return code;
  static constexpr DWORD kAccess[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  Handle h(OpenShared(path, kAccess[access], OPEN_EXISTING));
  if (!h.ok()) return LastCode();
  if (!IsDiskFile(h.get())) return dos::kAccessDenied;
  handle = take_handle(h.get());
  if (handle == 0) return dos::kNoHandles;
  h.release();  // the table holds it now
  return 0;
}

int WinFileSystem::create(std::string_view name, int attr, int& handle) {
  return open_new(name, attr, CREATE_ALWAYS, handle);
}

int WinFileSystem::create_new(std::string_view name, int attr, int& handle) {
  return open_new(name, attr, CREATE_NEW, handle);
}

int WinFileSystem::open_new(std::string_view name, int attr, DWORD disposition, int& handle) {
  handle = 0;
  Resolved r = resolve(name, false);
  if (r.error != 0) return r.error;
  // An existing file keeps the spelling it has; a new one is stored upper case.
  const DWORD existing = GetFileAttributesW(r.path().c_str());
  if (existing != kNoAttributes) {
    if (disposition == CREATE_NEW) return dos::kFileExists;
    if (int code = Refusal(existing, true)) return code;
  }
  Handle h(OpenShared(r.upper_path(), GENERIC_READ | GENERIC_WRITE, disposition,
                      (attr & 1) != 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL));
  if (!h.ok()) {
    const DWORD err = GetLastError();
    if (disposition == CREATE_NEW && (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS))
      return dos::kFileExists;
    return DosCode(err);
  }
  if (!IsDiskFile(h.get())) return dos::kAccessDenied;
  // An existing file emptied by create takes the attribute asked for.
  if (existing != kNoAttributes && (attr & 1) != 0) {
    SetFileAttributesW(r.upper_path().c_str(), existing | FILE_ATTRIBUTE_READONLY);
  }
  handle = take_handle(h.get());
  if (handle == 0) return dos::kNoHandles;
  h.release();
  return 0;
}

int WinFileSystem::read(int handle, uint8_t* buf, int count, int& done) {
  done = 0;
  HANDLE h = handle_of(handle);
  if (h == INVALID_HANDLE_VALUE) return dos::kBadHandle;
  while (done < count) {
    DWORD n = 0;
    // A read that fails is no end of file: what arrived is not the file's text.
    if (!ReadFile(h, buf + done, static_cast<DWORD>(count - done), &n, nullptr)) return LastCode();
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  return 0;
}

int WinFileSystem::write(int handle, const uint8_t* buf, int count, int& done) {
  done = 0;
  HANDLE h = handle_of(handle);
  if (h == INVALID_HANDLE_VALUE) return dos::kBadHandle;
  while (done < count) {
    DWORD n = 0;
    if (!WriteFile(h, buf + done, static_cast<DWORD>(count - done), &n, nullptr)) {
      const int code = LastCode();
      // DOS reports a full disk as a write that moved fewer bytes, not as a failure.
      if (code == dos::kDiskFull || done > 0) return 0;
      return code;
    }
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  return 0;
}

void WinFileSystem::close(int handle) {
  HANDLE h = handle_of(handle);
  if (h == INVALID_HANDLE_VALUE) return;
  CloseHandle(h);
  handles_[handle - 1] = INVALID_HANDLE_VALUE;
}

int WinFileSystem::stamp(int handle, FileStamp& out) {
  HANDLE h = handle_of(handle);
  if (h == INVALID_HANDLE_VALUE) return dos::kBadHandle;
  return StampOf(h, out);
}

int WinFileSystem::lock(int handle, int& lock) {
  lock = 0;
  HANDLE h = handle_of(handle);
  if (h == INVALID_HANDLE_VALUE) return dos::kBadHandle;
  // The duplicate is the same open file, so the lock outlives the handle's close.
  HANDLE dup = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return LastCode();
  }
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  if (!LockFileEx(dup, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD err = GetLastError();
    CloseHandle(dup);
    return err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING ? dos::kInUse : DosCode(err);
  }
  for (size_t i = 0; i < locks_.size(); ++i) {
    if (locks_[i] == INVALID_HANDLE_VALUE) {
      locks_[i] = dup;
      lock = static_cast<int>(i) + 1;
      return 0;
    }
  }
  locks_.push_back(dup);
  lock = static_cast<int>(locks_.size());
  return 0;
}

void WinFileSystem::unlock(int lock) {
  if (lock < 1 || lock > static_cast<int>(locks_.size())) return;
  HANDLE dup = locks_[lock - 1];
  if (dup == INVALID_HANDLE_VALUE) return;
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  UnlockFileEx(dup, 0, 1, 0, &at);
  CloseHandle(dup);
  locks_[lock - 1] = INVALID_HANDLE_VALUE;
}

int WinFileSystem::remove(std::string_view name) {
  Resolved r = resolve(name, false);
  if (r.error != 0) return r.error;
  const std::wstring path = r.path();
  if (int code = Check(path, true)) return code;
  if (history().settings().versions_on) {
    // The memo goes to the history before it leaves the folder; one that cannot be kept
    // stays.
    std::vector<uint8_t> bytes;
    {
      Handle in(OpenShared(path, GENERIC_READ, OPEN_EXISTING));
      if (!in.ok()) return LastCode();
      if (!IsDiskFile(in.get())) return dos::kAccessDenied;
      if (int code = ReadAll(in.get(), bytes)) return code;
    }
    if (!Blank(bytes)) {
      const std::optional<fs::path> dir = FinalPath(r.dir);
      if (!dir) return LastCode();
      const std::wstring stored = StoredName(path);
      if (int code =
              keep(*dir, stored.empty() ? r.last : Utf8Of(stored), EntryKind::kDeleted, bytes))
        return code;
    }
  }
  return DeleteFileW(path.c_str()) ? 0 : LastCode();
}

int WinFileSystem::rename(std::string_view from, std::string_view to) {
  Resolved src = resolve(from, false);
  if (src.error != 0) return src.error;
  const std::wstring old_path = src.path();
  if (int code = Check(old_path, true)) return code;
  Resolved dst = resolve(to, false);
  if (dst.error != 0) return dst.error;
  if (CompareStringOrdinal(src.root.c_str(), -1, dst.root.c_str(), -1, TRUE) != CSTR_EQUAL) {
    return dos::kNotSameDevice;
  }
  // Any entry that answers to the new name blocks it, the file itself in another case too.
  if (GetFileAttributesW(dst.path().c_str()) != kNoAttributes) return dos::kAccessDenied;
  // Without MOVEFILE_REPLACE_EXISTING a rename never replaces what appeared meanwhile.
  if (!MoveFileExW(old_path.c_str(), dst.upper_path().c_str(), 0)) return LastCode();
  return 0;
}

int WinFileSystem::save(std::string_view name, std::span<const uint8_t> image,
                        const FileStamp& loaded) {
  Resolved r = resolve(name, false);
  if (r.error != 0) return r.error;
  return replace(r, image, loaded, true);
}

class WinFileSystem::SaveStepsOf final : public store::SaveSteps {
 public:
  SaveStepsOf(WinFileSystem& files, const Resolved& r, std::wstring path, DWORD attributes,
              std::string stored)
      : files_(files),
        r_(r),
        path_(std::move(path)),
        attributes_(attributes),
        stored_(std::move(stored)) {}
  ~SaveStepsOf() override { drop_new(); }
  SaveStepsOf(const SaveStepsOf&) = delete;
  SaveStepsOf& operator=(const SaveStepsOf&) = delete;

  int read_old(FileStamp& now, int& names, std::vector<uint8_t>& bytes) override {
    Handle old(OpenShared(path_, GENERIC_READ, OPEN_EXISTING));
    if (!old.ok()) return LastCode();
    if (!IsDiskFile(old.get())) return dos::kAccessDenied;
    if (int code = StampOf(old.get(), now)) return code;
    BY_HANDLE_FILE_INFORMATION info{};
    names = GetFileInformationByHandle(old.get(), &info)
                ? static_cast<int>(std::min<DWORD>(info.nNumberOfLinks, 1000))
                : 1;
    return ReadAll(old.get(), bytes);
  }

  int keep_old(std::span<const uint8_t> old) override {
    const std::optional<fs::path> real_dir = FinalPath(r_.dir);
    if (!real_dir) return LastCode();
    return files_.keep(*real_dir, stored_, EntryKind::kSaved, old);
  }

  int write_in_place(std::span<const uint8_t> bytes, std::span<const uint8_t> old) override {
    return files_.save_in_place(path_, bytes, old);
  }

  int write_new(std::span<const uint8_t> bytes) override {
    temp_ = TempPath(*files_.state_, r_.dir, r_.last);
    // The new file has the old one's attributes from the start: not every ReplaceFileW
    // carries them over (wine's does not).
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD kept = attributes_ & kKept;
    Handle out(CreateFileW(temp_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.ok()) {
      temp_.clear();
      return LastCode();
    }
    int code = WriteAll(out.get(), bytes);
    if (code == 0 && !FlushFileBuffers(out.get())) code = LastCode();
    out.reset();
    if (code != 0) drop_new();
    return code;
  }

  int stamp_now(FileStamp& now) override { return StampAt(path_, now); }

  int put_in_place() override {
    if (ReplaceFileW(path_.c_str(), temp_.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
      temp_.clear();
      return 0;
    }
    // ReplaceFileW failed before the old file went, or took it away and left the new one under
    // its temporary name: either way a rename puts the new one in its place.
    if (!MoveFileExW(temp_.c_str(), path_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const int code = LastCode();
      drop_new();
      return code;
    }
    temp_.clear();
    return 0;
  }

  void drop_new() override {
    if (!temp_.empty()) DeleteFileW(temp_.c_str());
    temp_.clear();
  }

 private:
  WinFileSystem& files_;
  const Resolved& r_;
  std::wstring path_;
  DWORD attributes_;
  std::string stored_;  // the file's name as the folder keeps it
  std::wstring temp_;   // the new file, until it is in place or taken away
};

int WinFileSystem::replace(const Resolved& r, std::span<const uint8_t> image,
                           const FileStamp& loaded, bool keep_tail) {
  // A folder that vanished while the file was open took the file with it.
  const DWORD attributes = GetFileAttributesW(r.path().c_str());
  if (int code = Refusal(attributes, true)) {
    return code == dos::kPathNotFound ? dos::kNotFound : code;
  }
  // The file keeps the spelling it has: the replace would give it the one of the name.
  const std::wstring stored = StoredName(r.path());
  if (stored.empty()) return LastCode();
  SaveStepsOf steps(*this, r, r.dir + stored, attributes, Utf8Of(stored));
  return store::SaveInOrder(steps, image, loaded, keep_tail);
}

int WinFileSystem::save_in_place(const std::wstring& path, std::span<const uint8_t> bytes,
                                 std::span<const uint8_t> old) {
  Handle out(OpenShared(path, GENERIC_WRITE, OPEN_EXISTING));
  if (!out.ok()) return LastCode();
  // Writes from offset 0, the file cut to what was written, and flushed.
  auto put = [&](std::span<const uint8_t> what) {
    if (!SetFilePointerEx(out.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return LastCode();
    if (int code = WriteAll(out.get(), what)) return code;
    if (!SetEndOfFile(out.get()) || !FlushFileBuffers(out.get())) return LastCode();
    return 0;
  };
  const int code = put(bytes);
  if (code == 0) return 0;
  // The old bytes go back; should even that fail, the file is neither, and says so.
  return put(old) == 0 ? code : dos::kWriteFault;
}

int WinFileSystem::keep_copy(std::string_view name, std::span<const uint8_t> image,
                             std::string& where) {
  where.clear();
  const History kept = history();
  const auto place = history_place(name);
  History::Kept k;
  k.error = ENOENT;
  k.trouble = "the folder or name cannot be used";
  if (place) k = kept.keep(place->first, place->second, EntryKind::kUnsaved, image);
  if (k.error != 0) {
    copies_lost_.push_back(
        pc::RecoveryBaseName(name) + ": " + k.trouble +
        (place && !kept.fallback().empty()
             ? "; " + Utf8Of(kept.fallback().wstring()) + ": " + HistoryReason(k.error)
             : std::string()));
    return DosCodeOfErrno(k.error);
  }
  // The text is an entry now, which the open record would only repeat.
  kept.drop_unsaved(place->first, place->second);
  std::string shown = k.stamp;
  if (shown.size() > 10) shown[10] = ' ';
  for (const HistoryEntry& e : kept.list(place->first, place->second)) {
    if (!e.open && e.stamp == shown) {
      where = Utf8Of(e.path.wstring());
      break;
    }
  }
  note("the unsaved text of " + pc::RecoveryBaseName(name) + " is kept; aeroscribble --restore \"" +
       Utf8Of((place->first / WideOf(place->second)).wstring()) + "\" " + k.stamp +
       " brings it back");
  if (!k.trouble.empty()) {
    note("the history could not use " + k.trouble + "; it is kept in " + Utf8Of(k.root.wstring()) +
         " for now");
  }
  return 0;
}

int WinFileSystem::keep_unsaved(std::string_view name, std::span<const uint8_t> image) {
  const auto place = history_place(name);
  if (!place) return dos::kPathNotFound;
  std::string where;
  const History kept = history();
  const int err = kept.keep_unsaved(place->first, place->second, image, where);
  if (err != 0) {
    note("the unsaved text of " + pc::RecoveryBaseName(name) + " could be kept neither in " +
         (kept.root().empty() ? std::string("a state directory") : Utf8Of(kept.root().wstring())) +
         " nor in " + Utf8Of(kept.fallback().wstring()) + " (" + HistoryReason(err) +
         "); only a save keeps it");
    return DosCodeOfErrno(err);
  }
  if (!kept.root().empty() && !where.starts_with(kept.root().string() + "\\")) {
    note("the history could not use " + Utf8Of(kept.root().wstring()) +
         "; unsaved texts are kept in " + Utf8Of(kept.fallback().wstring()) + " for now");
  }
  return 0;
}

void WinFileSystem::drop_unsaved(std::string_view name) {
  if (const auto place = history_place(name)) history().drop_unsaved(place->first, place->second);
}

void WinFileSystem::hold_text(std::string_view name, std::span<const uint8_t> image,
                              std::span<const uint8_t> original) {
  HeldText held;
  held.name = std::string(name);
  held.image = image;
  if (original.size() == image.size()) held.original = original;
  held.record_error = ENOENT;
  if (const auto place = history_place(name)) {
    held.record = history().unsaved_path(place->first, place->second, held.record_error);
    held.file = place->first / WideOf(place->second);
  }
  // A crash writes the text as the unsaved record, which the next run makes an entry.
  HoldCrashText(held.record.wstring(), held.name, image.data(), image.size(),
                held.original.empty() ? nullptr : held.original.data());
  held_ = std::move(held);
}

void WinFileSystem::release_text() {
  ReleaseCrashText();
  held_.reset();
}

fs::path WinFileSystem::restore_mark(std::string_view name) const {
  const auto place = history_place(name);
  return place ? history().restore_mark(place->first, place->second) : fs::path();
}

int WinFileSystem::restore(std::string_view name, std::span<const uint8_t> bytes) {
  Resolved r = resolve(name, false);
  if (r.error != 0) return r.error;
  // Marked first, so that a second restore of the file is told apart from an editor.
  const RestoreMarkLock mark(restore_mark(name));
  if (mark.busy()) return dos::kLockViolation;
  if (GetFileAttributesW(r.path().c_str()) == kNoAttributes) {
    const DWORD err = GetLastError();
    if (err != ERROR_FILE_NOT_FOUND) return DosCode(err);
    // A memo that is gone comes back under its name in upper case, whole or not at all.
    const std::wstring temp = TempPath(*state_, r.dir, r.last);
    int code = 0;
    {
      Handle out(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!out.ok()) return LastCode();
      code = WriteAll(out.get(), bytes);
      if (code == 0 && !FlushFileBuffers(out.get())) code = LastCode();
    }
    // Without MOVEFILE_REPLACE_EXISTING the rename never replaces a memo made meanwhile.
    if (code == 0 && !MoveFileExW(temp.c_str(), r.upper_path().c_str(), MOVEFILE_WRITE_THROUGH))
      code = LastCode();
    if (code != 0) DeleteFileW(temp.c_str());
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
  if (code == 0) code = replace(r, bytes, loaded, false);
  if (held != 0) unlock(held);
  return code;
}

int WinFileSystem::find(std::string_view pattern, uint8_t mask, std::vector<DirEntry>& out) {
  out.clear();
  Resolved r = resolve(pattern, true);
  if (r.error != 0) return r.error;
  WIN32_FIND_DATAW data{};
  const std::wstring all = r.dir + L"*";
  HANDLE search =
      FindFirstFileExW(all.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // An empty folder has no entry at all (not even "." at a drive's root).
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_NO_MORE_FILES ? dos::kNoMoreFiles
                                                                     : DosCode(err);
  }
  const std::string host = state_->host_name();
  const long self = state_->process_id();
  do {
    // The long name only: a short alias Windows made for a long name is no name of the folder.
    const std::string host_name = Utf8Of(data.cFileName);
    // The listing the screens read anyway takes away what killed saves left (not each save,
    // which would read a folder of many memos for it).
    if (store::IsStaleSaveTemp(host_name, host, self,
                               [this](long pid) { return state_->process_gone(pid); })) {
      DeleteFileW((r.dir + data.cFileName).c_str());
    }
    if (!pc::IsDosName(host_name) || !pc::MatchesDosPattern(host_name, r.last)) continue;
    const DWORD a = data.dwFileAttributes;
    if ((a & FILE_ATTRIBUTE_DEVICE) != 0) continue;
    uint8_t attr = 0;
    if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) attr |= 16;
    if ((a & FILE_ATTRIBUTE_HIDDEN) != 0) attr |= 2;
    if ((a & FILE_ATTRIBUTE_SYSTEM) != 0) attr |= 4;
    if ((attr & ~mask & (16 | 2 | 4)) != 0) continue;
    if ((a & FILE_ATTRIBUTE_READONLY) != 0 && (attr & 16) == 0) attr |= 1;
    if ((a & FILE_ATTRIBUTE_ARCHIVE) != 0) attr |= 32;
    out.push_back(DirEntry{pc::AsciiUpperCase(host_name), attr});
  } while (FindNextFileW(search, &data));
  const DWORD err = GetLastError();
  FindClose(search);
  if (err != ERROR_NO_MORE_FILES) {
    out.clear();
    return DosCode(err);
  }
  return out.empty() ? dos::kNoMoreFiles : 0;
}

}  // namespace aero::host
