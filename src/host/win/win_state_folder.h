// The state folders on Windows: a folder private when the user running the program owns it,
// it is no reparse point (no link or junction is followed), and its DACL lets in nobody but
// that user, SYSTEM and the Administrators; a folder made here gets a DACL for the user alone
// (and SYSTEM), protected from what the folder above would pass on. Files are written under a
// temporary name, flushed (FlushFileBuffers) and renamed with MoveFileExW and write-through;
// LockFileEx is the lock; FILE_APPEND_DATA appends.
//
// The places: the state directory %LOCALAPPDATA%\aeroscribble, and the fallback
// %TEMP%\aeroscribble-USER (TMP when TEMP is unset, else the system's temporary folder).
#pragma once

#include <filesystem>
#include <string>

#include "seams/environment.h"
#include "seams/state_folder.h"

namespace aero::host {

// The state directory as env gives it; empty when LOCALAPPDATA is no absolute path.
std::filesystem::path WinStateDirectory(const Environment& env);
// The fallback: TEMP (or TMP, or the system's temporary folder) \aeroscribble-USER, USER the
// account's name as it goes into file names.
std::filesystem::path WinFallbackDirectory(const Environment& env);

class WinStateSystem : public StateSystem {
 public:
  int open_top(const std::filesystem::path& path, bool make,
               std::unique_ptr<StateFolder>& out) override;
  // The system clock; a test's own system may move it.
  int64_t now_ns() override;
  std::tm local_time(int64_t seconds) override;
  long process_id() override;
  bool process_gone(long pid) override;
  // Windows gives no boot id to read cheaply: one for every boot, so that a record's process
  // alone tells whether its run has ended (a number another process took after a restart
  // keeps the record only until that process ends).
  const std::string& boot_id() override;
  const std::string& host_name() override;
};

// A Windows error as the errno the history's rules read.
int ErrnoOf(unsigned long win_error);

}  // namespace aero::host
