// The history the host file system keeps: what a save replaces, what Delete removes, what a
// restore puts back, the editor's unsaved record, the bounds and the modes; byte for byte.
#include "host/history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/posix_file_system.h"
#include "pc/dos_errors.h"
#include "rig/faulty_system_calls.h"
#include "rig/rig.h"

namespace aero::host {
namespace {

namespace fs = std::filesystem;

using rig::Bytes;
using rig::Letters;

// A data directory DATA and the state directory beside it.
class HistoryTest : public ::testing::Test {
 protected:
  HistoryTest() { fs::create_directories(data_); }

  FileStamp loaded(std::string_view name) {
    int handle = 0;
    EXPECT_EQ(fs_.open(name, 0, handle), 0) << name;
    FileStamp stamp;
    EXPECT_EQ(fs_.stamp(handle, stamp), 0);
    fs_.close(handle);
    return stamp;
  }
  int save(const std::string& name, const std::string& image) {
    return fs_.save(name, Bytes(image), loaded(name));
  }
  std::vector<HistoryEntry> entries(const std::string& name) {
    return fs_.history().list(fs::canonical(data_), name);
  }
  std::string bytes_of(const HistoryEntry& e) {
    std::string out;
    EXPECT_EQ(History::Read(e, out), 0) << e.path;
    return out;
  }

  rig::TempDir top_;
  fs::path data_ = top_ / "DATA";
  std::map<std::string, std::string> env_{{"XDG_STATE_HOME", (top_ / "state").string()},
                                          {"TMPDIR", (top_ / "tmp").string()}};
  // The history's writes and its clock.
  rig::FaultySystemCalls state_calls_;
  PosixFileSystem fs_{data_, rig::EnvironmentOf(env_), nullptr, &state_calls_};
};

// A save that changes the file keeps all of the bytes it replaces, the tail after offset 1278
// included; an identical save keeps nothing new.
TEST_F(HistoryTest, ASaveKeepsTheWholeFileItReplacesAndAnIdenticalOneNothing) {
  const std::string old = Letters(3000), image = Letters(1278, 'A');
  top_.write("DATA/MEMO1.MEM", old);
  ASSERT_EQ(save("MEMO1.MEM", image), 0);
  std::vector<HistoryEntry> kept = entries("MEMO1.MEM");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].kind, EntryKind::kSaved);
  EXPECT_EQ(kept[0].size, 3000);
  EXPECT_TRUE(bytes_of(kept[0]) == old);
  ASSERT_EQ(save("memo1.mem", image), 0);
  EXPECT_EQ(entries("MEMO1.MEM").size(), 1u);
  ASSERT_EQ(save("MEMO1.MEM", Letters(1278, 'B')), 0);
  kept = entries("MEMO1.MEM");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_TRUE(bytes_of(kept[0]) == image + old.substr(1278)) << "newest first";
  // Nothing was written into the data directory.
  EXPECT_EQ(top_.list(), (std::vector<std::string>{"DATA", "state"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(data_), {}), 1);
}

// Delete keeps the memo before it leaves the directory; a restore brings it back whole.
TEST_F(HistoryTest, DeleteKeepsTheMemoAndARestoreBringsItBack) {
  const std::string memo = Letters(1500);
  top_.write("DATA/NOTE.MEM", memo);
  ASSERT_EQ(fs_.remove("note.mem"), 0);
  EXPECT_FALSE(fs::exists(data_ / "NOTE.MEM"));
  const std::vector<HistoryEntry> kept = entries("NOTE.MEM");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].kind, EntryKind::kDeleted);
  ASSERT_EQ(fs_.restore("NOTE.MEM", Bytes(bytes_of(kept[0]))), 0);
  EXPECT_TRUE(top_.read("DATA/NOTE.MEM") == memo);
  EXPECT_EQ(std::distance(fs::directory_iterator(data_), {}), 1);
}

