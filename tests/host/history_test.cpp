// The history the host file system keeps: what a save replaces, what Delete removes, what a
// restore puts back, the editor's unsaved record, the bounds and the modes; byte for byte.
#include "store/history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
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

// Entries go in the order they were made, whatever the clock said: a save with the clock a day
// ahead, then one with the clock right, and the newest is what the last save replaced.
TEST_F(HistoryTest, EntriesKeepTheOrderTheyWereMadeInWhenTheClockGoesBack) {
  top_.write("DATA/ONE.MEM", Letters(1278, 'A'));
  state_calls_.shift_clock(int64_t{86400} * 1'000'000'000);
  ASSERT_EQ(save("ONE.MEM", Letters(1278, 'B')), 0);
  state_calls_.shift_clock(0);
  ASSERT_EQ(save("ONE.MEM", Letters(1278, 'C')), 0);
  const std::vector<HistoryEntry> kept = entries("ONE.MEM");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_TRUE(bytes_of(kept[0]) == Letters(1278, 'B')) << "the newest is the last one replaced";
  EXPECT_EQ(kept[0].number, 2u);
  EXPECT_TRUE(bytes_of(kept[1]) == Letters(1278, 'A'));
  EXPECT_GT(kept[1].time_ns, kept[0].time_ns) << "the stamps still say when each was kept";
}

// Each entry's stamp is unique for its file, several saves in one second included, and names
// the same entry after later saves.
TEST_F(HistoryTest, StampsAreUniqueAndNameAnEntryForGood) {
  top_.write("DATA/ONE.MEM", Letters(1278, 'A'));
  for (char c : std::string("BCDE")) ASSERT_EQ(save("ONE.MEM", Letters(1278, c)), 0);
  std::vector<HistoryEntry> kept = entries("ONE.MEM");
  ASSERT_EQ(kept.size(), 4u);
  std::set<std::string> stamps;
  for (const HistoryEntry& e : kept) {
    EXPECT_EQ(e.stamp.size(), 19u) << e.stamp;
    stamps.insert(e.stamp);
  }
  EXPECT_EQ(stamps.size(), 4u);
  const std::string second = kept[1].stamp;
  ASSERT_EQ(save("ONE.MEM", Letters(1278, 'F')), 0);
  kept = entries("ONE.MEM");
  const auto named = std::find_if(kept.begin(), kept.end(),
                                  [&](const HistoryEntry& e) { return e.stamp == second; });
  ASSERT_NE(named, kept.end());
  EXPECT_TRUE(bytes_of(*named) == Letters(1278, 'C'));
}

// A line of the index that a power cut left half written is no entry, and the next entry
// follows the last whole one.
TEST_F(HistoryTest, AHalfWrittenLineOfTheIndexIsNoEntry) {
  top_.write("DATA/ONE.MEM", Letters(1278, 'A'));
  ASSERT_EQ(save("ONE.MEM", Letters(1278, 'B')), 0);
  ASSERT_EQ(save("ONE.MEM", Letters(1278, 'C')), 0);
  const fs::path index = entries("ONE.MEM").at(0).path.parent_path() / "INDEX";
  std::ofstream(index, std::ios::app) << "3 2027-01-01T10:0";
  EXPECT_EQ(entries("ONE.MEM").size(), 2u);
  ASSERT_EQ(save("ONE.MEM", Letters(1278, 'D')), 0);
  const std::vector<HistoryEntry> kept = entries("ONE.MEM");
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].number, 3u);
  EXPECT_TRUE(bytes_of(kept[0]) == Letters(1278, 'C'));
  EXPECT_TRUE(bytes_of(kept[2]) == Letters(1278, 'A'));
}

// A tail that does not change is kept once however many saves keep it.
TEST_F(HistoryTest, ATailThatDoesNotChangeIsKeptOnce) {
  const std::string tail = Letters(4 << 20, 't');
  top_.write("DATA/BIG.MEM", Letters(1278, '0') + tail);
  for (int i = 0; i < 200; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", i);
    ASSERT_EQ(save("BIG.MEM", Letters(1275, static_cast<char>('A' + i % 50)) + number), 0);
  }
  EXPECT_EQ(entries("BIG.MEM").size(), 200u);
  uintmax_t used = 0;
  for (const auto& e : fs::recursive_directory_iterator(top_ / "state")) {
    if (e.is_regular_file()) used += e.file_size();
  }
  EXPECT_LT(used, uintmax_t{12} << 20);
}

// Past the size bound, entries beyond the newest versions of each file go, the oldest first.
TEST_F(HistoryTest, TheSizeBoundPrunesTheOldestBeyondTheNewestVersions) {
  env_["AEROSCRIBBLE_HISTORY_SIZE"] = "64K";
  env_["AEROSCRIBBLE_HISTORY_VERSIONS"] = "2";
  env_["AEROSCRIBBLE_HISTORY_DAYS"] = "100000";
  top_.write("DATA/BIG.MEM", Letters(1278 + 20000, 'a'));
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(fs_.restore("BIG.MEM", Bytes(Letters(1278 + 20000, static_cast<char>('b' + i)))), 0);
  }
  const std::vector<HistoryEntry> kept = entries("BIG.MEM");
  ASSERT_GE(kept.size(), 2u);
  EXPECT_LE(kept.size(), 3u);
  EXPECT_TRUE(bytes_of(kept[0]) == Letters(1278 + 20000, static_cast<char>('b' + 8)));
}

