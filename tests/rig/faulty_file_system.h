// A host file system for tests: every call goes through to another file system unless a
// switch makes it fail. Opens, creates, reads, writes, removes, renames, saves, locks and
// searches can be refused with a DOS code, and writes can stop short as on a disk that fills
// up. Every
// call is logged with its result, and a hook runs before each one, so a test can change
// the disk under the program in the middle of an operation.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "seams/file_system.h"

namespace aero::rig {

class FaultyFileSystem final : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

  // Create stands for create and create_new alike.
  enum class Op { Open, Create, Read, Write, Close, Remove, Rename, Find, Save, Lock, KeepCopy };

  // One call as the program made it. name is the file's name (for reads, writes and
  // closes the name its handle was opened with); bytes is what was asked to move.
  struct Call {
    Op op;
    std::string name;
    int access = 0;  // open: 0 read, 1 write, 2 read and write
    int bytes = 0;
    int result = 0;  // the DOS code returned
    int done = 0;    // bytes moved by a read or write
  };

  // The failures, each a DOS code returned instead of passing the call on (0: pass on).
  struct Switches {
    int open_for_reading = 0;
    int open_for_writing = 0;  // access 1 or 2
    int create = 0;            // create and create_new
    int read = 0;
    int write = 0;  // nothing moves
    int remove = 0;
    int rename = 0;
    int find = 0;
    int save = 0;  // the whole-file save: the file is left as it is
    int lock = 0;  // 32: another editor holds the file
    int keep_copy = 0;
    // Bytes the disk still takes, over all writes together; a write beyond them moves what
    // fits and reports success with fewer bytes done, as a full disk does. -1: no limit.
    int64_t space_left = -1;
  };

  int open(std::string_view name, int access, int& handle) override;
  int create(std::string_view name, int attr, int& handle) override;
  int create_new(std::string_view name, int attr, int& handle) override;
  int read(int handle, uint8_t* buf, int count, int& done) override;
  int write(int handle, const uint8_t* buf, int count, int& done) override;
  void close(int handle) override;
  int stamp(int handle, FileStamp& out) override { return inner_.stamp(handle, out); }
  int lock(int handle, int& lock) override;
  void unlock(int lock) override { inner_.unlock(lock); }
  int remove(std::string_view name) override;
  int rename(std::string_view from, std::string_view to) override;
  int save(std::string_view name, std::span<const uint8_t> image, const FileStamp& loaded) override;
  int keep_copy(std::string_view name, std::span<const uint8_t> image, std::string& where) override;
  int find(std::string_view pattern, uint8_t mask, std::vector<DirEntry>& out) override;
  int keep_unsaved(std::string_view name, std::span<const uint8_t> image) override {
    return inner_.keep_unsaved(name, image);
  }
  void drop_unsaved(std::string_view name) override { inner_.drop_unsaved(name); }
  void hold_text(std::string_view name, std::span<const uint8_t> image,
                 std::span<const uint8_t> original) override {
    inner_.hold_text(name, image, original);
  }
  void release_text() override { inner_.release_text(); }

  // The calls of one kind, in order.
  std::vector<Call> calls_of(Op op) const;

  Switches fail;
  // Runs before each call is looked at, with the call as made (result and done still 0).
  std::function<void(const Call&)> before;
  std::vector<Call> calls;

 private:
  void announce(const Call& call) {
    if (before) before(call);
  }
  int log(Call call, int result) {
    call.result = result;
    calls.push_back(std::move(call));
    return result;
  }

  FileSystem& inner_;
  std::map<int, std::string> names_;  // handle -> name it was opened with
};

}  // namespace aero::rig
