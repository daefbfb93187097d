/*
 * Keeps state files in folders that belong to the user alone, and finds where those folders go.
 * Folders are reached through open_top and then sub, and both end in WinFolder::Take, which hands
 * out a WinFolder only after Private has accepted the owner and the DACL. The user's identity and
 * the security for new folders are worked out once per process and shared by later calls. Failures
 * come back as errno values made by ErrnoOf, with 0 for success.
 */
#include "host/win/win_state_folder.h"

#include <aclapi.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "host/win/win_text.h"
#include "store/history.h"

namespace aero::host {
namespace fs = std::filesystem;

namespace {

// Other openers may read, write, rename or delete the file meanwhile. A second run must be able to
// open a lock file that is already held, or it could not wait for the lock.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// 100-nanosecond steps from 1601 to 1970.
constexpr int64_t kEpochSteps = 116444736000000000;
// The one byte a lock covers, past the end of any file there is: Windows locks are binding,
// and one over the bytes would stop the holder's own other handles.
constexpr DWORD kLockOffsetHigh = 0x7fffffff;
// With the high half this makes offset 0x7ffffffffffffff0, still positive as a signed 64-bit
// number. Locking and unlocking must name the same offset and length.
constexpr DWORD kLockOffsetLow = 0xfffffff0;

// Call it straight after the call that failed: another Windows call in between may replace the
// thread's last error.
int LastErrno() { return ErrnoOf(GetLastError()); }

// The halves are joined unsigned, then moved to the 1970 epoch. A time of 116444736010000000 steps
// is 10000000 past the epoch, which gives 1000000000 ns, one second; times before 1970 come out
// negative.
int64_t NsOf(const FILETIME& t) {
  const int64_t steps =
      static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  return (steps - kEpochSteps) * 100;
}

// A handle that closes itself.
class Handle {
 public:
  // Takes ownership of h. Only INVALID_HANDLE_VALUE counts as no handle, which suits CreateFileW
  // but not calls that return null on failure, such as OpenProcess.
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() {
    if (ok()) CloseHandle(h_);
  }
  // A copy would close the same handle twice.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

// The user this process runs as, and the owner it gives what it makes (the Administrators for
// some elevated processes), as the token says.
class Identity {
 public:
  // Whatever cannot be read is left as an empty buffer, its SID is then nullptr, and Equal matches
  // nullptr with nothing. A failure here can therefore only make Private refuse more folders,
  // never accept more.
  Identity() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    user_ = Query(token, TokenUser);
    owner_ = Query(token, TokenOwner);
    CloseHandle(token);
    DWORD size = SECURITY_MAX_SID_SIZE;
    system_.resize(size);
    if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system_.data(), &size)) system_.clear();
    size = SECURITY_MAX_SID_SIZE;
    admins_.resize(size);
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins_.data(), &size))
      admins_.clear();
    size = SECURITY_MAX_SID_SIZE;
    creator_.resize(size);
    if (!CreateWellKnownSid(WinCreatorOwnerSid, nullptr, creator_.data(), &size)) creator_.clear();
  }
  // The SID lies inside the buffer that the query filled, so the pointer is good only while this
  // object lives and the buffer is unchanged.
  PSID user() const {
    return user_.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user_.data())->User.Sid;
  }
  PSID owner() const {
    return owner_.empty() ? nullptr : reinterpret_cast<const TOKEN_OWNER*>(owner_.data())->Owner;
  }
  PSID system() const { return Sid(system_); }
  // Whether a folder of this owner is the user's own.
  bool mine(PSID sid) const { return Equal(sid, user()) || Equal(sid, owner()); }
  // Whether an entry of a DACL for sid lets in nobody but the user and the system's own.
  bool trusted(PSID sid) const {
    // CREATOR OWNER is on the list because Windows puts the creator's own SID in its place when
    // such an entry is inherited.
    return mine(sid) || Equal(sid, Sid(system_)) || Equal(sid, Sid(admins_)) ||
           Equal(sid, Sid(creator_));
  }

 private:
  // Asks twice: the first call has no buffer and is expected to fail, but it reports the size
  // needed; the second fills a buffer of that size. An empty result means failure.
  static std::vector<BYTE> Query(HANDLE token, TOKEN_INFORMATION_CLASS what) {
    DWORD size = 0;
    GetTokenInformation(token, what, nullptr, 0, &size);
    std::vector<BYTE> out(size);
    if (size == 0 || !GetTokenInformation(token, what, out.data(), size, &size)) out.clear();
    return out;
  }
  static PSID Sid(const std::vector<BYTE>& bytes) {
    return bytes.empty() ? nullptr : const_cast<BYTE*>(bytes.data());
  }
  // EqualSid needs two valid SIDs, so null is ruled out first; two missing SIDs do not count as
  // equal.
  static bool Equal(PSID a, PSID b) { return a != nullptr && b != nullptr && EqualSid(a, b); }

  std::vector<BYTE> user_, owner_, system_, admins_, creator_;
};

