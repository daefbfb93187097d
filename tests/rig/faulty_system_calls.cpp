/*
 * Puts a programmable fault between the host file system and the real system calls. One kind of
 * call is armed at a time, and arming another replaces it. The overrides that can fail ask
 * fails(), directly or through allowed(), and end in refuse(), which counts the failure and sets
 * errno.
 */
#include "rig/faulty_system_calls.h"

#include <algorithm>
#include <cerrno>

namespace aero::rig {

int FaultySystemCalls::refuse() {
  ++failures_;
  errno = err_;
  return -1;
}

int64_t FaultySystemCalls::allowed(Call call, size_t count) {
  if (!fails(call)) return static_cast<int64_t>(count);
  // Armed with 100 bytes, reads of 64 get 64, then 36, and the next one fails; armed with 0, the
  // first fails at once.
  if (left_ <= 0) return -1;
  return std::min<int64_t>(left_, static_cast<int64_t>(count));
}

int FaultySystemCalls::open(const char* path, int flags, mode_t mode) {
  if (fails(Call::Open)) return refuse();
  return host::SystemCalls::open(path, flags, mode);
}

ssize_t FaultySystemCalls::read(int fd, void* buf, size_t count) {
  const int64_t n = allowed(Call::Read, count);
  if (n < 0) return refuse();
  ssize_t got = host::SystemCalls::read(fd, buf, static_cast<size_t>(n));
  // End of file (0) and a real error (-1) moved nothing, so they leave the byte allowance alone.
  if (got > 0 && fails(Call::Read)) left_ -= got;
  return got;
}

ssize_t FaultySystemCalls::write(int fd, const void* buf, size_t count) {
  const int64_t n = allowed(Call::Write, count);
  if (n < 0) return refuse();
  ssize_t put = host::SystemCalls::write(fd, buf, static_cast<size_t>(n));
  if (put > 0 && fails(Call::Write)) left_ -= put;
  return put;
}

int FaultySystemCalls::fsync(int fd) {
  if (fails(Call::Fsync)) return refuse();
  return host::SystemCalls::fsync(fd);
}

int FaultySystemCalls::rename(const char* from, const char* to) {
  if (fails(Call::Rename)) return refuse();
  return host::SystemCalls::rename(from, to);
}

int FaultySystemCalls::openat(int dir_fd, const char* name, int flags, mode_t mode) {
  if (fails(Call::Open)) return refuse();
  return host::SystemCalls::openat(dir_fd, name, flags, mode);
}

// The shift is added at each reading, so the clock still runs; a negative shift sets it back.
int64_t FaultySystemCalls::now_ns() { return host::SystemCalls::now_ns() + clock_shift_ns_; }

const char* CallName(FaultySystemCalls::Call call) {
  switch (call) {
    case FaultySystemCalls::Call::Open:
      return "open";
    case FaultySystemCalls::Call::Read:
      return "read";
    case FaultySystemCalls::Call::Write:
      return "write";
    case FaultySystemCalls::Call::Fsync:
      return "fsync";
    case FaultySystemCalls::Call::Rename:
      return "rename";
  }
  return "?";
}

}  // namespace aero::rig
