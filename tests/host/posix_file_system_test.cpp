/*
 * Checks how DOS names are judged, matched and split, and then how PosixFileSystem applies them to
 * a real directory tree. The fixture builds a drive root, a second drive and a directory outside
 * both under one temporary directory, and answers the drive settings from a map. Its put and get
 * reach the disk directly while the other helpers go through the file system under test, so what
 * one side did is checked from the other. Expected results are error numbers: 2 for a missing
 * file, 3 for a refused name or path, 18 for a search that matches nothing.
 */
#include "host/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "rig/rig.h"

namespace aero::host {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Entries = std::vector<std::pair<std::string, int>>;

// Lengths are counted for each part, up to eight characters before the dot and three after it. A
// pattern follows the same rules but may hold wildcards, so "*.MEM" is a pattern and no name,
// while "LONGNAMES*.MEM" is neither because nine letters stand before its star.
TEST(PosixNames, DosNameRules) {
  struct Case {
    std::string name;
    bool name_ok, pattern_ok;
  } cases[] = {
      {"A", true, true},
      {"MEMO1.MEM", true, true},
      {"memo1.mem", true, true},
      {"MEMO23-A.MEM", true, true},
      {"12345678.123", true, true},
      {"A~B_C!#$.%&'", true, true},
      {"123456789", false, false},
      {"A.MEMO", false, false},
      {".MEM", false, false},
      {"A.", false, false},
      {"A.B.C", false, false},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      // FAT stores names blank-padded: a blank can stand inside a part only.
      {"A B", true, true},
      {"A B.M N", true, true},
      {" AB", false, false},
      {"AB ", false, false},
      {"AB. M", false, false},
      {"AB.M ", false, false},
      {"*.MEM", false, true},
      {"MEMO?.*", false, true},
      {"????????.???", false, true},
      {"*.*", false, true},
      {"LONGNAMES*.MEM", false, false},
      {std::string("A\x01"), false, false},
      {std::string("A\x7F"), false, false},
      {std::string("\xC9"
                   "A"),
       false, false},
      {std::string("caf\xC3\xA9"), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::IsDosName(c.name), c.name_ok) << "'" << c.name << "'";
    EXPECT_EQ(pc::IsDosPattern(c.name), c.pattern_ok) << "'" << c.name << "'";
  }
  // Each character stands between two good letters, so it alone decides the result. Only the two
  // wildcards give a valid pattern.
  for (char bad : std::string("\"*+,/:;<=>?[\\]|")) {
    std::string name = std::string("A") + bad + "B";
    EXPECT_FALSE(pc::IsDosName(name)) << "'" << name << "'";
    EXPECT_EQ(pc::IsDosPattern(name), bad == '*' || bad == '?') << "'" << name << "'";
  }
}

// Both sides act as if padded with blanks to eight and three characters, and "*" as if it filled
// the rest of its part with "?". So "M*X.MEM" asks only for a first M, and "MEMO?.MEM" takes
// MEMO.MEM because its "?" meets a blank.
TEST(PosixNames, WildcardsInTheEightThreeSense) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"MEMO1.MEM", "*.MEM", true},
      {"X.MEM", "*.MEM", true},
      {"memo1.mem", "*.MEM", true},
      {"MEMO1.MEM", "*.mem", true},
      {"MEMO1.TXT", "*.MEM", false},
      {"MEMO1", "*.MEM", false},
      {"MEMO1.ME", "*.MEM", false},
      {"MEMO1", "*", true},
      {"MEMO1.MEM", "*", false},  // no dot: the extension must be empty
      {"MEMO1.MEM", "*.*", true},
      {"MEMO1", "*.*", true},
      {"MEMO1.MEM", "MEMO?.MEM", true},
      {"MEMO.MEM", "MEMO?.MEM", true},  // "?" also matches the padding
      {"MEMO12.MEM", "MEMO?.MEM", false},
      {"MEMO1.MEM", "M*X.MEM", true},  // what follows "*" in its part is ignored
      {"A.MEM", "*.M*", true},
      {"A.MEM", "*.M", false},
      {"AHELP.HLP", "AHELP.HLP", true},
      {"BHELP.HLP", "AHELP.HLP", false},
      {"AHELP.HLP", "????????.???", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::MatchesDosPattern(c.name, c.pattern), c.matches) << c.name << " vs " << c.pattern;
  }
}