// Built at the first call and kept to the end of the process, so the SID pointers it gives out
// stay valid.
const Identity& Me() {
  static const Identity me;
  return me;
}

// The security of a folder made here: the user and SYSTEM, for the folder and what it holds,
// and nothing passed on from the folder above.
class PrivateSecurity {
 public:
  PrivateSecurity() {
    const Identity& me = Me();
    if (me.user() == nullptr) return;
    // Room for two entries with SIDs of the greatest length: 8 + 2 * (12 + 68) = 168 bytes. Each
    // entry's structure already counts the first four bytes of its SID, so this is slightly more
    // than needed.
    const DWORD size = sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE);
    acl_.resize(size);
    PACL acl = reinterpret_cast<PACL>(acl_.data());
    // Files and subfolders made inside inherit both entries, which is why write_whole and OpenFile
    // pass no security of their own.
    constexpr DWORD kInherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    // The descriptor points at the list in acl_ and attributes_ points at sd_; nothing is copied.
    // The three must live together, and the object must stay where it was built.
    if (!InitializeAcl(acl, size, ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, kInherit, FILE_ALL_ACCESS, me.user()) ||
        (me.system() != nullptr &&
         !AddAccessAllowedAceEx(acl, ACL_REVISION, kInherit, FILE_ALL_ACCESS, me.system())) ||
        !InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&sd_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&sd_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      return;
    }
    attributes_ = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), &sd_, FALSE};
    ok_ = true;
  }
  // nullptr when it could not be made: then no folder is made either.
  SECURITY_ATTRIBUTES* attributes() { return ok_ ? &attributes_ : nullptr; }

 private:
  std::vector<BYTE> acl_;
  SECURITY_DESCRIPTOR sd_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ok_ = false;
};

// Makes the folder at path private; 0, EEXIST for one there already, or an errno.
int MakeFolder(const std::wstring& path) {
  static PrivateSecurity security;
  // Null attributes would make CreateDirectoryW fall back on default, inherited security, so that
  // case ends here with an error.
  if (security.attributes() == nullptr) return EACCES;
  if (CreateDirectoryW(path.c_str(), security.attributes())) return 0;
  return LastErrno();
}

// Whether the folder at path may hold the program's state. 0, kNotPrivate, or an errno.
int Private(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
  // A link or junction where a folder should be is somebody's way into somebody else's.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return kNotPrivate;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
  // READ_CONTROL is enough to read the owner and the DACL. Opening a folder needs the backup flag,
  // and the reparse flag opens a link itself instead of its target.
  Handle h(CreateFileW(path.c_str(), READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.ok()) return LastErrno();
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  // The error is the return value, not the thread's last error. The owner and dacl pointers lead
  // into sd, so sd is freed only after the loop below is done with them.
  const DWORD err = GetSecurityInfo(h.get(), SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                    nullptr, &dacl, nullptr, &sd);
  if (err != ERROR_SUCCESS) return ErrnoOf(err);
  const Identity& me = Me();
  // A folder of no DACL lets everybody in.
  bool ok = owner != nullptr && me.mine(owner) && dacl != nullptr;
  // Stops at the first entry that is not accepted. A DACL with no entries passes, as it grants
  // nobody access, unlike a missing DACL.
  for (DWORD i = 0; ok && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) {
      ok = false;
      break;
    }
    const ACE_HEADER* header = static_cast<const ACE_HEADER*>(ace);
    // A deny entry only takes rights away, so it does not matter whom it names.
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    // Other kinds of entry may keep their SID at another place, so they cannot be read as below
    // and the folder is refused.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      ok = false;
      break;
    }
    // SidStart is the first part of the SID itself, which runs on past the end of the structure;
    // hence its address is used, not its value.
    ok = me.trusted(reinterpret_cast<PSID>(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart));
  }
  LocalFree(sd);
  return ok ? 0 : kNotPrivate;
}