// Only a state directory of the user's own, closed to others and with no link inside, is used:
// else what must be kept goes to the fallback, nothing goes into or through the other folder,
// and the end of the run says why.
TEST_F(HistoryTest, OnlyTheUsersOwnPrivateFoldersAreUsed) {
  struct Case {
    const char* what;
    bool needs_root;
    std::function<void(const fs::path& state, const fs::path& theirs)> make;
  } cases[] = {
      {"open to others", false,
       [](const fs::path& state, const fs::path&) {
         fs::create_directories(state);
         fs::permissions(state, fs::perms(0755));
       }},
      {"a link planted inside", false,
       [](const fs::path& state, const fs::path& theirs) {
         fs::create_directories(state);
         fs::permissions(state, fs::perms(0700));
         fs::create_directory_symlink(theirs, state / "history");
       }},
      {"another user's", true,
       [](const fs::path& state, const fs::path&) {
         fs::create_directories(state);
         fs::permissions(state, fs::perms(0700));
         ASSERT_EQ(::chown(state.c_str(), 65534, 65534), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && ::geteuid() != 0) {
      std::printf("(row \"%s\" needs root to make a folder of another user's)\n", c.what);
      continue;
    }
    fs::remove_all(top_ / "state");
    fs::remove_all(top_ / "tmp");
    fs::remove_all(top_ / "theirs");
    fs::create_directories(top_ / "theirs");
    const fs::path state = top_ / "state" / "aeroscribble";
    c.make(state, top_ / "theirs");
    top_.write("DATA/ONE.MEM", Letters(1278, 'A'));
    ASSERT_EQ(save("ONE.MEM", Letters(1278, 'B')), 0);
    ASSERT_EQ(fs_.keep_unsaved("ONE.MEM", Bytes(Letters(1278, 'U'))), 0);
    EXPECT_TRUE(fs::is_empty(top_ / "theirs"));
    std::error_code ec;
    EXPECT_FALSE(fs::exists(state / "history" / "PATH", ec));
    const std::vector<HistoryEntry> kept = entries("ONE.MEM");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(kept[0].open);
    EXPECT_TRUE(bytes_of(kept[1]) == Letters(1278, 'A'));
    EXPECT_EQ(kept[1].path.string().rfind((top_ / "tmp").string(), 0), 0u) << kept[1].path;
    EXPECT_TRUE(std::any_of(fs_.notes().begin(), fs_.notes().end(), [](const std::string& line) {
      return line.find("not this user's own") != std::string::npos;
    })) << (fs_.notes().empty() ? std::string() : fs_.notes()[0]);
    fs_.drop_unsaved("ONE.MEM");
  }
}

// A history written before entries had an index (one file for each entry, named by its time
// and kind) is taken in as it is: its entries in the order of their times, and new ones after.
TEST_F(HistoryTest, AnOlderHistoryIsTakenIn) {
  top_.write("DATA/ONE.MEM", Letters(1278, 'A'));
  ASSERT_EQ(save("ONE.MEM", Letters(1278, 'B')), 0);
  const fs::path folder = entries("ONE.MEM").at(0).path.parent_path();
  fs::remove_all(folder);
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms(0700));
  std::ofstream(folder / "20261101T100000.000000000Z.saved") << Letters(1400, 'x');
  std::ofstream(folder / "20261224T100000.000000000Z.deleted") << Letters(1278, 'z');
  std::ofstream(folder / "20261201T100000.000000000Z.unsaved") << Letters(1278, 'y');
  std::vector<HistoryEntry> kept = entries("ONE.MEM");
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].kind, EntryKind::kDeleted);
  EXPECT_TRUE(bytes_of(kept[1]) == Letters(1278, 'y'));
  EXPECT_TRUE(bytes_of(kept[2]) == Letters(1400, 'x'));
  ASSERT_EQ(save("ONE.MEM", Letters(1278, 'C')), 0);
  kept = entries("ONE.MEM");
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_TRUE(bytes_of(kept[0]) == Letters(1278, 'B'));
  EXPECT_EQ(kept[0].number, 4u);
}