// Splitting only takes the text apart: "." and ".." stay in the list, a doubled separator leaves
// an empty folder, and a separator at the end leaves an empty last part. Whether such a path is
// allowed is decided later, as RefusedNamesTouchNothing shows.
TEST(PosixNames, APathComesApartAtItsDriveAndSeparators) {
  struct Case {
    std::string_view name;
    char drive;
    std::vector<std::string_view> folders;
    std::string_view last;
  } cases[] = {
      {"MEMO1.MEM", 0, {}, "MEMO1.MEM"},
      {"c:MEMO1.MEM", 'c', {}, "MEMO1.MEM"},
      {"D:\\NOTES\\MEMO1.MEM", 'D', {"NOTES"}, "MEMO1.MEM"},
      {"/a/./../b/", 0, {"a", ".", "..", "b"}, ""},  // the root's separator goes, not the rest
      {"a\\\\b", 0, {"a", ""}, "b"},
      {"1:X", 0, {}, "1:X"},  // only a letter names a drive
      {"", 0, {}, ""},
  };
  for (const Case& c : cases) {
    const pc::DosPath path = pc::SplitDosPath(c.name);
    EXPECT_EQ(path.drive, c.drive) << c.name;
    EXPECT_EQ(path.folders, c.folders) << c.name;
    EXPECT_EQ(path.last, c.last) << c.name;
  }
}

// A drive root with a directory beside it that no DOS name of the root may reach, and a
// second drive; the settings come from a table of the test's own.
class PosixTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so fs_ gets its root before that directory exists
  // and before env_ has entries. The settings still count because the callback reads env_ each
  // time it is called.
  PosixTest() {
    fs::create_directories(root_);
    fs::create_directories(top_ / "OUTSIDE");
    fs::create_directories(drive_d_);
    top_.write("OUTSIDE/X.MEM", "outside");
    // D leads to a real directory, F is set but empty, and M leads to a directory that is never
    // made. E has no entry at all.
    env_["AEROSCRIBBLE_DRIVE_D"] = drive_d_.string();
    env_["AEROSCRIBBLE_DRIVE_F"] = "";
    env_["AEROSCRIBBLE_DRIVE_M"] = (top_ / "MISSING").string();
  }

  void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    top_.write(fs::relative(path, top_.path()).string(), bytes);
  }
  std::string get(const fs::path& path) {
    return top_.read(fs::relative(path, top_.path()).string());
  }

  // Every path under the top directory with its size, to see that nothing else changed.
  std::set<std::string> snapshot() {
    std::set<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(top_.path())) {
      std::string rel = fs::relative(e.path(), top_.path()).string();
      // A regular file is written with its size, as in "OUTSIDE/X.MEM 7"; anything else gets a
      // slash at its end, even a pipe.
      out.insert(e.is_regular_file() ? rel + " " + std::to_string(e.file_size()) : rel + "/");
    }
    return out;
  }

  // A failed open comes back as text such as "<error 3>", so a comparison with the expected
  // contents shows the code when it fails. At most 4096 bytes are read, which is enough for the
  // short files used here.
  std::string read_all(std::string_view name, int* error = nullptr) {
    int handle = 0;
    int code = fs_.open(name, 0, handle);
    if (error != nullptr) *error = code;
    if (code != 0) return "<error " + std::to_string(code) + ">";
    std::string out(4096, '\0');
    int done = 0;
    fs_.read(handle, reinterpret_cast<uint8_t*>(out.data()), static_cast<int>(out.size()), done);
    fs_.close(handle);
    out.resize(done);
    return out;
  }

  // Only the result of create is returned. A failed or short write shows when the test reads the
  // file back with get.
  int create_with(std::string_view name, const std::string& bytes) {
    int handle = 0;
    int code = fs_.create(name, 0, handle);
    if (code != 0) return code;
    int done = 0;
    fs_.write(handle, reinterpret_cast<const uint8_t*>(bytes.data()),
              static_cast<int>(bytes.size()), done);
    fs_.close(handle);
    return 0;
  }

  // The entries are sorted because a directory has no fixed order, so tests can compare whole
  // lists.
  Entries find(std::string_view pattern, uint8_t mask, int* status = nullptr) {
    std::vector<DirEntry> found;
    int code = fs_.find(pattern, mask, found);
    if (status != nullptr) *status = code;
    Entries out;
    for (const DirEntry& e : found) out.emplace_back(e.name, e.attr);
    std::sort(out.begin(), out.end());
    return out;
  }

  // The order of these members matters: the paths are made from top_, and fs_ comes last because
  // its callback uses env_ and asked_, which must be there before it and outlive it.
  rig::TempDir top_;
  fs::path root_ = top_ / "ROOT";
  fs::path drive_d_ = top_ / "DDRIVE";
  std::map<std::string, std::string> env_;
  std::vector<std::string> asked_;
  PosixFileSystem fs_{root_, [this](const std::string& key) -> std::optional<std::string> {
                        // The key is noted before the lookup, so settings that do not exist are
                        // recorded too.
                        asked_.push_back(key);
                        auto it = env_.find(key);
                        if (it == env_.end()) return std::nullopt;
                        return it->second;
                      }};
};

