/*
 * Wraps another file system so that a test can refuse, shorten and record what the program asks of
 * it. An operation builds a Call, announces it, checks its switch in fail if it has one, forwards
 * to inner_ and logs the result. The hook runs before the switch is read, so it can set a failure
 * for the very call it is shown. names_ ties a handle to its name from a successful open or create
 * until close, which lets handle-based calls be logged by file name.
 */
#include "rig/faulty_file_system.h"

#include <algorithm>
#include <iterator>

namespace aero::rig {

int FaultyFileSystem::open(std::string_view name, int access, int& handle) {
  Call call{Op::Open, std::string(name), access};
  announce(call);
  handle = 0;
  // Access 1 and 2 both count as writing, so an open for read and write ignores open_for_reading.
  const int refused = access == 0 ? fail.open_for_reading : fail.open_for_writing;
  if (refused != 0) return log(call, refused);
  const int result = inner_.open(name, access, handle);
  if (result == 0) names_[handle] = call.name;
  return log(call, result);
}

int FaultyFileSystem::create(std::string_view name, int attr, int& handle) {
  Call call{Op::Create, std::string(name), 2};
  announce(call);
  handle = 0;
  if (fail.create != 0) return log(call, fail.create);
  const int result = inner_.create(name, attr, handle);
  if (result == 0) names_[handle] = call.name;
  return log(call, result);
}

int FaultyFileSystem::create_new(std::string_view name, int attr, int& handle) {
  Call call{Op::Create, std::string(name), 2};
  announce(call);
  handle = 0;
  if (fail.create != 0) return log(call, fail.create);
  const int result = inner_.create_new(name, attr, handle);
  if (result == 0) names_[handle] = call.name;
  return log(call, result);
}

int FaultyFileSystem::lock(int handle, int& lock) {
  Call call{Op::Lock, names_[handle]};
  announce(call);
  lock = 0;
  if (fail.lock != 0) return log(call, fail.lock);
  return log(call, inner_.lock(handle, lock));
}

int FaultyFileSystem::save(std::string_view name, std::span<const uint8_t> image,
                           const FileStamp& loaded) {
  Call call{Op::Save, std::string(name), 2, static_cast<int>(image.size())};
  announce(call);
  if (fail.save != 0) return log(call, fail.save);
  return log(call, inner_.save(name, image, loaded));
}

int FaultyFileSystem::keep_copy(std::string_view name, std::span<const uint8_t> image,
                                std::string& where) {
  Call call{Op::KeepCopy, std::string(name), 0, static_cast<int>(image.size())};
  announce(call);
  where.clear();
  if (fail.keep_copy != 0) return log(call, fail.keep_copy);
  return log(call, inner_.keep_copy(name, image, where));
}

int FaultyFileSystem::read(int handle, uint8_t* buf, int count, int& done) {
  Call call{Op::Read, names_[handle], 0, count};
  announce(call);
  done = 0;
  if (fail.read != 0) return log(call, fail.read);
  const int result = inner_.read(handle, buf, count, done);
  call.done = done;
  return log(call, result);
}

int FaultyFileSystem::write(int handle, const uint8_t* buf, int count, int& done) {
  Call call{Op::Write, names_[handle], 0, count};
  announce(call);
  done = 0;
  if (fail.write != 0) return log(call, fail.write);
  int allowed = count;
  // With space_left at 100, a first write of 80 moves 80 and leaves 20; a second write of 80 is
  // cut to 20 and still returns 0. A third finds no space: inner_ is not called, and the caller
  // sees success with done at 0.
  if (fail.space_left >= 0) allowed = static_cast<int>(std::min<int64_t>(count, fail.space_left));
  int result = 0;
  if (allowed > 0) result = inner_.write(handle, buf, allowed, done);
  // Charged by what was really moved, not by what was allowed. The test keeps -1, meaning no
  // limit, from being counted down.
  if (fail.space_left >= 0) fail.space_left -= done;
  call.done = done;
  return log(call, result);
}

void FaultyFileSystem::close(int handle) {
  // The Call takes its own copy of the name, so the log keeps it after the entry is erased below.
  Call call{Op::Close, names_[handle]};
  announce(call);
  names_.erase(handle);
  inner_.close(handle);
  log(call, 0);
}

int FaultyFileSystem::remove(std::string_view name) {
  Call call{Op::Remove, std::string(name)};
  announce(call);
  if (fail.remove != 0) return log(call, fail.remove);
  return log(call, inner_.remove(name));
}

int FaultyFileSystem::rename(std::string_view from, std::string_view to) {
  Call call{Op::Rename, std::string(from) + " -> " + std::string(to)};
  announce(call);
  if (fail.rename != 0) return log(call, fail.rename);
  return log(call, inner_.rename(from, to));
}

int FaultyFileSystem::find(std::string_view pattern, uint8_t mask, std::vector<DirEntry>& out) {
  Call call{Op::Find, std::string(pattern)};
  announce(call);
  if (fail.find != 0) {
    // A refused search must not leave entries of an earlier one in the caller's list.
    out.clear();
    return log(call, fail.find);
  }
  return log(call, inner_.find(pattern, mask, out));
}

std::vector<FaultyFileSystem::Call> FaultyFileSystem::calls_of(Op op) const {
  std::vector<Call> out;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(out),
               [op](const Call& c) { return c.op == op; });
  return out;
}

}  // namespace aero::rig
