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

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_names.h"
#include "host/posix_state_folder.h"
#include "host/system_calls.h"
#include "pc/names.h"
#include "seams/file_system.h"
#include "store/history.h"

namespace aero::host {

// The history's words, which this file system's calls take and give.
using store::EntryKind;
using store::History;
using store::HistoryEntry;

class PosixFileSystem final : public FileSystem {
 public:
  // cwd is the root of every drive without a setting; an empty env reads the process
  // environment; calls (for the data) and state_calls (for the history), when given, must
  // outlive the file system.
  explicit PosixFileSystem(std::filesystem::path cwd = ".", Environment env = {},
                           SystemCalls* calls = nullptr, SystemCalls* state_calls = nullptr);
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
  // directory under a name no listing shows (it starts with a dot and carries this host's
  // name and process number), with the old file's mode and owner; it is flushed, renamed over
  // the old one, and the directory is flushed. A file with several hard links, one whose
  // owner cannot be given to a new file, or one in a directory that takes no new names is
  // written in place and flushed instead (its old bytes are put back when that write fails;
  // when even that fails, 29). A symlink is followed only to a target inside the directory
  // that holds it, the current directory or a mapped drive (else 5). A save that changes the
  // file keeps the whole old file in the history first, and prunes it after.
  int save(std::string_view name, std::span<const uint8_t> image, const FileStamp& loaded) override;
  // As an unsaved entry of the file in the history (store/history.h), the open record of it
  // dropped; where is the path of its bytes. Every text that could not be kept is remembered
  // in copies_lost() ("NAME: PLACE: reason; PLACE: reason", for each place tried).
  int keep_copy(std::string_view name, std::span<const uint8_t> image, std::string& where) override;
  const std::vector<std::string>& copies_lost() const { return copies_lost_; }
  // What the program says at its end of what the history did behind the screens: texts kept
  // with the command that brings them back, and a state directory that could not be used.
  // Each line once.
  const std::vector<std::string>& notes() const { return notes_; }
  int keep_unsaved(std::string_view name, std::span<const uint8_t> image) override;
  void drop_unsaved(std::string_view name) override;
  // Registers the text for the crash handler of recovery.h, with the path of its record.
  void hold_text(std::string_view name, std::span<const uint8_t> image,
                 std::span<const uint8_t> original) override;
  void release_text() override;
  // Puts bytes back as the whole file name, as a save replaces a file (the bytes replaced go
  // to the history first, kNotKept when they cannot), or as a new file under its name in upper
  // case when it is gone, whole or not at all. 32 while an editor holds the file's lock, 33
  // while another restore holds it: a restore holds the lock of restore_mark(name) for as long
  // as it holds the file's.
  int restore(std::string_view name, std::span<const uint8_t> bytes);
  // The file of the state directory whose lock marks a restore of name in progress:
  // restoring/<a hash of the file's real path>, its folders made (0700). Empty when there is
  // no state directory, or name cannot be used.
  std::filesystem::path restore_mark(std::string_view name) const;
  // The history this file system keeps, as the settings of its environment name it now.
  History history() const;
  // The data directory's real path and the file's name there that the history keeps name
  // under (a symlink's target's); nullopt when the name cannot be used.
  std::optional<std::pair<std::filesystem::path, std::string>> history_place(
      std::string_view name) const;
  // The host path that name answers to: the entry that matches its last part in any case, or
  // where a new file of that name would go (its last part in upper case). nullopt, with the
  // DOS code in error, when a folder of the name is missing or its last part is no DOS name.
  std::optional<std::filesystem::path> host_path(std::string_view name, int& error) const;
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
  // resolve without the look at the drive's root.
  Resolved walk(std::string_view name, bool pattern) const;
  bool inside_roots(const std::filesystem::path& target, const std::filesystem::path& dir) const;
  int open_new(std::string_view name, int attr, bool exclusive, int& handle);
  int read_all(int fd, const std::filesystem::path& dir, std::vector<uint8_t>& out);
  // The steps of a save of the open file fd (store/save_order.h), as this system takes them.
  class SaveStepsOf;
  // Keeps bytes as an entry of the file; 0, or the DOS code of why not (kNotKept when the
  // history could take them nowhere).
  int keep(const std::filesystem::path& dir, const std::string& file, EntryKind kind,
           std::span<const uint8_t> bytes, History::Kept* kept = nullptr);
  void note(const std::string& line);
  // old, when not empty, is what the file holds now.
  int save_in_place(int fd, const std::filesystem::path& path, std::span<const uint8_t> bytes,
                    std::span<const uint8_t> old);
  int take_handle(int fd);
  int fd_of(int handle) const;

  std::filesystem::path cwd_;
  Environment env_;
  // The folders' names that lookups without regard to case have read, kept while each
  // folder stays as it was.
  mutable FolderNames folders_;
  SystemCalls* calls_;
  SystemCalls* state_calls_;
  // The history's folders, through state_calls_.
  mutable PosixStateSystem state_system_;
  std::vector<int> fds_;    // fds_[handle - 1], -1 when free
  std::vector<int> locks_;  // locks_[lock - 1], -1 when free
  std::vector<std::string> copies_lost_;
  std::vector<std::string> notes_;
};

}  // namespace aero::host