TEST_F(PosixTest, EveryComponentMatchesWhateverItsCase) {
  put(root_ / "Fly" / "Sub" / "ahelp.hlp", "help text");
  // The s suffix keeps the bytes after the zero in the last name; without it the literal would end
  // there and the test would not show that a name stops at its first zero byte. C has no setting,
  // so "C:" and "c:" lead to the root as well.
  const std::string names[] = {
      "FLY\\SUB\\AHELP.HLP"s,       "fly/sub/ahelp.hlp",      "Fly\\SUB/AHelp.Hlp",
      "\\FLY\\SUB\\AHELP.HLP",      "/fly/sub/AHELP.HLP",     "C:\\FLY\\SUB\\AHELP.HLP",
      "c:fly\\sub\\ahelp.hlp",      "FLY\\.\\SUB\\AHELP.HLP", "FLY\\SUB\\..\\SUB\\AHELP.HLP",
      "FLY\\SUB\\AHELP.HLP\0JUNK"s,
  };
  for (const std::string& name : names) {
    EXPECT_EQ(read_all(name), "help text") << name;
  }
}

// Only the last component is a DOS name; the directories above it are taken as the host has
// them, long names and blanks included. A blank inside a file's name is a FAT name too.
TEST_F(PosixTest, DirectoriesKeepTheirHostNamesAndNamesMayHoldBlanks) {
  put(root_ / "LongDirectoryName" / "My Data" / "ahelp.hlp", "help text");
  EXPECT_EQ(read_all("LONGDIRECTORYNAME\\MY DATA\\AHELP.HLP"), "help text");
  EXPECT_EQ(read_all("longdirectoryname/my data/ahelp.hlp"), "help text");
  ASSERT_EQ(create_with("LONGDIRECTORYNAME\\MY DATA\\A B.MEM", "ab"), 0);
  EXPECT_EQ(get(root_ / "LongDirectoryName" / "My Data" / "A B.MEM"), "ab");
  std::vector<DirEntry> found;
  ASSERT_EQ(fs_.find("LONGDIRECTORYNAME\\MY DATA\\*.MEM", 30, found), 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "A B.MEM");
}

TEST_F(PosixTest, NewNamesAreStoredInUpperCase) {
  put(root_ / "Fly" / "ahelp.hlp", "old");
  ASSERT_EQ(create_with("fly\\new.mem", "n"), 0);
  EXPECT_EQ(get(root_ / "Fly" / "NEW.MEM"), "n");

  // The first rename changes the name within Fly, the second moves the file to the root. Both
  // targets are given in mixed case and must be stored in capitals.
  ASSERT_EQ(fs_.rename("FLY\\New.Mem", "fly\\Renamed.Mem"), 0);
  ASSERT_EQ(fs_.rename("fly\\renamed.mem", "Moved.mem"), 0);
  EXPECT_EQ(get(root_ / "MOVED.MEM"), "n");

  // An existing file keeps its host spelling when it is emptied and written again.
  ASSERT_EQ(create_with("FLY\\AHELP.HLP", "new"), 0);
  EXPECT_EQ(get(root_ / "Fly" / "ahelp.hlp"), "new");

  // The full list shows that no NEW.MEM or RENAMED.MEM is left behind and that Fly keeps its
  // spelling. The size of ahelp.hlp is 3, for "new".
  std::set<std::string> expected = {"DDRIVE/",         "OUTSIDE/",  "OUTSIDE/X.MEM 7",
                                    "ROOT/",           "ROOT/Fly/", "ROOT/Fly/ahelp.hlp 3",
                                    "ROOT/MOVED.MEM 1"};
  EXPECT_EQ(snapshot(), expected);
}

