// The history: what saves replace, what Delete removes and what the editor holds unsaved, kept
// behind the screens so that no slip and no sudden end loses a text for good.
//
// It lives in the state directory the adapter names (on Linux $XDG_STATE_HOME/aeroscribble, by
// default ~/.local/state/aeroscribble; on Windows %LOCALAPPDATA%\aeroscribble), never in the
// data directory, which DOS programs share; when that cannot take what must be kept, in the
// fallback (on Linux $TMPDIR/aeroscribble-UID, /tmp without TMPDIR; on Windows
// %TEMP%\aeroscribble-USER). The rules are written once here, on the file primitives of
// seams/state_folder.h; each system's adapter gives those. Each of the two places holds:
//
//   history/<FOLDER>-<HASH>/PATH              the data directory's real path
//   history/<FOLDER>-<HASH>/USAGE             the bytes its entries take, as last counted
//   history/<FOLDER>-<HASH>/<NAME>/INDEX      one line for each entry, in the order made
//   history/<FOLDER>-<HASH>/<NAME>/LOCK       taken while an entry is added or pruned
//   history/<FOLDER>-<HASH>/<NAME>/o-<HASH>-<SIZE>          bytes of entries, stored once
//   history/<FOLDER>-<HASH>/<NAME>/unsaved@<PID>@<BOOT>@<HOST>  an open editor's text
//
// One folder for each data directory, told apart by its real path (FOLDER is its last part,
// HASH a hash of the whole path), one folder in it for each file (its name in upper case, as
// DOS names are one whatever their case). An INDEX line is
//
//   <NUMBER> <STAMP> <KIND> <UTC-NS> <SIZE> <HEAD> <TAIL> <LATEST>
//
// NUMBER counts the file's entries in the order they were made, whatever the clock says; STAMP
// is the local time it was kept (2027-01-01T22:10:03), unique for the file, which names the
// entry for good; KIND is "saved" (the bytes a save, a restore or an import replaced),
// "deleted" (a memo Delete removed) or "unsaved" (an editor's text that was never saved);
// HEAD and TAIL are the objects of its first 1278 bytes and of the rest ("-" for none);
// LATEST is the latest stamp of the file so far, in seconds of the civil calendar, so that a new
// entry needs only the index's first and last lines while the clock runs forward. An
// object is named by a hash of its bytes and their count, so a tail that did not change is
// kept once however many entries hold it. Every object is written whole under a temporary name,
// flushed and renamed, and only then is its line appended and flushed: an entry is all there
// or not there, and a kill at any step leaves every entry listed before it whole.
//
// Only this user's own folders are used: each folder must belong to the user and be closed to
// others (0700 on Linux), and no link is followed inside the state directory. A state directory
// that is not so is not used for the run; the fallback is, checked the same way.
//
// Bounds: of each file's entries, the newest `versions` and all of the last `days` days are
// kept, whichever is more; older ones go when the file's next entry is made. Past `size_bound`
// bytes for a data directory, entries beyond the newest `versions` of each file go, the oldest
// first, until it holds less.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "seams/environment.h"
#include "seams/state_folder.h"