// Opens a regular file of a folder, never through a link.
HANDLE OpenFile(const std::wstring& path, DWORD access, DWORD disposition, DWORD share, int& err) {
  // On success the caller owns the handle and err is 0; on failure err holds the reason. With
  // OPEN_ALWAYS a missing file is created.
  HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    err = LastErrno();
    return h;
  }
  // The reparse flag has opened a link as itself, so its attribute shows here and it is refused.
  // The file type check turns away devices and pipes that a name may lead to.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
      GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    err = EINVAL;
    return INVALID_HANDLE_VALUE;
  }
  err = 0;
  return h;
}

// Appends from the handle's current position until the file ends or out holds cap bytes, counting
// any it held before. After an error, out keeps what was read so far.
int ReadRest(HANDLE h, std::string& out, size_t cap) {
  char buffer[64 * 1024];
  while (out.size() < cap) {
    DWORD n = 0;
    // With a cap of 100000 and an empty out, the first read asks for 65536 bytes and the second
    // for at most 34464.
    const DWORD want = static_cast<DWORD>(std::min(sizeof buffer, cap - out.size()));
    if (!ReadFile(h, buffer, want, &n, nullptr)) return LastErrno();
    if (n == 0) break;
    out.append(buffer, n);
  }
  return 0;
}

int WriteAll(HANDLE h, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  size_t moved = 0;
  while (moved < size) {
    // Pieces of at most 1 MiB keep the count within a DWORD: 2500000 bytes go as 1048576, 1048576
    // and 402848 when each write is complete.
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size - moved, 1 << 20));
    DWORD n = 0;
    if (!WriteFile(h, bytes + moved, want, &n, nullptr)) return LastErrno();
    // A write that succeeds but moves nothing would otherwise repeat forever.
    if (n == 0) return ENOSPC;
    moved += n;
  }
  return 0;
}

