// The file system seam on Windows: DOS names as Windows paths, the 8.3 rule, the read-only
// attribute, renames that never replace, the all-or-nothing save and its changed-on-disk
// check, the lock between two file systems, and listings of 8.3 names only.
#include "host/win/win_file_system.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/win/win_text.h"

namespace aero::host {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the temporary directory, mapped as drive X:, removed at the end.
class FilesFixture : public ::testing::Test {
 protected:
  FilesFixture() {
    dir_ = fs::temp_directory_path() /
           ("aero-files-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count_));
    fs::create_directories(dir_);
    vars_["AEROSCRIBBLE_DRIVE_X"] = Utf8Of(dir_.wstring());
    // The history that saves and Delete keep, beside the drive and not in the user's folders.
    state_ = dir_.wstring() + L"-state";
    vars_["LOCALAPPDATA"] = Utf8Of(state_.wstring());
    vars_["TEMP"] = Utf8Of(state_.wstring());
  }
  ~FilesFixture() override {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir_, ec)) {
      SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(dir_, ec);
    fs::remove_all(state_, ec);
  }

  Environment env() const {
    return [vars = vars_](const std::string& name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }
  void put(const fs::path& name, const std::string& bytes) const {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string text(const fs::path& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The names in the folder as Windows spells them, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_))
      out.push_back(Utf8Of(e.path().filename().wstring()));
    std::sort(out.begin(), out.end());
    return out;
  }
  void read_only(const fs::path& name) const {
    SetFileAttributesW((dir_ / name).c_str(), FILE_ATTRIBUTE_READONLY);
  }
  FileStamp loaded(WinFileSystem& files, std::string_view name) const {
    int h = 0;
    FileStamp stamp;
    EXPECT_EQ(files.open(name, 0, h), 0) << name;
    EXPECT_EQ(files.stamp(h, stamp), 0);
    files.close(h);
    return stamp;
  }

  static inline int count_ = 0;
  fs::path dir_;
  fs::path state_;  // the history's folders, beside dir_
  std::map<std::string, std::string> vars_;
};

std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST_F(FilesFixture, OpensCreatesReadsAndWritesByDosNames) {
  WinFileSystem files(dir_, env());
  int h = 0;
  ASSERT_EQ(files.create("x:\\new.mem", 0, h), 0);
  int done = 0;
  EXPECT_EQ(files.write(h, Bytes("abc").data(), 3, done), 0);
  EXPECT_EQ(done, 3);
  files.close(h);
  // A new file is stored in upper case; Windows finds it in any case.
  EXPECT_EQ(names(), std::vector<std::string>{"NEW.MEM"});
  ASSERT_EQ(files.open("X:/New.Mem", 0, h), 0);
  uint8_t buf[8] = {};
  EXPECT_EQ(files.read(h, buf, 8, done), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), done), "abc");
  // A handle opened for reading writes nothing.
  EXPECT_NE(files.write(h, buf, 1, done), 0);
  files.close(h);
  EXPECT_EQ(files.read(h, buf, 1, done), 6);

  put("FLY\\Long Folder Name\\OLD.MEM", "old");
  struct Case {
    const char* name;
    int access;
    int code;
  } cases[] = {
      {"X:\\FLY\\LONG FOLDER NAME\\old.mem", 2, 0},
      {"X:\\FLY\\..\\FLY\\.\\Long Folder Name\\OLD.MEM", 0, 0},
      {"X:\\MISSING.MEM", 0, 2},
      {"X:\\NOWHERE\\OLD.MEM", 0, 3},
      {"X:\\..\\OLD.MEM", 0, 3},
      {"X:\\FLY\\\\OLD.MEM", 0, 3},
      {"X:\\FLY", 0, 5},
      {"X:\\NUL", 2, 5},
      {"X:\\NEW.MEM", 3, 12},
  };
  for (const Case& c : cases) {
    h = 0;
    EXPECT_EQ(files.open(c.name, c.access, h), c.code) << c.name;
    EXPECT_EQ(h != 0, c.code == 0) << c.name;
    files.close(h);
  }
  // An existing file is emptied by create, and never by create_new.
  EXPECT_EQ(files.create_new("X:\\NEW.MEM", 0, h), 80);
  EXPECT_EQ(text("NEW.MEM"), "abc");
  ASSERT_EQ(files.create_new("X:\\NEWER.MEM", 0, h), 0);
  files.close(h);
  ASSERT_EQ(files.create("X:\\NEW.MEM", 0, h), 0);
  files.close(h);
  EXPECT_EQ(text("NEW.MEM"), "");
}