// A restore replaces the whole file as a save does, keeping what it replaces; a memo that an
// editor holds (its lock, taken by another program) is refused and stays as it is.
TEST_F(HistoryTest, ARestoreKeepsWhatItReplacesAndRespectsTheLock) {
  const std::string first = Letters(2000), second = Letters(1278, 'Q');
  top_.write("DATA/NOTE.MEM", first);
  PosixFileSystem other(data_);
  int handle = 0, lock = 0;
  ASSERT_EQ(other.open("NOTE.MEM", 0, handle), 0);
  ASSERT_EQ(other.lock(handle, lock), 0);
  other.close(handle);
  EXPECT_EQ(fs_.restore("NOTE.MEM", Bytes(second)), 32);
  EXPECT_TRUE(top_.read("DATA/NOTE.MEM") == first);
  EXPECT_TRUE(entries("NOTE.MEM").empty());
  other.unlock(lock);
  ASSERT_EQ(fs_.restore("NOTE.MEM", Bytes(second)), 0);
  EXPECT_TRUE(top_.read("DATA/NOTE.MEM") == second) << "the whole file, no tail left over";
  const std::vector<HistoryEntry> kept = entries("NOTE.MEM");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(bytes_of(kept[0]) == first);
}

// Of each file's entries the newest `versions` and all of the last `days` days stay,
// whichever is more; each new entry prunes. Old entries are made with the clock set back.
TEST_F(HistoryTest, TheBoundsPruneOnSave) {
  struct Case {
    const char* what;
    const char* versions;
    const char* days;
    size_t old_entries;  // saves made years ago, after a first save then
    size_t saves_after;  // saves after them, each keeping one entry more
    size_t left;
  } cases[] = {
      {"defaults: the last 20", nullptr, nullptr, 25, 1, 20},
      {"few saves: all of the last 30 days", "2", nullptr, 0, 4, 5},
      {"2 versions, no days", "2", "0", 3, 2, 2},
      {"days keep more than versions", "1", "100000", 4, 1, 6},
  };
  const int64_t years = int64_t{7} * 365 * 86400 * 1'000'000'000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(top_ / "state");
    env_.erase("AEROSCRIBBLE_HISTORY_VERSIONS");
    env_.erase("AEROSCRIBBLE_HISTORY_DAYS");
    if (c.versions) env_["AEROSCRIBBLE_HISTORY_VERSIONS"] = c.versions;
    if (c.days) env_["AEROSCRIBBLE_HISTORY_DAYS"] = c.days;
    top_.write("DATA/MEMO1.MEM", Letters(1278));
    if (c.old_entries > 0) state_calls_.shift_clock(-years);
    ASSERT_EQ(save("MEMO1.MEM", Letters(1278, 'A')), 0);
    for (size_t i = 0; i < c.old_entries; ++i) {
      ASSERT_EQ(save("MEMO1.MEM", Letters(1278, static_cast<char>('a' + i))), 0);
    }
    state_calls_.shift_clock(0);
    for (size_t i = 0; i < c.saves_after; ++i) {
      ASSERT_EQ(save("MEMO1.MEM", Letters(1278, static_cast<char>('B' + i))), 0);
    }
    EXPECT_EQ(entries("MEMO1.MEM").size(), c.left);
  }
}

// A state directory that cannot be used (a file stands in its way) sends what must be kept to
// the fallback. When neither can keep a memo's text, neither Delete nor a save changes it: the
// old text would be gone for good.
TEST_F(HistoryTest, WhenNoPlaceCanKeepTheOldTextNothingChanges) {
  top_.write("state", "a file, not a directory");
  top_.write("DATA/NOTE.MEM", Letters(1278));
  ASSERT_EQ(save("NOTE.MEM", Letters(1278, 'A')), 0);
  std::vector<HistoryEntry> kept = entries("NOTE.MEM");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(bytes_of(kept[0]) == Letters(1278));
  EXPECT_EQ(kept[0].path.string().rfind((top_ / "tmp").string(), 0), 0u) << kept[0].path;
  ASSERT_EQ(fs_.notes().size(), 1u);
  EXPECT_NE(fs_.notes()[0].find((top_ / "state" / "aeroscribble").string()), std::string::npos)
      << fs_.notes()[0];

  fs::remove_all(top_ / "tmp");
  top_.write("tmp", "a file too");
  EXPECT_EQ(save("NOTE.MEM", Letters(1278, 'B')), dos::kNotKept);
  EXPECT_EQ(fs_.remove("NOTE.MEM"), dos::kNotKept);
  EXPECT_TRUE(top_.read("DATA/NOTE.MEM") == Letters(1278, 'A'));
  EXPECT_NE(fs_.notes().back().find("so it was not changed"), std::string::npos)
      << fs_.notes().back();
}