// HOME as a relative path is no place for the history: nothing goes where the program runs.
TEST_F(HistoryTest, ARelativeHomeWritesNothingIntoTheDataDirectory) {
  env_.erase("XDG_STATE_HOME");
  env_["HOME"] = ".";
  top_.write("DATA/ONE.MEM", Letters(1278, 'A'));
  PosixFileSystem here(data_, rig::EnvironmentOf(env_));
  int handle = 0;
  FileStamp stamp;
  ASSERT_EQ(here.open("ONE.MEM", 0, handle), 0);
  ASSERT_EQ(here.stamp(handle, stamp), 0);
  here.close(handle);
  ASSERT_EQ(here.save("ONE.MEM", Bytes(Letters(1278, 'B')), stamp), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(data_), {}), 1);
  EXPECT_FALSE(fs::exists(".local"));
  EXPECT_EQ(here.history().list(fs::canonical(data_), "ONE.MEM").size(), 1u) << "in the fallback";
}

}  // namespace
}  // namespace aero::host

namespace aero::host {
namespace {

// Calls that kill the process at the n-th step that changes a file (an open, a write, a
// flush or a rename), as a power cut or a kill -9 would end it there.
class KillingCalls final : public SystemCalls {
 public:
  explicit KillingCalls(int n) : n_(n) {}
  int open(const char* path, int flags, mode_t mode) override {
    step();
    return SystemCalls::open(path, flags, mode);
  }
  int openat(int dir_fd, const char* name, int flags, mode_t mode) override {
    step();
    return SystemCalls::openat(dir_fd, name, flags, mode);
  }
  ssize_t write(int fd, const void* buf, size_t count) override {
    step();
    return SystemCalls::write(fd, buf, count);
  }
  int fsync(int fd) override {
    step();
    return SystemCalls::fsync(fd);
  }
  int rename(const char* from, const char* to) override {
    step();
    return SystemCalls::rename(from, to);
  }

 private:
  void step() {
    if (++count_ == n_) ::raise(SIGKILL);
  }
  int n_;
  int count_ = 0;
};

// A save, a restore and an import killed at every step in turn: the memo is its old bytes or
// its new ones, never a mix nor a half-made memo, and whenever it holds the new ones its old
// ones are an entry of the history.
TEST(HistoryKilled, AtEveryStepTheMemoIsOldOrNewAndTheOldIsKept) {
  const std::string old = Letters(1278, 'o') + "tail after the image";
  struct Case {
    const char* what;
    bool exists;
    std::string after;  // the memo once the change is done
    std::function<int(PosixFileSystem&)> change;
  } cases[] = {
      {"a save", true, Letters(1278, 'N') + "tail after the image",
       [](PosixFileSystem& fs) {
         int handle = 0;
         FileStamp stamp;
         if (fs.open("MEMO1.MEM", 0, handle) != 0 || fs.stamp(handle, stamp) != 0) return 1;
         fs.close(handle);
         return fs.save("MEMO1.MEM", Bytes(Letters(1278, 'N')), stamp);
       }},
      {"a restore", true, Letters(1500, 'R'),
       [](PosixFileSystem& fs) { return fs.restore("MEMO1.MEM", Bytes(Letters(1500, 'R'))); }},
      {"an import of a new memo", false, Letters(1278, 'I'),
       [](PosixFileSystem& fs) { return fs.restore("MEMO1.MEM", Bytes(Letters(1278, 'I'))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool finished = false;
    int steps = 0;
    for (int n = 1; n < 200 && !finished; ++n) {
      steps = n;
      SCOPED_TRACE("killed at step " + std::to_string(n));
      rig::TempDir top;
      fs::create_directories(top / "DATA");
      if (c.exists) top.write("DATA/MEMO1.MEM", old);
      const std::map<std::string, std::string> vars{{"XDG_STATE_HOME", (top / "state").string()},
                                                    {"TMPDIR", (top / "tmp").string()}};
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        KillingCalls calls(n);
        PosixFileSystem fs(top / "DATA", rig::EnvironmentOf(vars), &calls, &calls);
        ::_exit(c.change(fs) == 0 ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      finished = !WIFSIGNALED(status);
      if (finished) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
      }
      const std::vector<std::string> names = top.list();
      const bool there = top.exists("DATA/MEMO1.MEM");
      const std::string now = there ? top.read("DATA/MEMO1.MEM") : "";
      if (!c.exists && !there) continue;
      ASSERT_TRUE(now == c.after || (c.exists && now == old)) << now.size() << " bytes";
      if (now == c.after && c.exists) {
        PosixFileSystem look(top / "DATA", rig::EnvironmentOf(vars));
        const std::vector<HistoryEntry> kept =
            look.history().list(fs::canonical(top / "DATA"), "MEMO1.MEM");
        ASSERT_FALSE(kept.empty()) << "the old bytes are not listed";
        std::string bytes;
        ASSERT_EQ(History::Read(kept[0], bytes), 0);
        EXPECT_TRUE(bytes == old);
      }
      // Nothing any listing shows but the memo, whatever was left half done.
      for (const auto& e : fs::directory_iterator(top / "DATA")) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "MEMO1.MEM" || name.starts_with(".")) << name;
      }
    }
    EXPECT_TRUE(finished) << "never finished";
    EXPECT_GE(steps, 4) << "a change of several steps, each of them killed once";
  }
}

}  // namespace
}  // namespace aero::host
