// The history: what saves replace, what Delete removes and what the editor holds unsaved, kept
// behind the screens so that no slip and no sudden end loses a text for good.
//
// It lives in the state directory of recovery.h ($XDG_STATE_HOME/aeroscribble, by default
// ~/.local/state/aeroscribble), never in the data directory, which DOS programs share:
//
//   history/<FOLDER>-<HASH>/PATH              the data directory's real path
//   history/<FOLDER>-<HASH>/<NAME>/<WHEN>.<KIND>
//   history/<FOLDER>-<HASH>/<NAME>/unsaved@<PID>@<BOOT>@<HOST>
//
// One folder for each data directory, told apart by its real path (FOLDER is its last part,
// HASH a hash of the whole path), one folder in it for each file (its name in upper case, as
// DOS names are one whatever their case). WHEN is the UTC time to the nanosecond
// (20261225T101502.123456789Z), KIND "saved" (the bytes a save or a restore replaced),
// "deleted" (a memo Delete removed) or "unsaved" (an editor's text that was never saved). The
// last name is the unsaved text of an editor that is open, or was when its program ended
// without saving: which process, on which boot and which host. Folders are made 0700, files
// 0600; every entry is written whole under a temporary name, flushed and renamed, so an entry
// is all there or not there.
//
// Bounds: of each file's entries, the newest `versions` and all of the last `days` days are
// kept, whichever is more; older ones go when the file is next saved.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/recovery.h"

namespace aero::host {

// The history's settings: AEROSCRIBBLE_HISTORY ("off", "no", "0" or "false" keeps no versions),
// AEROSCRIBBLE_HISTORY_VERSIONS (default 20) and AEROSCRIBBLE_HISTORY_DAYS (default 30). A
// value that is not a number from 0 to 100000 leaves the default.
struct HistorySettings {
  bool versions_on = true;
  int versions = 20;
  int days = 30;
};
HistorySettings HistorySettingsFrom(const Environment& env);

enum class EntryKind { kSaved, kDeleted, kUnsaved };
const char* KindName(EntryKind kind);

struct HistoryEntry {
  std::string file;  // the file's name in upper case
  EntryKind kind = EntryKind::kSaved;
  int64_t time_ns = 0;  // when it was kept, nanoseconds since 1970 (UTC)
  int64_t size = 0;
  std::filesystem::path path;  // where its bytes are
  bool open = false;           // an editor's unsaved text under its process's name
};

// This host's name as it goes into file names: letters, digits, ".", "_" and "-" (anything
// else as "_"), at most 64 characters; "localhost" when the host gives none.
const std::string& HostName();

class History {
 public:
  // root is the state directory (empty: nowhere, every keep fails with ENOENT).
  History(std::filesystem::path root, HistorySettings settings);
  static History FromEnvironment(const Environment& env);

  const std::filesystem::path& root() const { return root_; }
  const HistorySettings& settings() const { return settings_; }

  // Keeps bytes as an entry of kind for the file name in the data directory dir (its real
  // path); a saved or deleted entry only while versions are on (0 otherwise, keeping
  // nothing). 0, or the errno of the failure (nothing half written is left).
  int keep(const std::filesystem::path& dir, std::string_view name, EntryKind kind,
           std::span<const uint8_t> bytes) const;
  // A new entry's path for the file name in dir, its folders made, for bytes that are moved
  // in by a rename (a file replaced on the same disk, which then costs no copy and no flush of
  // its own): empty when versions are off, or the folder is not on device dev.
  std::filesystem::path entry_path(const std::filesystem::path& dir, std::string_view name,
                                   EntryKind kind, dev_t dev) const;
  // Drops the file's entries beyond the bounds.
  void prune(const std::filesystem::path& dir, std::string_view name) const;
  // The entries of the file name in dir, or of every file there when name is empty: newest
  // first (for every file, by name and then newest first).
  std::vector<HistoryEntry> list(const std::filesystem::path& dir, std::string_view name) const;
  // The bytes of an entry; 0 or an errno.
  static int Read(const HistoryEntry& entry, std::string& bytes);

  // The unsaved text of name, held by this process: written over the last one, flushed. 0 or
  // an errno; where is the record's path.
  int keep_unsaved(const std::filesystem::path& dir, std::string_view name,
                   std::span<const uint8_t> bytes, std::string& where) const;
  // The text was saved or given up: its record goes.
  void drop_unsaved(const std::filesystem::path& dir, std::string_view name) const;
  // Where this process's unsaved record of name goes, its folders made (empty when there is
  // no state directory); for the crash handler, which can make no folders of its own.
  std::filesystem::path unsaved_path(const std::filesystem::path& dir, std::string_view name) const;

  // A text a run left unsaved: the file it belongs to, and its entry's number in list().
  struct LeftText {
    std::filesystem::path file;  // the data directory's real path / the file's name
    int number = 0;
  };
  // Finds the unsaved records of runs that ended without saving (this process's own
  // included) and makes each a dated entry, as of the moment it was last written; what was
  // found, for the program to name.
  std::vector<LeftText> collect_left() const;

 private:
  std::filesystem::path folder(const std::filesystem::path& dir, bool make) const;
  std::filesystem::path file_folder(const std::filesystem::path& dir, std::string_view name,
                                    bool make) const;

  std::filesystem::path root_;
  HistorySettings settings_;
};

}  // namespace aero::host
