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
// or non-8.3 component, or ".." above the root gives 3; a missing file 2; a read-only
// file (no write bits), a directory, an existing rename target or any other refusal 5;
// no handle left 4; an unknown handle 6; an access mode of 3 gives 12; names on two
// different drives 17; a search that matches nothing 18.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/host/file_system.h"

namespace aero::host {

// True for a DOS 8.3 name: 1-8 characters, optionally a dot and 1-3 more, every character
// a printable ASCII byte (33-126) other than "*+,./:;<=>?[\]| and the quote mark.
// Lower-case letters count (they are matched case-insensitively).
bool IsDosName(std::string_view name);

// True for a search pattern: as IsDosName, but "*" and "?" are allowed as well.
bool IsDosPattern(std::string_view pattern);

// DOS wildcard matching of a valid name against a valid pattern, case-insensitively. Each
// part (base, extension) is compared in its padded 8 and 3 character form: "?" matches
// any character or the padding, "*" matches the rest of its part, so "*.MEM" matches
// every name with the extension MEM and "*" only names without an extension.
bool MatchesDosPattern(std::string_view name, std::string_view pattern);

class PosixFileSystem final : public FileSystem {
 public:
  using Getenv = std::function<std::optional<std::string>(const std::string&)>;

  // cwd is the root of every drive without a setting; an empty getenv_fn reads the
  // process environment.
  explicit PosixFileSystem(std::filesystem::path cwd = ".", Getenv getenv_fn = {});
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  // Never truncates; a read-only file cannot be opened for writing (5).
  int open(std::string_view name, int access, int& handle) override;
  // attr bit 1 creates the file without write permission; the umask applies.
  int create(std::string_view name, int attr, int& handle) override;
  // A disk that fills up ends a write early with code 0 and done < count.
  int read(int handle, uint8_t* buf, int count, int& done) override;
  int write(int handle, const uint8_t* buf, int count, int& done) override;
  void close(int handle) override;
  int remove(std::string_view name) override;
  int rename(std::string_view from, std::string_view to) override;
  // Lists at most kMaxFound entries; names that are not valid 8.3 names are never listed.
  // Directories carry attribute 16 (only with 16 in the mask), read-only files 1.
  int find(std::string_view pattern, uint8_t mask, std::vector<DirEntry>& out) override;

  static constexpr int kMaxHandles = 64;
  static constexpr size_t kMaxFound = 65535;

 private:
  struct Resolved;
  Resolved resolve(std::string_view name, bool pattern) const;
  std::filesystem::path drive_root(char letter) const;
  int take_handle(int fd);
  int fd_of(int handle) const;

  std::filesystem::path cwd_;
  Getenv getenv_;
  std::vector<int> fds_;  // fds_[handle - 1], -1 when free
};

}  // namespace aero::host
