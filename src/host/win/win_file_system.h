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
//
// The history (store/history.h) is kept as on Linux, in %LOCALAPPDATA%\aeroscribble and the
// fallback %TEMP%\aeroscribble-USER (host/win/win_state_folder.h): what a save, a restore or
// Delete replaces goes there first, and so do the editor's unsaved texts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/win/win_state_folder.h"
#include "seams/environment.h"
#include "seams/file_system.h"
#include "store/history.h"

namespace aero::host {

class WinFileSystem final : public FileSystem {
 public:
  // cwd is where names without a drive start; an empty env reads the process environment;
  // state, when given, gives the history's folders (and its clock) and must outlive this.
  explicit WinFileSystem(std::filesystem::path cwd = ".", Environment env = {},
                         WinStateSystem* state = nullptr);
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
  // The memo goes to the history first (kNotKept, and the memo stays, when it cannot).
  int remove(std::string_view name) override;
  int rename(std::string_view from, std::string_view to) override;
  // The new bytes and the old file's bytes from image.size() on go to a new file beside the
  // old one under a name no listing shows (it starts with a dot); it is flushed and put in
  // the old one's place by ReplaceFileW, which keeps the old file's attributes and security,
  // or where that cannot, by MoveFileExW with write-through. The stamp is looked at before
  // the first byte is written and again just before the replace. A save that changes the file
  // keeps the whole old file in the history first (kNotKept, and nothing changes, when no
  // place keeps it). A file with several hard links is written in place and flushed instead
  // (its old bytes put back when that write fails; when even that fails, 29).
  int save(std::string_view name, std::span<const uint8_t> image, const FileStamp& loaded) override;
  // As an unsaved entry of the file in the history, the open record of it dropped; where is
  // the path of its bytes. Every text that could not be kept is remembered in copies_lost()
  // ("NAME: PLACE: reason; PLACE: reason", for each place tried).
  int keep_copy(std::string_view name, std::span<const uint8_t> image, std::string& where) override;
  const std::vector<std::string>& copies_lost() const { return copies_lost_; }
  // What the program says at its end of what the history did behind the screens: texts kept
  // with the command that brings them back, and a state directory that could not be used.
  // Each line once.
  const std::vector<std::string>& notes() const { return notes_; }
  int keep_unsaved(std::string_view name, std::span<const uint8_t> image) override;
  void drop_unsaved(std::string_view name) override;
  // The text an editor holds, for the crash handler: where its unsaved record goes (its
  // folders made; empty, with why, when neither place can take it), the file, and the bytes.
  struct HeldText {
    std::filesystem::path record;
    std::filesystem::path file;
    std::string name;
    std::span<const uint8_t> image, original;
    int record_error = 0;
  };
  void hold_text(std::string_view name, std::span<const uint8_t> image,
                 std::span<const uint8_t> original) override;
  void release_text() override;
  // The text held now, or nullptr.
  const HeldText* held_text() const { return held_ ? &*held_ : nullptr; }
  // Puts bytes back as the whole file name, as a save replaces a file (the bytes replaced go
  // to the history first, kNotKept when they cannot), or as a new file under its name in upper
  // case when it is gone, whole or not at all (written under a hidden name, renamed without
  // replacing). 32 while an editor holds the file's lock, 33 while another restore holds it: a
  // restore holds the lock of restore_mark(name) for as long as it holds the file's.
  int restore(std::string_view name, std::span<const uint8_t> bytes);
  // The file of the state directory whose lock marks a restore of name in progress:
  // restoring\<a hash of the file's real path>, its folders made. Empty when there is no state
  // directory, or name cannot be used.
  std::filesystem::path restore_mark(std::string_view name) const;
  // The history this file system keeps, as the settings of its environment name it now.
  store::History history() const;
  // The folder's real path (its case as Windows keeps it, links resolved) and the file's name
  // there that the history keeps name under; nullopt when the name cannot be used.
  std::optional<std::pair<std::filesystem::path, std::string>> history_place(
      std::string_view name) const;
  // Only valid 8.3 names are listed, in upper case, in directory order. What saves on this host
  // left behind when they were killed (their process gone) is taken away on the way. Directories
  // carry attribute 16, hidden entries 2 and system ones 4, each listed only when the mask has its
  // bit, as DOS lists them; read-only files carry 1 and files to be archived 32.
  int find(std::string_view pattern, uint8_t mask, std::vector<DirEntry>& out) override;

  // The Windows path that name answers to; nullopt, with the DOS code in error, when its last
  // part is no DOS name or a folder of it is unusable.
  std::optional<std::filesystem::path> host_path(std::string_view name, int& error) const;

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
  int open_new(std::string_view name, int attr, DWORD disposition, int& handle);
  // The steps of a save of the file of a Resolved (store/save_order.h), as Windows takes them.
  class SaveStepsOf;
  // Writes image over the file of r as a save does; keep_tail keeps the old bytes after it.
  int replace(const Resolved& r, std::span<const uint8_t> image, const FileStamp& loaded,
              bool keep_tail);
  // Keeps bytes as an entry of the file; 0, or kNotKept when the history could take them
  // nowhere.
  int keep(const std::filesystem::path& dir, const std::string& file, store::EntryKind kind,
           std::span<const uint8_t> bytes);
  void note(const std::string& line);
  // Writes bytes over the file at path where it is, flushed; old back when that fails.
  int save_in_place(const std::wstring& path, std::span<const uint8_t> bytes,
                    std::span<const uint8_t> old);
  int take_handle(HANDLE h);
  HANDLE handle_of(int handle) const;

  std::wstring cwd_;
  Environment env_;
  WinStateSystem own_state_;
  WinStateSystem* state_;
  std::vector<std::string> copies_lost_;
  std::vector<std::string> notes_;
  std::optional<HeldText> held_;
  std::vector<HANDLE> handles_;  // handles_[handle - 1], INVALID_HANDLE_VALUE when free
  std::vector<HANDLE> locks_;    // locks_[lock - 1], INVALID_HANDLE_VALUE when free
};

}  // namespace aero::host
