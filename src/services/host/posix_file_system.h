// The host file system: DOS names mapped onto the POSIX file system.
//
// "\" and "/" both separate directories. A drive prefix "X:" (any letter, either case)
// names the directory in the setting AEROSCRIBBLE_DRIVE_X, or the current directory when
// that is unset or empty; a name without a drive, with or without a leading separator,
// starts at the current directory as well. Every component is matched against what
// exists with ASCII case folding; a new file, and the new name of a renamed one, is
// stored in upper case. "." and ".." are resolved by name, never above the drive's root.
//
// Error codes chosen where DOS left room: a directory part that does not exist, an empty
// component, a last component that is not 8.3, or ".." above the root gives 3; a missing
// file 2; a read-only file (no write bits), a directory, an existing rename target or any
// other refusal 5; no handle left 4; an unknown handle 6; an access mode of 3 gives 12;
// names on two different drives 17; a search that matches nothing 18; an I/O error 31; an
// advisory lock held by another program 32; a file changed since it was loaded 34; a full
// disk or a file-size limit 39; an existing file for create_new 80.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/names.h"
#include "services/host/file_system.h"

namespace aero::host {

// The system calls through which loads and saves move their bytes, so that tests can make
// each of them fail as a host can (the real ones by default). Each returns as the POSIX
// call does, with errno set on failure.
class SystemCalls {
 public:
  virtual ~SystemCalls() = default;
  virtual int open(const char* path, int flags, mode_t mode);
  virtual ssize_t read(int fd, void* buf, size_t count);
  virtual ssize_t write(int fd, const void* buf, size_t count);
  virtual int fsync(int fd);
  virtual int rename(const char* from, const char* to);
};

class PosixFileSystem final : public FileSystem {
 public:
  using Getenv = std::function<std::optional<std::string>(const std::string&)>;

  // cwd is the root of every drive without a setting; an empty getenv_fn reads the
  // process environment; calls, when given, must outlive the file system.
  explicit PosixFileSystem(std::filesystem::path cwd = ".", Getenv getenv_fn = {},
                           SystemCalls* calls = nullptr);
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  // Never truncates; a read-only file cannot be opened for writing (5).
  int open(std::string_view name, int access, int& handle) override;
  // attr bit 1 creates the file without write permission; the umask applies.
  int create(std::string_view name, int attr, int& handle) override;
  // An exclusive create (O_EXCL), so that no existing file is ever emptied.
  int create_new(std::string_view name, int attr, int& handle) override;
  // A disk that fills up ends a write early with code 0 and done < count.
  int read(int handle, uint8_t* buf, int count, int& done) override;
  int write(int handle, const uint8_t* buf, int count, int& done) override;
  void close(int handle) override;
  int stamp(int handle, FileStamp& out) override;
  // flock on a duplicate of the handle's descriptor.
  int lock(int handle, int& lock) override;
  void unlock(int lock) override;
  int remove(std::string_view name) override;
  int rename(std::string_view from, std::string_view to) override;
  // The new bytes and the old file's bytes from image.size() on go to a new file in the same
  // directory under a name no listing shows (it starts with a dot), with the old file's mode
  // and owner; it is flushed, renamed over the old one, and the directory is flushed. A file
  // with several hard links, one whose owner cannot be given to a new file, or one in a
  // directory that takes no new names is written in place and flushed instead (its old
  // bytes are put back when that write fails). A symlink is followed only to a target inside
  // the directory that holds it, the current directory or a mapped drive (else 5).
  int save(std::string_view name, std::span<const uint8_t> image, const FileStamp& loaded) override;
  // In the recovery directory of recovery.h, as the settings given to this file system
  // name it, or when that cannot take it in $TMPDIR/aeroscribble-UID (/tmp without TMPDIR).
  // Every copy made is remembered in copies_kept(), every text that could not be kept in
  // copies_lost() ("NAME: reason").
  int keep_copy(std::string_view name, std::span<const uint8_t> image, std::string& where) override;
  // Registers the text with the crash handler's recovery copy.
  void hold_crash_text(std::string_view name, std::span<const uint8_t> image,
                       std::span<const uint8_t> original) override;
  void release_crash_text() override;
  const std::vector<std::string>& copies_kept() const { return copies_kept_; }
  const std::vector<std::string>& copies_lost() const { return copies_lost_; }
  // Lists at most kMaxFound entries, in directory order; past that many, the kMaxFound first
  // in byte order of their names, in no particular order. Names that are not valid 8.3
  // names are never listed.
  // Directories carry attribute 16 (only with 16 in the mask), read-only files 1.
  int find(std::string_view pattern, uint8_t mask, std::vector<DirEntry>& out) override;

  static constexpr int kMaxHandles = 64;
  static constexpr size_t kMaxFound = 65535;

 private:
  struct Resolved;
  Resolved resolve(std::string_view name, bool pattern) const;
  std::filesystem::path drive_root(char letter) const;
  bool inside_roots(const std::filesystem::path& target, const std::filesystem::path& dir) const;
  int open_new(std::string_view name, int attr, bool exclusive, int& handle);
  int save_in_place(int fd, const std::filesystem::path& path, std::span<const uint8_t> image);
  int take_handle(int fd);
  int fd_of(int handle) const;

  std::filesystem::path cwd_;
  Getenv getenv_;
  SystemCalls* calls_;
  std::vector<int> fds_;    // fds_[handle - 1], -1 when free
  std::vector<int> locks_;  // locks_[lock - 1], -1 when free
  std::vector<std::string> copies_kept_;
  std::vector<std::string> copies_lost_;
};

}  // namespace aero::host
