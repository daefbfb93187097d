/*
 * Passes the file calls straight to POSIX, so short transfers and EINTR reach the caller without a
 * retry.
 */
#include "host/system_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace aero::host {

int SystemCalls::open(const char* path, int flags, mode_t mode) {
  // Without the leading :: the member would call itself.
  return ::open(path, flags, mode);
}
int SystemCalls::openat(int dir_fd, const char* name, int flags, mode_t mode) {
  return ::openat(dir_fd, name, flags, mode);
}
ssize_t SystemCalls::read(int fd, void* buf, size_t count) { return ::read(fd, buf, count); }
ssize_t SystemCalls::write(int fd, const void* buf, size_t count) {
  return ::write(fd, buf, count);
}
int SystemCalls::fsync(int fd) { return ::fsync(fd); }
int SystemCalls::rename(const char* from, const char* to) { return ::rename(from, to); }
int64_t SystemCalls::now_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Widened before multiplying, since the product would overflow a 32-bit time_t.
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

SystemCalls& RealSystemCalls() {
  // Built at the first call, then shared by all callers.
  static SystemCalls calls;
  return calls;
}

}  // namespace aero::host