TEST_F(PosixTest, DrivesMapThroughTheirSettings) {
  struct Case {
    const char* name;
    fs::path lands;
  } cases[] = {
      {"D:\\X.MEM", drive_d_ / "X.MEM"},
      {"d:Y.MEM", drive_d_ / "Y.MEM"},
      {"d:/SUB/../Z.MEM", drive_d_ / "Z.MEM"},
      {"E:\\E.MEM", root_ / "E.MEM"},  // no setting
      {"F:\\F.MEM", root_ / "F.MEM"},  // an empty setting
      {"\\R.MEM", root_ / "R.MEM"},
  };
  // SUB in the third name needs a directory to match before ".." leaves it again, and its
  // lower-case spelling shows that case is ignored on this drive too.
  fs::create_directories(drive_d_ / "sub");
  for (const Case& c : cases) {
    // Each file holds the very name it was created by, so its contents tell which case put it
    // there.
    EXPECT_EQ(create_with(c.name, c.name), 0) << c.name;
    EXPECT_EQ(get(c.lands), c.name) << c.name;
  }
  // Names were given with both "D:" and "d:", but the setting must be asked for with a capital
  // letter, since environment names are case-sensitive.
  EXPECT_NE(std::find(asked_.begin(), asked_.end(), "AEROSCRIBBLE_DRIVE_D"), asked_.end());
  EXPECT_EQ(std::find(asked_.begin(), asked_.end(), "AEROSCRIBBLE_DRIVE_d"), asked_.end());

  int handle = 0;
  EXPECT_EQ(fs_.create("M:\\X.MEM", 0, handle), 3) << "a drive mapped to a missing directory";
  // A file cannot be renamed from one mapped drive to another; the next check shows that the
  // source is still there with its contents.
  EXPECT_EQ(fs_.rename("E:\\E.MEM", "D:\\E.MEM"), 17);
  EXPECT_EQ(get(root_ / "E.MEM"), "E:\\E.MEM");
  EXPECT_EQ(fs_.rename("E.MEM", "C:\\E2.MEM"), 0) << "both on the current directory";
}

TEST(PosixEnvironment, WithoutAnEnvironmentFunctionTheProcessSettingsCount) {
  rig::TempDir root, drive;
  ASSERT_EQ(::setenv("AEROSCRIBBLE_DRIVE_Q", drive.path().c_str(), 1), 0);
  PosixFileSystem fs(root.path());
  int handle = 0;
  int code = fs.create("q:\\P.MEM", 0, handle);
  // The handle is closed and the process-wide setting removed before the results are checked, so
  // that neither lasts into later tests.
  fs.close(handle);
  ::unsetenv("AEROSCRIBBLE_DRIVE_Q");
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(drive.exists("P.MEM"));
  EXPECT_FALSE(root.exists("P.MEM"));
}

TEST_F(PosixTest, RefusedNamesTouchNothing) {
  put(root_ / "GOOD.MEM", "good");
  // These entries make the folders in the names below real, so that "LONGDIRNAME\LONGNAME9.MEM" is
  // refused for its last part and not for a missing folder.
  put(root_ / "Fly" / "A.MEM", "a");
  fs::create_directories(root_ / "LONGDIRNAME");
  const std::set<std::string> before = snapshot();
  const std::string names[] = {
      "LONGNAME9.MEM",
      "A.MEMO",
      " AB.MEM",
      "AB .MEM",
      "A*.MEM",
      "A?.MEM",
      "A+B.MEM",
      "A,B",
      "A;B",
      "A=B",
      "A<B",
      "A>B",
      "A[B",
      "A]B",
      "A|B",
      "A\"B",
      "B:A:B",
      ".MEM",
      "A.",
      "A.B.C",
      "",
      ".",
      "..",
      "\x01"
      "A.MEM",
      "A\x7F",
      "\xC9"
      "A.MEM",
      "caf\xC3\xA9.mem",
      "FLY\\",
      "C:",
      "..\\X.MEM",
      "..\\OUTSIDE\\X.MEM",
      "..\\outside\\NEW.MEM",
      "FLY\\..\\..\\X.MEM",
      "\\..\\X.MEM",
      "C:..\\X.MEM",
      "D:..\\ROOT\\X.MEM",
      "FLY\\\\X.MEM",
      "1:\\X.MEM",
      "NODIR\\X.MEM",
      "GOOD.MEM\\X.MEM",
      "LONGDIRNAME\\LONGNAME9.MEM",
      "FLY\\A.MEM\\",
  };
  for (const std::string& name : names) {
    // Starting from 99 shows that the call itself sets the handle to 0 when it fails.
    int handle = 99;
    EXPECT_EQ(fs_.create(name, 0, handle), 3) << "create '" << name << "'";
    EXPECT_EQ(handle, 0) << "create '" << name << "'";
    handle = 99;
    EXPECT_EQ(fs_.open(name, 2, handle), 3) << "open '" << name << "'";
    EXPECT_EQ(handle, 0) << "open '" << name << "'";
    EXPECT_EQ(fs_.remove(name), 3) << "remove '" << name << "'";
    // One side of each rename is a good name, so only the name under test can cause the refusal.
    EXPECT_EQ(fs_.rename("GOOD.MEM", name), 3) << "rename to '" << name << "'";
    EXPECT_EQ(fs_.rename(name, "NEW.MEM"), 3) << "rename from '" << name << "'";
    EXPECT_EQ(snapshot(), before) << "'" << name << "'";
  }
}