TEST_F(FilesFixture, DrivesAreRealOrMappedAndNamesWithoutOneStartAtTheCurrentDirectory) {
  WinFileSystem files(dir_, env());
  int h = 0;
  // The real drive and folder this fixture's folder is on, named without a mapping.
  const std::string real = Utf8Of(dir_.wstring()) + "\\REAL.MEM";
  ASSERT_EQ(files.create(real, 0, h), 0) << real;
  files.close(h);
  ASSERT_EQ(files.create("\\SLASH.MEM", 0, h), 0);
  files.close(h);
  ASSERT_EQ(files.create("BARE.MEM", 0, h), 0);
  files.close(h);
  EXPECT_EQ(names(), (std::vector<std::string>{"BARE.MEM", "REAL.MEM", "SLASH.MEM"}));
}

TEST_F(FilesFixture, RefusesEveryLastNameThatIsNotEightThree) {
  put("LONGNAME1.MEM", "long");
  put("A.MEMO", "long");
  WinFileSystem files(dir_, env());
  for (const char* name : {"X:\\LONGNAME1.MEM", "X:\\A.MEMO", "X:\\.HIDDEN", "X:\\A.B.C",
                           "X:\\TRAIL .MEM", "X:\\A*.MEM", "X:\\"}) {
    int h = 0;
    EXPECT_EQ(files.open(name, 0, h), 3) << name;
    EXPECT_EQ(files.create(name, 0, h), 3) << name;
    EXPECT_EQ(files.remove(name), 3) << name;
    EXPECT_EQ(files.save(name, Bytes("x"), FileStamp{}), 3) << name;
  }
  EXPECT_EQ(files.rename("X:\\A.MEMO", "X:\\A.MEM"), 3);
  EXPECT_EQ(text("LONGNAME1.MEM"), "long");
  EXPECT_EQ(text("A.MEMO"), "long");
}

TEST_F(FilesFixture, TheReadOnlyAttributeRefusesEveryChange) {
  put("RO.MEM", "kept");
  read_only("RO.MEM");
  WinFileSystem files(dir_, env());
  const FileStamp stamp = loaded(files, "X:\\RO.MEM");
  int h = 0;
  EXPECT_EQ(files.open("X:\\RO.MEM", 1, h), 5);
  EXPECT_EQ(files.open("X:\\RO.MEM", 2, h), 5);
  EXPECT_EQ(files.create("X:\\RO.MEM", 0, h), 5);
  EXPECT_EQ(files.remove("X:\\RO.MEM"), 5);
  EXPECT_EQ(files.rename("X:\\RO.MEM", "X:\\RW.MEM"), 5);
  EXPECT_EQ(files.save("X:\\RO.MEM", Bytes("new"), stamp), 5);
  EXPECT_EQ(names(), std::vector<std::string>{"RO.MEM"});
  EXPECT_EQ(text("RO.MEM"), "kept");
  // A file created read-only is written through its handle and refuses changes after.
  ASSERT_EQ(files.create("X:\\MADE.MEM", 1, h), 0);
  int done = 0;
  EXPECT_EQ(files.write(h, Bytes("ab").data(), 2, done), 0);
  files.close(h);
  EXPECT_EQ(text("MADE.MEM"), "ab");
  EXPECT_EQ(files.open("X:\\MADE.MEM", 1, h), 5);
}

