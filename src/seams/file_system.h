// The file system seam. Names are DOS paths ("C:\FLY\MEMO1.MEM", "AHELP.HLP"); every
// result is a DOS error code, 0 for success (2 not found, 3 path not found, 4 no handle
// left, 5 access denied, 31 general failure, 32 in use by another program, 34 changed by
// another program, 29 a write failed and the old bytes could not be put back (the file may be
// mixed), 39 disk full, 80 the file exists).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace aero {

struct DirEntry {
  std::string name;  // upper case 8.3 name, no path
  uint8_t attr =
      0;  // DOS attribute bits: 1 read-only, 2 hidden, 4 system, 16 directory, 32 archive
};

// What a file was when it was read: which file it is, its size and when it last changed.
// A save compares it with the file on disk, so that no save replaces another program's edit.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t mtime_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // access: 0 read, 1 write, 2 read and write. handle is nonzero on success.
  virtual int open(std::string_view name, int access, int& handle) = 0;
  // Creates the file, or empties an existing one, and opens it for reading and writing.
  virtual int create(std::string_view name, int attr, int& handle) = 0;
  // Creates the file only when nothing of that name exists (80 when something does), and
  // opens it for reading and writing.
  virtual int create_new(std::string_view name, int attr, int& handle) = 0;
  // Transfers up to count bytes at the handle's position; done is what moved. A read that
  // fails is a failure even when some bytes arrived first.
  virtual int read(int handle, uint8_t* buf, int count, int& done) = 0;
  virtual int write(int handle, const uint8_t* buf, int count, int& done) = 0;
  virtual void close(int handle) = 0;
  // The stamp of an open file.
  virtual int stamp(int handle, FileStamp& out) = 0;
  // Takes an advisory lock on the open file, held until unlock(lock) even after the handle
  // is closed. 0 with lock nonzero when it is held; 32 when another program holds it.
  virtual int lock(int handle, int& lock) = 0;
  virtual void unlock(int lock) = 0;
  virtual int remove(std::string_view name) = 0;
  // Never replaces an existing file (5 when the target exists).
  virtual int rename(std::string_view from, std::string_view to) = 0;
  // Saves image as the first bytes of the existing file name, which keeps its bytes from
  // image.size() on, all or nothing: on any failure the file is as it was. 2 when the file
  // is gone, 3 when its name cannot be used, 34 when it differs from loaded.
  virtual int save(std::string_view name, std::span<const uint8_t> image,
                   const FileStamp& loaded) = 0;
  // Keeps image, a text of name that could not be saved, for good: as the file's unsaved
  // record in the history, or where that cannot take it as a recovery copy outside the DOS
  // names; where is the host path it went to.
  virtual int keep_copy(std::string_view name, std::span<const uint8_t> image,
                        std::string& where) = 0;
  // The text an editor holds for name while it differs from the file: written over the last
  // record of it, so that a sudden end leaves it restorable. 0 or a DOS code.
  virtual int keep_unsaved(std::string_view /*name*/, std::span<const uint8_t> /*image*/) {
    return 0;
  }
  // The text of name was saved, or given up by the user: its record goes.
  virtual void drop_unsaved(std::string_view /*name*/) {}
  // While an editor is open on name: image (which must stay valid until release_text) is kept
  // by a crash as the unsaved record, unless it still equals original (the same size, or
  // empty).
  virtual void hold_text(std::string_view /*name*/, std::span<const uint8_t> /*image*/,
                         std::span<const uint8_t> /*original*/) {}
  virtual void release_text() {}
  // Every entry of the pattern's directory whose name matches the pattern's last part
  // ("*" and "?" in the 8.3 sense) and whose attribute the mask allows, in directory
  // order. 0 when something was found, 18 when nothing matched, 3 for a missing directory.
  virtual int find(std::string_view pattern, uint8_t mask, std::vector<DirEntry>& out) = 0;
};

}  // namespace aero
