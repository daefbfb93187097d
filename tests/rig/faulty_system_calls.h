// The system calls under the host file system, for tests: each goes through to the real one
// until armed, and then fails with the errno given, as a host can make it fail (a vanished
// file, a refusal, an I/O error, a full disk, no descriptor left). Reads and writes can first
// move some bytes, so a failure can come half way through a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/system_calls.h"

namespace aero::rig {

class FaultySystemCalls final : public host::SystemCalls {
 public:
  enum class Call { Open, Read, Write, Fsync, Rename };

  // From now on every call of that kind fails with err; reads and writes first move
  // after_bytes more bytes in all.
  void arm(Call call, int err, int64_t after_bytes = 0) {
    armed_ = call;
    err_ = err;
    left_ = after_bytes;
  }
  void disarm() { err_ = 0; }
  // The failures made so far.
  int failures() const { return failures_; }

  int open(const char* path, int flags, mode_t mode) override;
  ssize_t read(int fd, void* buf, size_t count) override;
  ssize_t write(int fd, const void* buf, size_t count) override;
  int fsync(int fd) override;
  int rename(const char* from, const char* to) override;
  // Fails as an open does.
  int openat(int dir_fd, const char* name, int flags, mode_t mode) override;
  // The real clock moved by shift_clock.
  int64_t now_ns() override;
  void shift_clock(int64_t ns) { clock_shift_ns_ = ns; }

 private:
  bool fails(Call call) const { return err_ != 0 && armed_ == call; }
  // A transfer of count bytes under the fault: how much may still move, or -1 to fail now.
  int64_t allowed(Call call, size_t count);
  int refuse();

  Call armed_ = Call::Open;
  int err_ = 0;
  int64_t left_ = 0;
  int failures_ = 0;
  int64_t clock_shift_ns_ = 0;
};

const char* CallName(FaultySystemCalls::Call call);

}  // namespace aero::rig
