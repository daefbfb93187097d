// The host file system on Windows: DOS names as Windows paths.
//
// "\" and "/" both separate directories. A drive prefix "X:" (any letter, either case) names
// the folder in the setting AEROSCRIBBLE_DRIVE_X, or the real drive X: when that is unset or
// empty; a name without a drive, with or without a leading separator, starts at the current
// directory. Windows matches every component without regard to case; a new file, and the new
// name of a renamed one, is stored in upper case. "." and ".." are resolved by name, never
// above the drive's root.
//
// Every file is opened sharing reading, writing and deletion, and closed when its handle is:
// another program (DOSBox) may write, rename or delete its own files, and this program's,
// while they are open here.
//
// Error codes chosen where DOS left room: an empty component, a last component that is not
// 8.3, or ".." above the root gives 3, as does a missing folder; a missing file 2; a
// read-only file (FILE_ATTRIBUTE_READONLY), a folder, a device, an existing rename target or
// any other refusal 5; no handle left 4; an unknown handle 6; an access mode of 3 gives 12;
// names on two different drives 17; a search that matches nothing 18; an I/O error 31; a lock
// held by another program, or a file another program opened without sharing, 32; a file
// changed since it was loaded 34; a full disk 39; an existing file for create_new 80.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "seams/environment.h"
#include "seams/file_system.h"

namespace aero::host {

class WinFileSystem final : public FileSystem {
 public:
  // cwd is where names without a drive start; an empty env reads the process environment.
  explicit WinFileSystem(std::filesystem::path cwd = ".", Environment env = {});
  ~WinFileSystem() override;
  WinFileSystem(const WinFileSystem&) = delete;
  WinFileSystem& operator=(const WinFileSystem&) = delete;

  // Never truncates; a read-only file cannot be opened for writing (5).
  int open(std::string_view name, int access, int& handle) override;
  // attr bit 1 creates the file read-only (the handle still writes).
  int create(std::string_view name, int attr, int& handle) override;
  int create_new(std::string_view name, int attr, int& handle) override;
  // A disk that fills up ends a write early with code 0 and done < count.
  int read(int handle, uint8_t* buf, int count, int& done) override;
  int write(int handle, const uint8_t* buf, int count, int& done) override;
  void close(int handle) override;
  // The volume's serial number, the file index, the size and the last-write time.
  int stamp(int handle, FileStamp& out) override;
  // LockFileEx on a duplicate of the handle, over one byte far past any file's end: Windows
  // locks are binding, and a lock over the text would stop the save's own reads.
  int lock(int handle, int& lock) override;
  void unlock(int lock) override;
  int remove(std::string_view name) override;
  int rename(std::string_view from, std::string_view to) override;
  // The new bytes and the old file's bytes from image.size() on go to a new file beside the
  // old one under a name no listing shows (it starts with a dot); it is flushed and put in
  // the old one's place by ReplaceFileW, which keeps the old file's attributes and security,
  // or where that cannot, by MoveFileExW with write-through. The stamp is looked at before
  // the first byte is written and again just before the replace.
  int save(std::string_view name, std::span<const uint8_t> image, const FileStamp& loaded) override;
  // Writes image, whole or not at all, as a new file NAME-N (the first N free) in the folder
  // aeroscribble\recovered of %LOCALAPPDATA%; where is its path. This build keeps no history, so
  // that folder is the only place a text that could not be saved goes.
  int keep_copy(std::string_view name, std::span<const uint8_t> image, std::string& where) override;
  // Only valid 8.3 names are listed, in upper case, in directory order. Directories carry
  // attribute 16, hidden entries 2 and system ones 4, each listed only when the mask has its
  // bit, as DOS lists them; read-only files carry 1 and files to be archived 32.
  int find(std::string_view pattern, uint8_t mask, std::vector<DirEntry>& out) override;

  // While an editor is open on name: a crash keeps image as a recovery copy in keep_copy's
  // folder unless it still equals original (win_crash.h).
  void hold_text(std::string_view name, std::span<const uint8_t> image,
                 std::span<const uint8_t> original) override;
  void release_text() override;

  // The Windows path that name answers to; nullopt, with the DOS code in error, when its last
  // part is no DOS name or a folder of it is unusable.
  std::optional<std::filesystem::path> host_path(std::string_view name, int& error) const;
  // Puts bytes as a NEW file under name in upper case, whole or not at all: written under a
  // name no listing shows, flushed, then renamed to its own without replacing (80 when the
  // file exists by then; an existing file goes through the editor's load and save instead).
  int restore(std::string_view name, std::span<const uint8_t> bytes);
  // What the program says at its end of what the file system did behind the screens; this
  // build keeps no history, so there is nothing yet. Each line once.
  const std::vector<std::string>& notes() const { return notes_; }

  static constexpr int kMaxHandles = 64;

 private:
  struct Resolved {
    int error = 0;      // DOS code when the name cannot be used
    std::wstring root;  // the drive's root, which tells drives apart
    std::wstring dir;   // the folder that holds the last component, ending in "\"
    std::string last;   // the last component as given
    std::wstring path() const;
    std::wstring upper_path() const;  // the last component in upper case
  };
  Resolved resolve(std::string_view name, bool pattern) const;
  std::wstring drive_root(char letter) const;
  int open_new(std::string_view name, int attr, DWORD disposition, int& handle);
  int take_handle(HANDLE h);
  HANDLE handle_of(int handle) const;

  std::wstring cwd_;
  Environment env_;
  std::vector<HANDLE> handles_;  // handles_[handle - 1], INVALID_HANDLE_VALUE when free
  std::vector<HANDLE> locks_;    // locks_[lock - 1], INVALID_HANDLE_VALUE when free
  std::vector<std::string> notes_;
};

}  // namespace aero::host
