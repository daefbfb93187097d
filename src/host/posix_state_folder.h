// The state folders on POSIX: each folder held open by a descriptor and every file reached
// from it (the *at calls, O_NOFOLLOW), a folder private when it belongs to the effective user
// and its mode gives others nothing (0700 when made here), flock for the locks, fsync for the
// flushes waited for and sync_file_range for those only begun.
#pragma once

#include <string>

#include "host/system_calls.h"
#include "seams/state_folder.h"

namespace aero::host {

class PosixStateSystem final : public StateSystem {
 public:
  // calls, when given, carry the writes, flushes and the clock (so that tests can make them
  // fail, or set the clock), and must outlive this.
  explicit PosixStateSystem(SystemCalls* calls = nullptr);
  int open_top(const std::filesystem::path& path, bool make,
               std::unique_ptr<StateFolder>& out) override;
  int64_t now_ns() override;
  std::tm local_time(int64_t seconds) override;
  long process_id() override;
  bool process_gone(long pid) override;
  // The first part of the kernel's boot id.
  const std::string& boot_id() override;
  const std::string& host_name() override;

 private:
  SystemCalls* calls_;
};

// This host's name as it goes into file names (store::PlainHostName of gethostname).
const std::string& HostName();

}  // namespace aero::host