// Holds the lock for as long as the object lives, and reads and rewrites the locked file through
// the same handle. A valid h_ means that the lock is held; otherwise error() tells why not, and
// read and overwrite return that error.
class WinLock final : public StateLock {
 public:
  explicit WinLock(const std::wstring& path) {
    h_ = OpenFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, kShareAll, err_);
    if (h_ == INVALID_HANDLE_VALUE) return;
    OVERLAPPED at{};
    at.Offset = kLockOffsetLow;
    at.OffsetHigh = kLockOffsetHigh;
    // Without LOCKFILE_FAIL_IMMEDIATELY this waits until the present holder lets go, so the
    // constructor can block.
    if (!LockFileEx(h_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
      err_ = LastErrno();
      CloseHandle(h_);
      h_ = INVALID_HANDLE_VALUE;
    }
  }
  ~WinLock() override {
    if (h_ == INVALID_HANDLE_VALUE) return;
    OVERLAPPED at{};
    at.Offset = kLockOffsetLow;
    at.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(h_, 0, 1, 0, &at);
    CloseHandle(h_);
  }
  int error() const override { return err_; }
  int read(std::string& out) override {
    out.clear();
    if (h_ == INVALID_HANDLE_VALUE) return err_;
    if (!SetFilePointerEx(h_, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return LastErrno();
    return ReadRest(h_, out, SIZE_MAX);
  }
  int overwrite(std::string_view text) override {
    if (h_ == INVALID_HANDLE_VALUE) return err_;
    // Writes in place rather than by rename, because the lock belongs to this open file and a new
    // file under the name would not carry it.
    if (!SetFilePointerEx(h_, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return LastErrno();
    if (const int err = WriteAll(h_, text.data(), text.size())) return err;
    // Cuts off what is left of a longer old text: 10 bytes written over 25 leave a file of 10.
    return SetEndOfFile(h_) ? 0 : LastErrno();
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
  int err_ = 0;
};

class WinFolder final : public StateFolder {
 public:
  explicit WinFolder(fs::path path) : path_(std::move(path)), wide_(path_.wstring()) {
    if (wide_.back() != L'\\') wide_ += L'\\';
  }

  // Leaves out as it was when the folder is refused.
  static int Take(const fs::path& path, std::unique_ptr<StateFolder>& out) {
    if (const int err = Private(path.wstring())) return err;
    out = std::make_unique<WinFolder>(path);
    return 0;
  }

  const fs::path& path() const override { return path_; }

  int sub(std::string_view name, bool make, std::unique_ptr<StateFolder>& out) const override {
    const std::wstring at = of(name);
    if (make) {
      const int err = MakeFolder(at);
      // A folder already there is as good as a new one at this point, since Take checks either
      // kind before it is used.
      if (err != 0 && err != EEXIST) return err;
    }
    return Take(path_ / WideOf(name), out);
  }

  // A folder that cannot be searched gives an empty list, just like an empty one. Subfolders and
  // any temporary files of write_whole are listed too.
  std::vector<std::string> names() const override {
    std::vector<std::string> out;
    WIN32_FIND_DATAW data{};
    const std::wstring all = wide_ + L"*";
    HANDLE search =
        FindFirstFileExW(all.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return out;
    do {
      const std::wstring_view name = data.cFileName;
      if (name != L"." && name != L"..") out.push_back(Utf8Of(name));
    } while (FindNextFileW(search, &data));
    FindClose(search);
    // Windows promises no order of its own, so the names are put in order of their UTF-8 bytes.
    std::sort(out.begin(), out.end());
    return out;
  }

  int info(std::string_view name, StateFileInfo& out) const override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(of(name).c_str(), GetFileExInfoStandard, &data)) return LastErrno();
    // The attributes are those of the entry itself, not of a link's target. Folders and links are
    // refused, and out is then unchanged.
    if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
      return EINVAL;
    out.size =
        static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    out.modified_ns = NsOf(data.ftLastWriteTime);
    return 0;
  }

  int read(std::string_view name, std::string& out) const override {
    out.clear();
    int err = 0;
    Handle h(OpenFile(of(name), GENERIC_READ, OPEN_EXISTING, kShareAll, err));
    if (!h.ok()) return err;
    return ReadRest(h.get(), out, SIZE_MAX);
  }

  int read_part(std::string_view name, int64_t from, size_t count, std::string& out,
                int64_t& size) const override {
    out.clear();
    int err = 0;
    Handle h(OpenFile(of(name), GENERIC_READ, OPEN_EXISTING, kShareAll, err));
    if (!h.ok()) return err;
    LARGE_INTEGER whole{}, at{};
    if (!GetFileSizeEx(h.get(), &whole)) return LastErrno();
    // The whole file's size, however little is read. For a file of 1000 bytes, from 900 and count
    // 500 give 100 bytes and a size of 1000; a start past the end gives no bytes and no error.
    size = whole.QuadPart;
    at.QuadPart = from;
    if (!SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN)) return LastErrno();
    return ReadRest(h.get(), out, count);
  }

  int write_whole(std::string_view name, std::span<const uint8_t> bytes, bool replace,
                  StateFlush flush) const override {
    static std::atomic<unsigned> counter{0};
    // The temporary file is in the same folder, so the move is a rename within one volume. Process
    // 4321 uses .tmp@4321@0, then .tmp@4321@1, which keeps runs and threads apart.
    const std::wstring temp = wide_ + L".tmp@" + std::to_wstring(GetCurrentProcessId()) + L"@" +
                              std::to_wstring(counter.fetch_add(1));
    int err = 0;
    {
      // CREATE_NEW fails if the name is taken, and the return below then leaves that other file
      // alone. The handle shares nothing, so the block must close it before the file can be moved.
      Handle out(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!out.ok()) return LastErrno();
      err = WriteAll(out.get(), bytes.data(), bytes.size());
      // Windows has no flush only begun: the record's bytes go to the disk as the system's
      // cache writes them, which a kill cannot stop.
      if (err == 0 && flush == StateFlush::kWait && !FlushFileBuffers(out.get())) err = LastErrno();
    }
    if (err == 0) {
      // Without replace, a file already under the name makes the move fail, and the caller gets an
      // error instead of losing the old file.
      const DWORD how = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
      if (!MoveFileExW(temp.c_str(), of(name).c_str(), how)) err = LastErrno();
    }
    // Reached only once this call has made the temporary file, so it removes nothing but its own.
    if (err != 0) DeleteFileW(temp.c_str());
    return err;
  }

  int append(std::string_view name, std::span<const uint8_t> bytes) const override {
    // Append access without general write access puts each write at the current end of the file.
    // Write sharing is withheld, so a second appender meanwhile gets EBUSY.
    int err = 0;
    Handle h(OpenFile(of(name), FILE_APPEND_DATA, OPEN_ALWAYS, FILE_SHARE_READ | FILE_SHARE_DELETE,
                      err));
    if (!h.ok()) return err;
    if (const int code = WriteAll(h.get(), bytes.data(), bytes.size())) return code;
    return FlushFileBuffers(h.get()) ? 0 : LastErrno();
  }

  int remove(std::string_view name) const override {
    return DeleteFileW(of(name).c_str()) ? 0 : LastErrno();
  }

  // A rename with write-through has flushed the folder's entry already.
  void flush() const override {}

  // Waits for the lock and always returns an object; the caller must ask error() whether the lock
  // was won.
  std::unique_ptr<StateLock> lock(std::string_view name) const override {
    return std::make_unique<WinLock>(of(name));
  }

 private:
  std::wstring of(std::string_view name) const { return wide_ + WideOf(name); }

  fs::path path_;
  std::wstring wide_;  // the path, ending in "\"
};

std::optional<fs::path> AbsoluteOf(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  fs::path p(WideOf(*text));
  // Forms such as \temp or C:temp also count as relative on Windows, for they depend on the
  // current drive or directory.
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

}  // namespace

// Folds many Windows errors into the few that callers tell apart, such as EEXIST in MakeFolder and
// sub. Anything not listed becomes EIO.
int ErrnoOf(unsigned long win_error) {
  switch (win_error) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return EINVAL;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    default:
      return EIO;
  }
}

fs::path WinStateDirectory(const Environment& env) {
  const std::optional<fs::path> local = AbsoluteOf(env("LOCALAPPDATA"));
  return local ? *local / L"aeroscribble" : fs::path();
}

fs::path WinFallbackDirectory(const Environment& env) {
  std::optional<fs::path> temp = AbsoluteOf(env("TEMP"));
  if (!temp) temp = AbsoluteOf(env("TMP"));
  if (!temp) {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    // GetTempPathW returns 0 on failure and the size it needs when the buffer is too small, so
    // neither value may be used as a length.
    if (n == 0 || n > MAX_PATH) return {};
    temp = fs::path(std::wstring(buffer, n));
  }
  wchar_t user[256] = {};
  DWORD size = 256;
  // The account name comes from the system first; the USERNAME variable, and then the word "user",
  // serve only when that gives nothing.
  std::string name = GetUserNameW(user, &size) ? Utf8Of(user) : std::string();
  if (name.empty()) name = env("USERNAME").value_or("user");
  return *temp / WideOf("aeroscribble-" + store::PlainName(name, 64));
}

int WinStateSystem::open_top(const fs::path& path, bool make, std::unique_ptr<StateFolder>& out) {
  if (path.empty() || !path.is_absolute()) return ENOENT;
  if (make) {
    fs::path at;
    // For C:\a\b, at becomes C:, C:\, C:\a and C:\a\b; only the last two have a relative part, so
    // making starts below the root. Results are ignored because most folders will exist already,
    // and a real failure shows when Take looks at the full path.
    for (const fs::path& part : path) {
      at /= part;
      if (at.has_relative_path()) MakeFolder(at.wstring());
    }
  }
  return WinFolder::Take(path, out);
}

int64_t WinStateSystem::now_ns() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  // The same conversion as for file times, so the two can be compared directly.
  return NsOf(now);
}

std::tm WinStateSystem::local_time(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  std::tm out{};
  // This form of localtime_s takes the result first and fills the caller's own structure.
  localtime_s(&out, &t);
  return out;
}

long WinStateSystem::process_id() { return static_cast<long>(GetCurrentProcessId()); }

bool WinStateSystem::process_gone(long pid) {
  HANDLE h =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // Windows reports an invalid parameter when no process has this number. Any other failure, such
  // as access denied, does not prove it gone, so the answer is false.
  if (h == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  // A process that ended may be held open by another's handle: it is gone all the same.
  const bool gone = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
  CloseHandle(h);
  return gone;
}

const std::string& WinStateSystem::boot_id() {
  static const std::string id = "w";
  return id;
}

const std::string& WinStateSystem::host_name() {
  // Asked once, at the first call, so the name stays the same for the whole run.
  static const std::string name = [] {
    wchar_t buffer[256] = {};
    DWORD size = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, buffer, &size)) buffer[0] = L'\0';
    return store::PlainHostName(Utf8Of(buffer));
  }();
  return name;
}

}  // namespace aero::host