// Going up is allowed as long as the path does not climb above the root. A file called X.MEM also
// lies in OUTSIDE, and it must keep its contents when X.MEM is created in the root.
TEST_F(PosixTest, DotDotStaysInsideTheDrive) {
  put(root_ / "FLY" / "A.MEM", "a");
  EXPECT_EQ(create_with("FLY\\..\\X.MEM", "x"), 0);
  EXPECT_EQ(get(root_ / "X.MEM"), "x");
  EXPECT_EQ(read_all("FLY\\..\\FLY\\A.MEM"), "a");
  EXPECT_EQ(get(top_ / "OUTSIDE" / "X.MEM"), "outside");
}

TEST_F(PosixTest, SearchListsOnlyEightThreeNames) {
  fs::path data = root_ / "Data";
  for (const char* name : {"memo1.mem", "Memo2.MEM", "longfilename.mem", "bad .mem", "a b.mem",
                           "\xff\xfe.mem", "caf\xC3\xA9.mem", "a.b.mem", ".hidden.mem", "x\x01.mem",
                           "ro.mem", "x.txt", "dup.mem", "DUP.MEM"}) {
    put(data / name, "m");
  }
  ASSERT_EQ(::chmod((data / "ro.mem").c_str(), 0444), 0);
  // Only SUB.MEM can be listed as a directory, the other name being too long. The pipe is neither
  // a file nor a directory, and of the two links only the one whose target exists counts as a
  // file.
  fs::create_directories(data / "SUB.MEM");
  fs::create_directories(data / "LONGDIRECTORY.MEM");
  ASSERT_EQ(::mkfifo((data / "FIFO.MEM").c_str(), 0666), 0);
  fs::create_symlink("memo1.mem", data / "LINK.MEM");
  fs::create_symlink("nowhere.mem", data / "DANGLING.MEM");

  // Names are reported in capitals, and dup.mem and DUP.MEM become one entry. RO.MEM has attribute
  // 1 because its write permission was taken away.
  const Entries files = {{"A B.MEM", 0},   {"DUP.MEM", 0},   {"LINK.MEM", 0},
                         {"MEMO1.MEM", 0}, {"MEMO2.MEM", 0}, {"RO.MEM", 1}};
  int status = -1;
  EXPECT_EQ(find("data\\*.mem", 0, &status), files);
  EXPECT_EQ(status, 0);
  Entries with_dirs = files;
  with_dirs.emplace_back("SUB.MEM", 16);
  std::sort(with_dirs.begin(), with_dirs.end());
  // A mask of 30 is 2 + 4 + 8 + 16 and so includes the directory bit, 16; with a mask of 0 the
  // directory was left out.
  EXPECT_EQ(find("DATA\\*.MEM", 30), with_dirs);
  EXPECT_EQ(find("DATA\\MEMO?.MEM", 0), (Entries{{"MEMO1.MEM", 0}, {"MEMO2.MEM", 0}}));
  EXPECT_EQ(find("DATA\\*.*", 0).size(), files.size() + 1) << "X.TXT as well";
}