namespace aero::store {

// The history's settings: AEROSCRIBBLE_HISTORY ("off", "no", "0" or "false" keeps no versions),
// AEROSCRIBBLE_HISTORY_VERSIONS (default 20), AEROSCRIBBLE_HISTORY_DAYS (default 30) and
// AEROSCRIBBLE_HISTORY_SIZE (bytes, with K, M or G for KiB, MiB or GiB; default 1G). A value
// that cannot be read leaves the default.
struct HistorySettings {
  bool versions_on = true;
  int versions = 20;
  int days = 30;
  int64_t size_bound = int64_t{1} << 30;
};
HistorySettings HistorySettingsFrom(const Environment& env);

enum class EntryKind { kSaved, kDeleted, kUnsaved };
const char* KindName(EntryKind kind);

struct HistoryEntry {
  std::string file;  // the file's name in upper case
  EntryKind kind = EntryKind::kSaved;
  uint64_t number = 0;  // the order it was made in, for the file; 0 for an open record
  std::string stamp;    // the local time it was kept, "YYYY-MM-DD HH:MM:SS", unique for the file
  int64_t time_ns = 0;  // when it was kept, nanoseconds since 1970 (UTC)
  int64_t size = 0;
  std::filesystem::path path;  // where its bytes are (its first 1278, for an entry with a tail)
  std::filesystem::path tail;  // where the rest of them are; empty when there are none
  bool open = false;           // an editor's unsaved text under its process's name
};

// Letters, digits, ".", "_" and "-" of text as they are, anything else as "_", at most cap of
// them: a part of a file name made of what a system gives.
std::string PlainName(std::string_view text, size_t cap);
// A host's name as it goes into file names: letters, digits, ".", "_" and "-" (anything else
// as "_"), at most 64 characters; "localhost" when the host gives none.
std::string PlainHostName(std::string_view name);

// The reason for an errno or kNotPrivate, for a line on standard error.
std::string HistoryReason(int err);

class History {
 public:
  // root is the state directory (empty: none), fallback the folder to use when it cannot take
  // what must be kept (empty: none); system, which gives the folders, must outlive the history.
  History(StateSystem& system, std::filesystem::path root, HistorySettings settings,
          std::filesystem::path fallback = {});

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& fallback() const { return fallback_; }
  const HistorySettings& settings() const { return settings_; }

  // What a keep did.
  struct Kept {
    int error = 0;               // 0, or the errno (or kNotPrivate) of the last place tried
    std::filesystem::path root;  // the state directory or the fallback it went to
    std::string stamp;           // the entry's stamp
    std::string trouble;         // why the state directory did not take it, when it did not
  };
  // Keeps bytes as a new entry of kind for the file name in the data directory dir (its real
  // path): in the state directory, or where that cannot take it in the fallback; a saved or
  // deleted entry only while versions are on (nothing is kept otherwise, and that is no
  // error). when_ns, when not 0, is the time to stamp it with. Prunes the file's entries
  // beyond the bounds.
  Kept keep(const std::filesystem::path& dir, std::string_view name, EntryKind kind,
            std::span<const uint8_t> bytes, int64_t when_ns = 0) const;
  // The entries of the file name in dir, or of every file there when name is empty: open
  // records first, then newest first (for every file, by name and then newest first).
  std::vector<HistoryEntry> list(const std::filesystem::path& dir, std::string_view name) const;
  // The bytes of an entry; 0 or an errno. (No system is needed to read a file by its path.)
  static int Read(const HistoryEntry& entry, std::string& bytes);

  // The unsaved text of name, held by this process: written over the last one, in the state
  // directory or else the fallback, its flush begun but not waited for (a kill cannot take it,
  // a power cut may take its last few seconds). 0 or an errno; where is the record's path.
  int keep_unsaved(const std::filesystem::path& dir, std::string_view name,
                   std::span<const uint8_t> bytes, std::string& where) const;
  // The text was saved or given up: its record goes.
  void drop_unsaved(const std::filesystem::path& dir, std::string_view name) const;
  // The file whose lock marks a restore of the file name in dir as under way, so that a
  // second restore of it is told apart from an editor: restoring/<a hash of the file's real
  // path> in the state directory, its folders made. Empty when there is no state directory,
  // or it cannot be used.
  std::filesystem::path restore_mark(const std::filesystem::path& dir, std::string_view name) const;
  // Where this process's unsaved record of name goes, its folders made; for the crash handler,
  // which can make no folders of its own. Empty when neither place can take it, with why the
  // state directory could not.
  std::filesystem::path unsaved_path(const std::filesystem::path& dir, std::string_view name,
                                     int& why) const;

  // A text a run left unsaved: the file it belongs to, and its entry's stamp.
  struct LeftText {
    std::filesystem::path file;  // the data directory's real path / the file's name
    std::string stamp;
  };
  // Finds the unsaved records of runs that ended without saving (this process's own
  // included) and makes each an entry, as of the moment it was last written; what was found,
  // for the program to name.
  std::vector<LeftText> collect_left() const;

 private:
  std::filesystem::path root_;
  HistorySettings settings_;
  std::filesystem::path fallback_;
  StateSystem* system_;
};

}  // namespace aero::store