TEST_F(HistoryTest, TurnedOffItKeepsNoVersions) {
  env_["AEROSCRIBBLE_HISTORY"] = "off";
  top_.write("DATA/MEMO1.MEM", Letters(1278));
  ASSERT_EQ(save("MEMO1.MEM", Letters(1278, 'A')), 0);
  ASSERT_EQ(fs_.remove("MEMO1.MEM"), 0);
  EXPECT_TRUE(entries("MEMO1.MEM").empty());
}

// Folders 0700 and files 0600, whatever the umask lets through.
TEST_F(HistoryTest, EverythingKeptIsPrivate) {
  const mode_t mask = ::umask(0);
  top_.write("DATA/MEMO1.MEM", Letters(1278));
  ASSERT_EQ(::chmod((data_ / "MEMO1.MEM").c_str(), 0666), 0);
  ASSERT_EQ(save("MEMO1.MEM", Letters(1278, 'A')), 0);
  ASSERT_EQ(fs_.keep_unsaved("MEMO1.MEM", Bytes(Letters(1278, 'U'))), 0);
  ::umask(mask);
  size_t files = 0;
  for (auto it = fs::recursive_directory_iterator(top_ / "state");
       it != fs::recursive_directory_iterator(); ++it) {
    struct stat st {};
    ASSERT_EQ(::lstat(it->path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << it->path();
    if (!S_ISDIR(st.st_mode)) ++files;
  }
  EXPECT_EQ(files, 6u) << "the folder's PATH and USAGE, the file's INDEX and LOCK, the version "
                          "and the unsaved record";
}

// The editor's unsaved record: written over, dropped, and when a run ended with it left,
// made a dated entry and named with its number; a record of a run that still goes on (here a
// live process of this host) stays as it is.
TEST_F(HistoryTest, UnsavedRecordsAndTheTextsRunsLeft) {
  top_.write("DATA/MEMO1.MEM", Letters(1278));
  ASSERT_EQ(fs_.keep_unsaved("MEMO1.MEM", Bytes(Letters(1278, 'U'))), 0);
  ASSERT_EQ(fs_.keep_unsaved("MEMO1.MEM", Bytes(Letters(1278, 'V'))), 0);
  std::vector<HistoryEntry> kept = entries("MEMO1.MEM");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].open);
  EXPECT_TRUE(bytes_of(kept[0]) == Letters(1278, 'V'));
  fs_.drop_unsaved("memo1.mem");
  EXPECT_TRUE(entries("MEMO1.MEM").empty());

  ASSERT_EQ(fs_.keep_unsaved("MEMO1.MEM", Bytes(Letters(1278, 'W'))), 0);
  const fs::path folder = entries("MEMO1.MEM").at(0).path.parent_path();
  // The parent of this test runs on this host and goes on.
  const std::string live = "unsaved@" + std::to_string(::getppid()) + "@" +
                           fs::path(entries("MEMO1.MEM").at(0).path)
                               .filename()
                               .string()
                               .substr(("unsaved@" + std::to_string(::getpid()) + "@").size());
  std::ofstream(folder / live) << "another editor's";
  std::ofstream(folder / "unsaved@1@0@another-host") << "another host's";
  const std::vector<History::LeftText> left = fs_.history().collect_left();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].file, fs::canonical(data_) / "MEMO1.MEM");
  kept = entries("MEMO1.MEM");
  ASSERT_GE(kept.size(), 1u);
  std::string stamp = left[0].stamp;
  stamp[10] = ' ';
  const auto dated_at = std::find_if(
      kept.begin(), kept.end(), [&](const HistoryEntry& e) { return !e.open && e.stamp == stamp; });
  ASSERT_NE(dated_at, kept.end()) << stamp;
  const HistoryEntry& dated = *dated_at;
  EXPECT_FALSE(dated.open);
  EXPECT_EQ(dated.kind, EntryKind::kUnsaved);
  EXPECT_TRUE(bytes_of(dated) == Letters(1278, 'W'));
  EXPECT_TRUE(fs::exists(folder / live));
  EXPECT_TRUE(fs::exists(folder / "unsaved@1@0@another-host"));
  EXPECT_TRUE(fs_.history().collect_left().empty()) << "named once";
}

}  // namespace
}  // namespace aero::host
