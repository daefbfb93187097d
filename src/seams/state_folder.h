// The state folder seam: the few file primitives the program's own state (the history) needs in
// folders that belong to the user alone, so that its rules are written once above the seams
// and each system's adapter holds only how it opens, writes, flushes and locks.
//
// Every folder is checked when it is opened: it must belong to the user running the program,
// be closed to everybody else, and be no link (on Windows no reparse point); a folder made here
// is made so. Names are single parts, never paths; no link is followed to a file.
//
// Errors are errno values (ENOENT, EEXIST, EACCES, ENOSPC, EIO, ...), as each system's adapter
// gives them, or kNotPrivate; 0 is success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace aero {

// Not an errno: a folder belongs to another user, is open to others, or is a link.
inline constexpr int kNotPrivate = -1000;

// How a whole file is flushed before it takes its name: waited for, or only begun, for a file
// written over and over whose write must not cost the program a wait of its own (a kill cannot
// take it from the system; a power cut may take its last few seconds).
enum class StateFlush { kWait, kBegin };

// What a folder says of one of its regular files.
struct StateFileInfo {
  int64_t size = 0;
  int64_t modified_ns = 0;  // the last write, nanoseconds since 1970 (UTC)
};

// A file of a folder held open under an exclusive lock, which goes when this does.
class StateLock {
 public:
  virtual ~StateLock() = default;
  // 0, or why the file could not be made or locked (then nothing is held).
  virtual int error() const = 0;
  // The whole of the locked file; and the file written over with text from its start.
  virtual int read(std::string& out) = 0;
  virtual int overwrite(std::string_view text) = 0;
};

class StateFolder {
 public:
  virtual ~StateFolder() = default;
  // Where the folder is, as the host names it.
  virtual const std::filesystem::path& path() const = 0;
  // The folder name in this one, made when missing and make, checked as the top one is.
  virtual int sub(std::string_view name, bool make, std::unique_ptr<StateFolder>& out) const = 0;
  // The names in the folder ("." and ".." left out), sorted.
  virtual std::vector<std::string> names() const = 0;
  // The size and last write of a regular file (EINVAL for anything else).
  virtual int info(std::string_view name, StateFileInfo& out) const = 0;
  // The whole of a regular file.
  virtual int read(std::string_view name, std::string& out) const = 0;
  // At most count bytes of a regular file from offset from (fewer at its end); size its size.
  virtual int read_part(std::string_view name, int64_t from, size_t count, std::string& out,
                        int64_t& size) const = 0;
  // Writes bytes under a temporary name that starts with ".tmp@", flushes them as flush says
  // and gives them the name: over a file of that name when replace, else never (EEXIST).
  // Nothing half written is left under the name.
  virtual int write_whole(std::string_view name, std::span<const uint8_t> bytes, bool replace,
                          StateFlush flush = StateFlush::kWait) const = 0;
  // Appends bytes to the file (made when missing) and waits for their flush.
  virtual int append(std::string_view name, std::span<const uint8_t> bytes) const = 0;
  virtual int remove(std::string_view name) const = 0;
  // Flushes the folder's own list of names.
  virtual void flush() const = 0;
  // Takes the exclusive lock of the file name (made when missing), waiting for other holders.
  virtual std::unique_ptr<StateLock> lock(std::string_view name) const = 0;
};

// The system under the state folders: where they open, its clock, and what tells this
// process's files from those of other runs.
class StateSystem {
 public:
  virtual ~StateSystem() = default;
  // The folder at an absolute host path, made when missing (with the folders above it) and
  // make; ENOENT for an empty or relative path.
  virtual int open_top(const std::filesystem::path& path, bool make,
                       std::unique_ptr<StateFolder>& out) = 0;
  // The wall clock, nanoseconds since 1970 (UTC).
  virtual int64_t now_ns() = 0;
  // The local time of a count of seconds since 1970.
  virtual std::tm local_time(int64_t seconds) = 0;
  // This process's number, and whether the process of a number is gone (on this host, this
  // boot).
  virtual long process_id() = 0;
  virtual bool process_gone(long pid) = 0;
  // What tells this boot of the host from the others, and the host's name: letters, digits,
  // ".", "_" and "-" only.
  virtual const std::string& boot_id() = 0;
  virtual const std::string& host_name() = 0;
};

}  // namespace aero
