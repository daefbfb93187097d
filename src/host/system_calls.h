// The system calls through which loads, saves and the history move their bytes, so that tests
// can make each of them fail as a host can, and set the history's clock (the real ones by
// default). Each returns as the POSIX call does, with errno set on failure.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace aero::host {

class SystemCalls {
 public:
  virtual ~SystemCalls() = default;
  virtual int open(const char* path, int flags, mode_t mode);
  // As open, for a name in the directory dir_fd.
  virtual int openat(int dir_fd, const char* name, int flags, mode_t mode);
  virtual ssize_t read(int fd, void* buf, size_t count);
  virtual ssize_t write(int fd, const void* buf, size_t count);
  virtual int fsync(int fd);
  virtual int rename(const char* from, const char* to);
  // The wall clock, nanoseconds since 1970 (UTC).
  virtual int64_t now_ns();
};

// The real calls.
SystemCalls& RealSystemCalls();

}  // namespace aero::host
