#include "host/host_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rig/rig.h"

namespace aero::host {
namespace {

namespace fs = std::filesystem;

struct LookupCase {
  const char* what;
  std::vector<std::string> files;
  std::vector<std::string> folders;
  const char* name;
  bool want_dir;
  std::optional<std::string> found;
};

// Which entry answers to a name: the exact spelling, else the first spelling in byte order (the
// upper-case one, when it is there), only a directory when one is wanted. Each case is asked
// of FindEntryIgnoringCase, and of one FolderNames with every lookup before the index is made
// and after it.
TEST(FolderNames, TheExactSpellingWinsElseTheFirstInByteOrder) {
  const LookupCase cases[] = {
      {"the exact spelling",
       {"memo.mem", "MEMO.MEM", "Memo.mem"},
       {},
       "Memo.mem",
       false,
       "Memo.mem"},
      {"upper case before the others",
       {"memo.mem", "MEMO.MEM", "mEMO.MEM"},
       {},
       "Memo.mem",
       false,
       "MEMO.MEM"},
      {"the first of the others in byte order",
       {"memo.mem", "mEmo.mem"},
       {},
       "MEMO.MEM",
       false,
       "mEmo.mem"},
      {"only one spelling", {"ahelp.hlp"}, {}, "AHELP.HLP", false, "ahelp.hlp"},
      {"none", {"memo.mem"}, {}, "MEMO2.MEM", false, std::nullopt},
      {"a name that is no name of it", {"memo.mem"}, {}, "MEMO.ME", false, std::nullopt},
      {"a folder past a file of the exact spelling", {"Fly"}, {"fly"}, "Fly", true, "fly"},
      {"a folder past an upper-case file", {"FLY"}, {"fly"}, "Fly", true, "fly"},
      {"a file is no folder", {"fly"}, {}, "FLY", true, std::nullopt},
  };
  for (const LookupCase& c : cases) {
    rig::TempDir dir;
    for (const std::string& f : c.files) dir.write(f, "x");
    for (const std::string& f : c.folders) fs::create_directory(dir / f);
    EXPECT_EQ(FindEntryIgnoringCase(dir.path(), c.name, c.want_dir), c.found) << c.what;
    FolderNames names(0);
    for (int n = 0; n < FolderNames::kIndexAfter + 1; ++n) {
      EXPECT_EQ(names.find(dir.path(), c.name, c.want_dir), c.found) << c.what << ", " << n;
    }
  }
}

// The names of many files, each looked up in another case than it has, come from one reading of
// their folder while it stays as it was.
TEST(FolderNames, ManyLookupsReadTheFolderOnce) {
  rig::TempDir dir;
  const int files = 3 * FolderNames::kIndexAfter;
  for (int n = 0; n < files; ++n) dir.write("memo" + std::to_string(n) + ".mem", "x");
  FolderNames names(0);
  for (int n = 0; n < files; ++n) {
    ASSERT_EQ(names.find(dir.path(), "MEMO" + std::to_string(n) + ".MEM", false),
              "memo" + std::to_string(n) + ".mem");
  }
  EXPECT_FALSE(names.find(dir.path(), "MEMO.MEM", false));
  EXPECT_EQ(names.readings(), 1);
}

// A listing is not used once its folder has changed, nor, while a coarse clock could hide a
// change, when the folder had changed just before it was read.
TEST(FolderNames, AFolderThatChangedIsReadAgain) {
  rig::TempDir dir;
  dir.write("first.mem", "x");
  FolderNames names(0);
  ASSERT_EQ(names.find(dir.path(), "FIRST.MEM", false), "first.mem");
  ASSERT_FALSE(names.find(dir.path(), "LATER.MEM", false));
  struct stat before {};
  ASSERT_EQ(::stat(dir.path().c_str(), &before), 0);
  dir.write("later.mem", "x");
  // Where the clock of the file system ticks coarsely, the folder is changed again until its
  // time moves (two seconds at most).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (struct stat now{}; ::stat(dir.path().c_str(), &now) == 0 &&
                          now.st_ctim.tv_sec == before.st_ctim.tv_sec &&
                          now.st_ctim.tv_nsec == before.st_ctim.tv_nsec &&
                          std::chrono::steady_clock::now() < deadline;) {
    dir.write("touch", "");
    fs::remove(dir / "touch");
  }
  EXPECT_EQ(names.find(dir.path(), "LATER.MEM", false), "later.mem");
  EXPECT_EQ(names.readings(), 2);

  // A folder that has not settled is read once for the lookups that come while its listing is
  // fresh (the lookups of one command), and again after this process changed a name.
  FolderNames unsettled(int64_t{3600} * 1'000'000'000);
  for (int n = 0; n < 3; ++n)
    ASSERT_EQ(unsettled.find(dir.path(), "LATER.MEM", false), "later.mem");
  EXPECT_EQ(unsettled.readings(), 1);
  unsettled.changed();
  ASSERT_EQ(unsettled.find(dir.path(), "LATER.MEM", false), "later.mem");
  EXPECT_EQ(unsettled.readings(), 2);
}

}  // namespace
}  // namespace aero::host