TEST_F(FilesFixture, RenameNeverReplaces) {
  put("A.MEM", "a");
  put("b.mem", "b");
  fs::create_directories(dir_ / "OTHER");
  vars_["AEROSCRIBBLE_DRIVE_Y"] = Utf8Of((dir_ / "OTHER").wstring());
  WinFileSystem files(dir_, env());
  EXPECT_EQ(files.rename("X:\\A.MEM", "X:\\B.MEM"), 5);
  EXPECT_EQ(files.rename("X:\\A.MEM", "X:\\a.mem"), 5);
  EXPECT_EQ(files.rename("X:\\MISSING.MEM", "X:\\C.MEM"), 2);
  EXPECT_EQ(files.rename("X:\\A.MEM", "Y:\\A.MEM"), 17);
  EXPECT_EQ(text("A.MEM"), "a");
  EXPECT_EQ(text("b.mem"), "b");
  EXPECT_EQ(files.rename("x:\\a.mem", "X:\\c.mem"), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"C.MEM", "OTHER", "b.mem"}));
  EXPECT_EQ(text("C.MEM"), "a");
}

TEST_F(FilesFixture, SaveReplacesTheImageAndKeepsTheTail) {
  put("MEMO.MEM", "0123456789");
  WinFileSystem files(dir_, env());
  // As an editor saves: the file open and locked while it is replaced.
  int h = 0, held = 0;
  ASSERT_EQ(files.open("X:\\MEMO.MEM", 0, h), 0);
  FileStamp stamp;
  ASSERT_EQ(files.stamp(h, stamp), 0);
  ASSERT_EQ(files.lock(h, held), 0);
  ASSERT_EQ(files.save("X:\\memo.mem", Bytes("ab"), stamp), 0);
  files.close(h);
  files.unlock(held);
  EXPECT_EQ(text("MEMO.MEM"), "ab23456789");
  // No temporary file stays behind, and the memo does not take the hidden mark of one.
  EXPECT_EQ(names(), std::vector<std::string>{"MEMO.MEM"});
  EXPECT_EQ(GetFileAttributesW((dir_ / "MEMO.MEM").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(files.save("X:\\MEMO.MEM", Bytes("a longer text"), loaded(files, "X:\\MEMO.MEM")), 0);
  EXPECT_EQ(text("MEMO.MEM"), "a longer text");
  EXPECT_EQ(files.save("X:\\GONE.MEM", Bytes("x"), FileStamp{}), 2);
  EXPECT_EQ(files.save("X:\\GONE\\GONE.MEM", Bytes("x"), FileStamp{}), 2);
  EXPECT_EQ(names(), std::vector<std::string>{"MEMO.MEM"});
}

TEST_F(FilesFixture, SaveRefusesAFileChangedSinceItWasLoaded) {
  WinFileSystem files(dir_, env());
  struct Case {
    const char* what;
    void (*change)(const fs::path& file);
  } cases[] = {
      {"written longer", [](const fs::path& f) { std::ofstream(f, std::ios::app) << "more"; }},
      {"replaced by another file of the same bytes",
       [](const fs::path& f) {
         const fs::path other = f.parent_path() / "OTHER.TMP";
         std::ofstream(other, std::ios::binary) << "original";
         // The file's time as well, so that only the file index tells them apart.
         HANDLE a = CreateFileW(f.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                nullptr);
         FILETIME written{};
         GetFileTime(a, nullptr, nullptr, &written);
         CloseHandle(a);
         HANDLE b =
             CreateFileW(other.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         SetFileTime(b, nullptr, nullptr, &written);
         CloseHandle(b);
         MoveFileExW(other.c_str(), f.c_str(), MOVEFILE_REPLACE_EXISTING);
       }},
  };
  for (const Case& c : cases) {
    put("MEMO.MEM", "original");
    const FileStamp stamp = loaded(files, "X:\\MEMO.MEM");
    c.change(dir_ / "MEMO.MEM");
    const std::string now = text("MEMO.MEM");
    EXPECT_EQ(files.save("X:\\MEMO.MEM", Bytes("edit"), stamp), 34) << c.what;
    EXPECT_EQ(text("MEMO.MEM"), now) << c.what;
    EXPECT_EQ(names(), std::vector<std::string>{"MEMO.MEM"}) << c.what;
  }
}

TEST_F(FilesFixture, TheLockKeepsASecondFileSystemOutButNotItsReadsAndWrites) {
  put("MEMO.MEM", "text");
  WinFileSystem first(dir_, env());
  WinFileSystem second(dir_, env());
  int h1 = 0, h2 = 0, lock1 = 0, lock2 = 0;
  ASSERT_EQ(first.open("X:\\MEMO.MEM", 0, h1), 0);
  ASSERT_EQ(first.lock(h1, lock1), 0);
  EXPECT_NE(lock1, 0);
  // Held after the handle it was taken on is closed.
  first.close(h1);
  ASSERT_EQ(second.open("X:\\MEMO.MEM", 2, h2), 0);
  EXPECT_EQ(second.lock(h2, lock2), 32);
  EXPECT_EQ(lock2, 0);
  // The lock covers no byte of the text: another program reads and writes it.
  int done = 0;
  EXPECT_EQ(second.write(h2, Bytes("TE").data(), 2, done), 0);
  EXPECT_EQ(done, 2);
  uint8_t buf[4] = {};
  EXPECT_EQ(second.read(h2, buf, 4, done), 0);
  EXPECT_EQ(done, 2);
  first.unlock(lock1);
  EXPECT_EQ(second.lock(h2, lock2), 0);
  second.close(h2);
  second.unlock(lock2);
  EXPECT_EQ(text("MEMO.MEM"), "TExt");
}

TEST_F(FilesFixture, AnOpenFileStopsNoOtherProgram) {
  put("MEMO.MEM", "text");
  WinFileSystem files(dir_, env());
  int h = 0, held = 0;
  ASSERT_EQ(files.open("X:\\MEMO.MEM", 0, h), 0);
  ASSERT_EQ(files.lock(h, held), 0);
  // Another program opens the file for writing as the C library does, writes, and deletes it.
  HANDLE w = CreateFileW((dir_ / "MEMO.MEM").c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(w, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(w, "TEXT", 4, &n, nullptr)) << GetLastError();
  CloseHandle(w);
  EXPECT_EQ(text("MEMO.MEM"), "TEXT");
  EXPECT_TRUE(DeleteFileW((dir_ / "MEMO.MEM").c_str())) << GetLastError();
  files.close(h);
  files.unlock(held);
  EXPECT_EQ(names(), std::vector<std::string>{});
}

TEST_F(FilesFixture, FindListsOnlyEightThreeNamesInUpperCase) {
  put("a.mem", "");
  put("B.MEM", "");
  put("longname.memo", "");
  put("Long Name.mem", "");
  put("C.TXT", "");
  put("RO.MEM", "");
  put("HID.MEM", "");
  read_only("RO.MEM");
  SetFileAttributesW((dir_ / "HID.MEM").c_str(), FILE_ATTRIBUTE_HIDDEN);
  fs::create_directories(dir_ / "sub.mem");
  fs::create_directories(dir_ / "EMPTY");
  WinFileSystem files(dir_, env());
  auto found = [&](const char* pattern, uint8_t mask, int expected_code) {
    std::vector<DirEntry> out;
    EXPECT_EQ(files.find(pattern, mask, out), expected_code) << pattern;
    std::map<std::string, int> named;
    for (const DirEntry& e : out) named[e.name] = e.attr & ~32;
    return named;
  };
  EXPECT_EQ(found("X:\\*.MEM", 0, 0),
            (std::map<std::string, int>{{"A.MEM", 0}, {"B.MEM", 0}, {"RO.MEM", 1}}));
  EXPECT_EQ(found("x:\\*.mem", 16 | 2, 0),
            (std::map<std::string, int>{
                {"A.MEM", 0}, {"B.MEM", 0}, {"HID.MEM", 2}, {"RO.MEM", 1}, {"SUB.MEM", 16}}));
  EXPECT_EQ(found("X:\\?.*", 0, 0),
            (std::map<std::string, int>{{"A.MEM", 0}, {"B.MEM", 0}, {"C.TXT", 0}}));
  EXPECT_EQ(found("X:\\*.DOC", 16, 18), (std::map<std::string, int>{}));
  EXPECT_EQ(found("X:\\EMPTY\\*.*", 16, 18), (std::map<std::string, int>{}));
  EXPECT_EQ(found("X:\\NOWHERE\\*.*", 16, 3), (std::map<std::string, int>{}));
  EXPECT_EQ(found("X:\\LONGNAME1.*", 16, 3), (std::map<std::string, int>{}));
}

// A text that could not be saved is kept as an unsaved entry of the file's history, in the
// user's local folder; with no place for it, the file system says so and remembers it.
TEST_F(FilesFixture, KeepsACopyInTheUsersLocalFolder) {
  vars_["LOCALAPPDATA"] = Utf8Of(dir_.wstring());
  fs::create_directories(dir_ / "FLY");
  WinFileSystem files(dir_, env());
  std::string first, second;
  ASSERT_EQ(files.keep_copy("X:\\FLY\\memo.mem", Bytes("unsaved"), first), 0);
  ASSERT_EQ(files.keep_copy("X:\\FLY\\memo.mem", Bytes("again"), second), 0);
  EXPECT_NE(first, second);
  const std::wstring local = (dir_ / "aeroscribble" / "history").wstring();
  EXPECT_EQ(WideOf(second).rfind(local, 0), 0u) << second;
  std::ifstream in(fs::path(WideOf(second)), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "again");
  vars_.erase("LOCALAPPDATA");
  vars_["TEMP"] = Utf8Of((dir_ / "OTHER").wstring());
  put("OTHER", "a file, not a folder");
  WinFileSystem nowhere(dir_, env());
  EXPECT_NE(nowhere.keep_copy("X:\\MEMO.MEM", Bytes("x"), first), 0);
  EXPECT_EQ(first, "");
  EXPECT_EQ(nowhere.copies_lost().size(), 1u);
}

TEST_F(FilesFixture, RestoreMakesANewFileWholeOrReplacesAnOldOneAsASaveDoes) {
  WinFileSystem files(dir_, env());
  ASSERT_EQ(files.restore("x:\\new.mem", Bytes("restored")), 0);
  EXPECT_EQ(names(), std::vector<std::string>{"NEW.MEM"});
  EXPECT_EQ(text("NEW.MEM"), "restored");
  // A file that is there is replaced as a save replaces it (its old bytes kept first), and no
  // temporary file is left beside it.
  EXPECT_EQ(files.restore("X:\\NEW.MEM", Bytes("other")), 0);
  EXPECT_EQ(text("NEW.MEM"), "other");
  EXPECT_EQ(names(), std::vector<std::string>{"NEW.MEM"});
  EXPECT_EQ(files.restore("X:\\NOWHERE\\A.MEM", Bytes("x")), 3);
  EXPECT_EQ(files.restore("X:\\LONGNAME12.MEM", Bytes("x")), 3);
}

TEST_F(FilesFixture, TheHostPathOfANameIsTheFileOrWhereANewOneGoes) {
  put("FLY\\old.mem", "old");
  WinFileSystem files(dir_, env());
  int error = -1;
  EXPECT_EQ(files.host_path("X:\\FLY\\OLD.MEM", error), dir_ / "FLY" / "OLD.MEM");
  EXPECT_EQ(error, 0);
  // A file not there yet: its name in upper case, as create stores it.
  EXPECT_EQ(files.host_path("X:\\fly\\new.mem", error)->filename(), "NEW.MEM");
  EXPECT_EQ(files.host_path("X:\\FLY\\NOT A DOS NAME.MEM", error), std::nullopt);
  EXPECT_EQ(error, 3);
}

}  // namespace
}  // namespace aero::host