TEST_F(PosixTest, PastItsLimitASearchKeepsTheNamesFirstInByteOrder) {
  // Three names more than the limit, made from the last to the first: whatever the
  // directory's order, the three last in byte order are the ones left out.
  const fs::path data = root_ / "MANY";
  fs::create_directories(data);
  const size_t count = PosixFileSystem::kMaxFound + 3;
  auto name_of = [](size_t i) {
    char name[16];
    // The zeros in front make byte order the same as number order, and "N" with five digits stays
    // within eight characters.
    std::snprintf(name, sizeof name, "N%05zu.MEM", i);
    return std::string(name);
  };
  // Testing before the decrement lets the unsigned index run from count - 1 down to 0 and stop
  // without wrapping into the body.
  for (size_t i = count; i-- > 0;) {
    const int fd = ::open((data / name_of(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << name_of(i);
    ::close(fd);
  }
  std::vector<DirEntry> found;
  ASSERT_EQ(fs_.find("MANY\\*.MEM", 0, found), 0);
  ASSERT_EQ(found.size(), PosixFileSystem::kMaxFound);
  std::vector<std::string> names;
  for (const DirEntry& e : found) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names.front(), name_of(0));
  EXPECT_EQ(names.back(), name_of(PosixFileSystem::kMaxFound - 1));
}

TEST_F(PosixTest, SearchFailures) {
  put(root_ / "DATA" / "A.MEM", "a");
  fs::create_directories(root_ / "EMPTY");
  struct Case {
    const char* pattern;
    int status;
  } cases[] = {
      {"NODIR\\*.MEM", 3},
      {"DATA\\A.MEM\\*.MEM", 3},
      {"..\\OUTSIDE\\*.MEM", 3},
      {"DATA\\LONGNAMES*.MEM", 3},
      {"DATA\\", 3},
      {"EMPTY\\*.MEM", 18},
      {"DATA\\*.TXT", 18},
      {"DATA\\A", 18},
  };
  for (const Case& c : cases) {
    int status = -1;
    EXPECT_EQ(find(c.pattern, 30, &status), Entries{}) << c.pattern;
    EXPECT_EQ(status, c.status) << c.pattern;
  }
}

TEST_F(PosixTest, OpenRefusals) {
  put(root_ / "A.MEM", "a");
  fs::create_directories(root_ / "DIR.MEM");
  ASSERT_EQ(::mkfifo((root_ / "FIFO.MEM").c_str(), 0666), 0);
  // A.MEM can be opened, so its two 12s come from the access value alone, 3 and -1 lying outside
  // the values used elsewhere. The pipe must be refused without waiting for a writer.
  struct Case {
    const char* name;
    int access;
    int code;
  } cases[] = {
      {"A.MEM", 3, 12},   {"DIR.MEM", 0, 5},  {"DIR.MEM", 2, 5},
      {"FIFO.MEM", 0, 5}, {"NONE.MEM", 0, 2}, {"A.MEM", -1, 12},
  };
  for (const Case& c : cases) {
    int handle = 99;
    EXPECT_EQ(fs_.open(c.name, c.access, handle), c.code) << c.name << " access " << c.access;
    EXPECT_EQ(handle, 0) << c.name;
  }
  int handle = 99;
  EXPECT_EQ(fs_.create("DIR.MEM", 0, handle), 5);
  EXPECT_EQ(fs_.remove("DIR.MEM"), 5);
  EXPECT_EQ(fs_.rename("DIR.MEM", "OTHER.MEM"), 5);
  EXPECT_TRUE(fs::is_directory(root_ / "DIR.MEM"));
}

TEST_F(PosixTest, HandlesAreSmallAndReusable) {
  put(root_ / "A.MEM", "abc");
  std::vector<int> handles;
  int code = 0;
  // The bound allows one open more than the limit, so the refusal is reached, yet the loop still
  // ends if no refusal comes.
  while (handles.size() <= PosixFileSystem::kMaxHandles) {
    int handle = 0;
    code = fs_.open("A.MEM", 0, handle);
    if (code != 0) {
      EXPECT_EQ(handle, 0);
      break;
    }
    EXPECT_GE(handle, 1);
    EXPECT_LE(handle, PosixFileSystem::kMaxHandles);
    handles.push_back(handle);
  }
  EXPECT_EQ(code, 4);
  EXPECT_EQ(handles.size(), static_cast<size_t>(PosixFileSystem::kMaxHandles));
  EXPECT_EQ(std::set<int>(handles.begin(), handles.end()).size(), handles.size());

  fs_.close(handles[5]);
  int again = 0;
  EXPECT_EQ(fs_.open("A.MEM", 0, again), 0);
  // With all the other numbers in use, the one just closed is the only one free and must come
  // back.
  EXPECT_EQ(again, handles[5]);
  for (int h : handles) fs_.close(h);

  uint8_t buf[4];
  // A value other than 0 shows that the failed read resets the count itself.
  int done = 7;
  EXPECT_EQ(fs_.read(handles[0], buf, 4, done), 6) << "a closed handle";
  EXPECT_EQ(done, 0);
  EXPECT_EQ(fs_.write(0, buf, 4, done), 6);
}

}  // namespace
}  // namespace aero::host
