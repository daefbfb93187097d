#include "services/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rig/rig.h"

namespace aero {
namespace {

using namespace std::string_literals;
using Entries = std::vector<std::pair<std::string, int>>;  // name and attribute

// A file system that records what reaches it and answers as told.
class RecordingFileSystem final : public FileSystem {
 public:
  // Only the name and the access value are logged, so a test sees nothing here of any other
  // argument given to FileOpen.
  int open(std::string_view name, int access, int& handle) override {
    calls.push_back("open " + std::string(name) + " " + std::to_string(access));
    handle = 7;  // a failing host may leave anything here
    return answer;
  }
  int create(std::string_view name, int attr, int& handle) override {
    calls.push_back("create " + std::string(name) + " " + std::to_string(attr));
    handle = 7;
    return answer;
  }
  // The full count is reported as done even when answer is a failure, and the buffer is never
  // filled. A caller that trusted done without looking at the result would claim bytes it did not
  // get.
  int read(int, uint8_t*, int count, int& done) override {
    calls.push_back("read " + std::to_string(count));
    done = count;
    return answer;
  }
  int write(int, const uint8_t*, int count, int& done) override {
    calls.push_back("write " + std::to_string(count));
    done = count;
    return answer;
  }
  void close(int) override { calls.push_back("close"); }
  int remove(std::string_view name) override {
    calls.push_back("remove " + std::string(name));
    return answer;
  }
  int rename(std::string_view from, std::string_view to) override {
    calls.push_back("rename " + std::string(from) + " " + std::string(to));
    return answer;
  }
  int create_new(std::string_view name, int attr, int& handle) override {
    calls.push_back("create_new " + std::string(name) + " " + std::to_string(attr));
    handle = 7;
    return answer;
  }
  int stamp(int, FileStamp&) override {
    calls.push_back("stamp");
    return answer;
  }
  int lock(int, int& lock) override {
    calls.push_back("lock");
    lock = 3;
    return answer;
  }
  void unlock(int lock) override { calls.push_back("unlock " + std::to_string(lock)); }
  // Only the size of the image is logged, not its bytes, and the stamp is ignored.
  int save(std::string_view name, std::span<const uint8_t> image, const FileStamp&) override {
    calls.push_back("save " + std::string(name) + " " + std::to_string(image.size()));
    return answer;
  }
  int keep_copy(std::string_view name, std::span<const uint8_t> image, std::string&) override {
    calls.push_back("keep_copy " + std::string(name) + " " + std::to_string(image.size()));
    return answer;
  }
  // The attribute mask is not logged, and entries is handed over even when answer is a failure.
  int find(std::string_view pattern, uint8_t, std::vector<DirEntry>& out) override {
    calls.push_back("find " + std::string(pattern));
    out = entries;
    return answer;
  }

  // One code serves every call that returns a result: 0 is success, anything else the error the
  // host is to report. Set it before the call under test.
  int answer = 0;
  std::vector<DirEntry> entries;
  std::vector<std::string> calls;
};

// The presets 77 and 55 must survive, so a caller cannot read a zero-count transfer as having set
// error to 0. The empty call list shows that the request stops in the layer and never reaches the
// host.
TEST(FilesLayer, CountZeroTouchesNeitherFileNorOutputs) {
  RecordingFileSystem fs;
  Files files(fs);
  std::vector<uint8_t> block(16, 0xAA);
  int16_t bytes = 77, error = 55;
  files.FileReadBlock(3, block, 0, bytes, error);
  files.FileWriteBlock(3, block, 0, bytes, error);
  EXPECT_EQ(bytes, 77);
  EXPECT_EQ(error, 55);
  EXPECT_EQ(fs.calls, std::vector<std::string>{});
  EXPECT_EQ(block, std::vector<uint8_t>(16, 0xAA));
}

// Each name carries a NUL, some with text behind it, and the log must show only what stands before
// it. Access 6 is binary 110 and arrives as 2, so the bit worth 4 has been dropped.
TEST(FilesLayer, NamesEndAtTheirFirstNulAndOnlyLowAccessBitsPass) {
  RecordingFileSystem fs;
  Files files(fs);
  int16_t handle = -1, error = -1;
  files.FileOpen("A.MEM\0JUNK"s, 6, 3, handle, error);
  files.FileCreate("B.MEM\0"s, 0, handle, error);
  files.FileDelete("C.MEM\0D.MEM"s, error);
  files.FileRename("E.MEM\0x"s, "F.MEM\0y"s, error);
  files.FindFirst("*.MEM\0"s, 30);
  EXPECT_EQ(fs.calls, (std::vector<std::string>{"open A.MEM 2", "create B.MEM 0", "remove C.MEM",
                                                "rename E.MEM F.MEM", "find *.MEM"}));
}

// The host leaves 7 in the handle although it fails, and the caller starts with -1. A result of 0
// can therefore come only from the layer clearing it, which lets callers treat 0 as no open file.
TEST(FilesLayer, FailedOpenOrCreateGivesHandleZero) {
  RecordingFileSystem fs;
  fs.answer = 5;
  Files files(fs);
  int16_t handle = -1, error = 0;
  files.FileOpen("A.MEM\0"s, 0, 0, handle, error);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(error, 5);
  handle = -1;
  files.FileCreate("A.MEM\0"s, 0, handle, error);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(error, 5);
}

// The host claims all 8 bytes done together with error 6. The layer must pass the error on but
// give 0 bytes, overwriting the preset 3 in both directions of transfer.
TEST(FilesLayer, HostFailureOfATransferGivesNoBytes) {
  RecordingFileSystem fs;
  fs.answer = 6;
  Files files(fs);
  std::vector<uint8_t> block(8);
  int16_t bytes = 3, error = 0;
  files.FileReadBlock(9, block, 8, bytes, error);
  EXPECT_EQ(bytes, 0);
  EXPECT_EQ(error, 6);
  bytes = 3;
  files.FileWriteBlock(9, block, 8, bytes, error);
  EXPECT_EQ(bytes, 0);
  EXPECT_EQ(error, 6);
}

// The file services over the host file system in a fresh directory.
class FilesTest : public ::testing::Test {
 protected:
  // The history and its fallback in a folder of the test's own, beside the directory.
  FilesTest()
      : fs_(dir_.path(), [this](const std::string& key) -> std::optional<std::string> {
          // Any other variable reads as unset, so the user's real environment has no influence
          // through this lookup.
          if (key == "XDG_STATE_HOME") return (state_ / "state").string();
          if (key == "TMPDIR") return (state_ / "tmp").string();
          return std::nullopt;
        }) {}

  // Byte i is the letter at i modulo 26, so a read from the wrong offset shows up unless it is off
  // by a multiple of 26. The content is returned for comparison later.
  std::string make_file(const std::string& name, size_t size) {
    std::string bytes(size, ' ');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    dir_.write(name, bytes);
    return bytes;
  }
  // The ASSERT returns from this helper only; the calling test is marked failed but runs on.
  void make_read_only(const std::string& name) {
    std::error_code error;
    std::filesystem::permissions(dir_ / name, std::filesystem::perms(0444), error);
    ASSERT_FALSE(error) << error.message();
  }

  // The order of these members matters. Both directories must exist before fs_ is built on them,
  // and files_ is bound to fs_; destruction runs the other way, so the directories go last.
  rig::TempDir dir_;
  rig::TempDir state_;
  rig::HostFileSystem fs_;
  Files files_{fs_};
};

// A read that gets fewer bytes than asked gives error -1 along with the bytes it did get: 100 of
// 1278 is a short read, and an empty file gives 0 and -1. A longer file of 2000 bytes just stops
// at the count, with error 0.
TEST_F(FilesTest, ReadBlockReportsShortReads) {
  struct Case {
    size_t file_size;
    int16_t count;
    int16_t bytes, error;
  } cases[] = {
      {100, 1278, 100, -1},
      {1278, 1278, 1278, 0},
      {2000, 1278, 1278, 0},
      {0, 1278, 0, -1},
  };
  for (const Case& c : cases) {
    std::string content = make_file("MEMO.MEM", c.file_size);
    int16_t handle = 0, error = 99;
    files_.FileOpen("MEMO.MEM\0"s, 0, 0, handle, error);
    ASSERT_EQ(error, 0);
    ASSERT_NE(handle, 0);
    std::vector<uint8_t> block(1278, 0);
    int16_t bytes = -5;
    files_.FileReadBlock(handle, block, c.count, bytes, error);
    files_.FileClose(handle);
    EXPECT_EQ(bytes, c.bytes) << "file of " << c.file_size;
    EXPECT_EQ(error, c.error) << "file of " << c.file_size;
    EXPECT_EQ(std::string(block.begin(), block.begin() + c.bytes), content.substr(0, c.bytes));
  }
}

TEST_F(FilesTest, ReadsContinueAtTheFilePosition) {
  std::string content = make_file("MEMO.MEM", 30);
  int16_t handle = 0, error = 0, bytes = 0;
  files_.FileOpen("MEMO.MEM\0"s, 0, 0, handle, error);
  std::vector<uint8_t> block(20);
  // This takes bytes 0 to 19 of 30. The next call finds only 10 left and puts them at the start of
  // the same block, so the final check compares the first 10 bytes with the content from offset
  // 20.
  files_.FileReadBlock(handle, block, 20, bytes, error);
  files_.FileReadBlock(handle, block, 20, bytes, error);
  files_.FileClose(handle);
  EXPECT_EQ(bytes, 10);
  EXPECT_EQ(error, -1);
  EXPECT_EQ(std::string(block.begin(), block.begin() + 10), content.substr(20));
}

TEST_F(FilesTest, WritingBackNeverTruncates) {
  std::string content = make_file("MEMO.MEM", 1278);
  int16_t handle = 0, error = 0, bytes = 0;
  files_.FileOpen("MEMO.MEM\0"s, 2, 0, handle, error);
  ASSERT_EQ(error, 0);
  std::vector<uint8_t> block(10, 'Z');
  files_.FileWriteBlock(handle, block, 10, bytes, error);
  EXPECT_EQ(bytes, 10);
  EXPECT_EQ(error, 0);
  // On DOS a write of zero bytes cuts the file at its current position, here 10. The layer must
  // not let that happen: the remaining 1268 bytes have to stay.
  files_.FileWriteBlock(handle, block, 0, bytes, error);
  files_.FileClose(handle);
  EXPECT_EQ(dir_.read("MEMO.MEM"), std::string(10, 'Z') + content.substr(10));
}

// The two failures are told apart: 2 when the directory exists but the file does not, 3 when the
// directory itself is missing. Opening must not create the file; only FileCreate does.
TEST_F(FilesTest, MissingFileIsNotFoundUntilCreated) {
  int16_t handle = 9, error = 0;
  files_.FileOpen("NEW.MEM\0"s, 0, 0, handle, error);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(error, 2);
  files_.FileOpen("NODIR\\NEW.MEM\0"s, 0, 0, handle, error);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(error, 3);

  files_.FileCreate("NEW.MEM\0"s, 0, handle, error);
  EXPECT_EQ(error, 0);
  EXPECT_NE(handle, 0);
  std::vector<uint8_t> block(1278, ' ');
  int16_t bytes = 0;
  files_.FileWriteBlock(handle, block, 1278, bytes, error);
  files_.FileClose(handle);
  EXPECT_EQ(bytes, 1278);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(dir_.read("NEW.MEM"), std::string(1278, ' '));
}

TEST_F(FilesTest, CreateEmptiesAnExistingFile) {
  make_file("MEMO.MEM", 500);
  int16_t handle = 0, error = 0;
  files_.FileCreate("MEMO.MEM\0"s, 0, handle, error);
  files_.FileClose(handle);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(dir_.read("MEMO.MEM"), "");
}

// Handle 0, a number never given out and a second close must all pass quietly. The read afterwards
// proves the handle is really gone, with error 6 for an invalid handle.
TEST_F(FilesTest, ClosingAHandleThatIsNotOpenDoesNothing) {
  files_.FileClose(0);
  files_.FileClose(12345);
  int16_t handle = 0, error = 0;
  files_.FileCreate("A.MEM\0"s, 0, handle, error);
  files_.FileClose(handle);
  files_.FileClose(handle);
  std::vector<uint8_t> block(4);
  int16_t bytes = 1;
  files_.FileReadBlock(handle, block, 4, bytes, error);
  EXPECT_EQ(error, 6);
}

// Permission bits do not stop root on a POSIX system, so when the tests run as root the 5 has to
// come from a check of the file's mode, not from a refusal by the system.
TEST_F(FilesTest, ReadOnlyFileIsRefusedForChangesEvenToRoot) {
  std::string content = make_file("LOCKED.MEM", 50);
  make_read_only("LOCKED.MEM");
  make_file("OTHER.MEM", 5);
  struct Case {
    const char* what;
    int16_t expected;
    std::function<int16_t()> run;
  } cases[] = {
      {"open for writing", 5,
       [&] {
         int16_t handle = 0, error = 0;
         files_.FileOpen("LOCKED.MEM\0"s, 1, 0, handle, error);
         EXPECT_EQ(handle, 0);
         return error;
       }},
      {"open for reading and writing", 5,
       [&] {
         int16_t handle = 0, error = 0;
         files_.FileOpen("LOCKED.MEM\0"s, 2, 0, handle, error);
         EXPECT_EQ(handle, 0);
         return error;
       }},
      {"create over it", 5,
       [&] {
         int16_t handle = 0, error = 0;
         files_.FileCreate("LOCKED.MEM\0"s, 0, handle, error);
         EXPECT_EQ(handle, 0);
         return error;
       }},
      {"delete", 5,
       [&] {
         int16_t error = 0;
         files_.FileDelete("LOCKED.MEM\0"s, error);
         return error;
       }},
      {"rename", 5,
       [&] {
         int16_t error = 0;
         files_.FileRename("LOCKED.MEM\0"s, "FREE.MEM\0"s, error);
         return error;
       }},
      {"open for reading", 0,
       [&] {
         int16_t handle = 0, error = 0;
         files_.FileOpen("LOCKED.MEM\0"s, 0, 0, handle, error);
         files_.FileClose(handle);
         return error;
       }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.run(), c.expected) << c.what;
    // The error code alone is not enough: a create could have emptied the file before failing, and
    // a rename or delete could have taken effect. Content and listing are therefore compared after
    // every case.
    EXPECT_EQ(dir_.read("LOCKED.MEM"), content) << c.what;
    EXPECT_EQ(dir_.list(), (std::vector<std::string>{"LOCKED.MEM", "OTHER.MEM"})) << c.what;
  }
}

// Attribute 1 applies to later opens, not to the handle that created the file: three bytes can
// still be written through it, while a new open with access 2 gets error 5.
TEST_F(FilesTest, CreateWithTheReadOnlyAttribute) {
  int16_t handle = 0, error = 0, bytes = 0;
  files_.FileCreate("RO.MEM\0"s, 1, handle, error);
  ASSERT_EQ(error, 0);
  std::vector<uint8_t> block(3, 'q');
  files_.FileWriteBlock(handle, block, 3, bytes, error);
  files_.FileClose(handle);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(dir_.read("RO.MEM"), "qqq");
  files_.FileOpen("RO.MEM\0"s, 2, 0, handle, error);
  EXPECT_EQ(error, 5);
}

// A new name is stored in upper case, and an existing file is found whatever the case of the name
// given. Once it is gone, both deleting and renaming it report 2.
TEST_F(FilesTest, DeleteAndRename) {
  make_file("OLD.MEM", 20);
  int16_t error = 99;
  files_.FileRename("OLD.MEM\0"s, "new.mem\0"s, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(dir_.list(), (std::vector<std::string>{"NEW.MEM"}));
  files_.FileDelete("New.Mem\0"s, error);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(dir_.list().empty());
  files_.FileDelete("NEW.MEM\0"s, error);
  EXPECT_EQ(error, 2);
  files_.FileRename("NEW.MEM\0"s, "OTHER.MEM\0"s, error);
  EXPECT_EQ(error, 2);
}

// A clash is found without regard to case, so SECOND.MEM collides with second.mem, which a
// case-sensitive host would take for two files. Renaming a file to its own name is refused too.
// Only a nonzero error is required, not a particular code.
TEST_F(FilesTest, RenameOntoAnExistingNameLeavesBothFiles) {
  std::string first = make_file("FIRST.MEM", 10);
  std::string second(7, 's');
  dir_.write("second.mem", second);  // stored in lower case by another program
  for (const char* target : {"SECOND.MEM", "second.mem", "FIRST.MEM"}) {
    int16_t error = 0;
    files_.FileRename("FIRST.MEM\0"s, std::string(target) + '\0', error);
    EXPECT_NE(error, 0) << target;
    EXPECT_EQ(dir_.list(), (std::vector<std::string>{"FIRST.MEM", "second.mem"})) << target;
    EXPECT_EQ(dir_.read("FIRST.MEM"), first) << target;
    EXPECT_EQ(dir_.read("second.mem"), second) << target;
  }
}

// Records count from 1 and are as long as the string given, so record n starts at (n - 1) *
// length. Record 3 of 70 characters starts at 140, and as each byte of the block holds its own
// index, the values read are 140 to 209.
TEST(FilesRecords, GetAndPutRecordUseTheStringLength) {
  std::vector<uint8_t> block(256);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);

  std::string line(70, '?');
  GetRecord(block, 3, line);
  for (int k = 0; k < 70; ++k) EXPECT_EQ(static_cast<uint8_t>(line[k]), 140 + k) << k;

  std::string one(1, '?');
  GetRecord(block, 1, one);
  EXPECT_EQ(one, std::string(1, '\0'));
  GetRecord(block, 256, one);
  EXPECT_EQ(static_cast<uint8_t>(one[0]), 255);

  PutRecord(block, 1, "MEMO23-A.MEM");
  EXPECT_EQ(std::string(block.begin(), block.begin() + 12), "MEMO23-A.MEM");
  // Byte 12 still holds its index, which shows that no terminator or length is written after the
  // 12 characters.
  EXPECT_EQ(block[12], 12);
  PutRecord(block, 2, "ABCDEFGHIJKL");
  EXPECT_EQ(std::string(block.begin() + 12, block.begin() + 24), "ABCDEFGHIJKL");
  EXPECT_EQ(block[24], 24);
}

// The block is a window on bytes 10 to 19 of a larger buffer, so a stray write lands in memory the
// test can inspect. Block bytes 6 to 9 are backing bytes 16 to 19, and offset -2 would be backing
// byte 8.
TEST(FilesRecords, BytesOutsideTheBlockAreNotTouched) {
  std::vector<uint8_t> backing(30, 0xEE);
  std::span<uint8_t> block(backing.data() + 10, 10);
  PutRecord(block, 2, "abcdef");  // bytes 6-11: the last two would fall outside
  EXPECT_EQ(std::string(backing.begin() + 16, backing.begin() + 20), "abcd");
  EXPECT_EQ(backing[20], 0xEE);
  PutRecord(block, 0, "zz");  // offset -2
  EXPECT_EQ(backing[8], 0xEE);
  EXPECT_EQ(backing[9], 0xEE);

  // Record 2 of 6 characters again covers bytes 6 to 11. The four inside the block are copied, and
  // the last two characters of the destination keep their dots.
  std::string dest = "......";
  GetRecord(block, 2, dest);
  EXPECT_EQ(dest, "abcd..");
}

// The directory search over a data directory of the test's own.
class FilesFindTest : public FilesTest {
 protected:
  FilesFindTest() { std::filesystem::create_directory(dir_ / "DATA"); }

  // Every name the search gives, with its attribute, in the order given.
  Entries search(const std::string& pattern, int16_t mask) {
    Entries found;
    for (int16_t status = files_.FindFirst(pattern + '\0', mask); status == 0;
         status = files_.FindNext()) {
      std::string name(12, ' ');
      int16_t count = files_.FoundName(name);
      found.emplace_back(name.substr(0, count), files_.FoundAttribute());
      // Stops a search that never reports its end after 101 entries, so that the test fails
      // instead of hanging.
      if (found.size() > 100) break;
    }
    return found;
  }
};

TEST_F(FilesFindTest, FindsEveryMatchOnceThenNoMoreFiles) {
  make_file("DATA/MEMO23-A.MEM", 1);
  make_file("DATA/x.mem", 1);
  make_file("DATA/NOTE.TXT", 1);
  auto found = search("DATA\\*.MEM", 30);
  // Directory order depends on the host, so the entries are sorted before they are compared.
  std::sort(found.begin(), found.end());
  const int written = rig::kWrittenAttribute;
  EXPECT_EQ(found, (Entries{{"MEMO23-A.MEM", written}, {"X.MEM", written}}));
  EXPECT_EQ(files_.FindNext(), 18);
  EXPECT_EQ(files_.FindNext(), 18);
}

// The mask decides whether directories are listed: 30 contains the bit 16 that OLD.MEM carries, 0
// does not. A read-only file is found under either mask, with 1 added to its attribute.
TEST_F(FilesFindTest, AttributesAndTheMask) {
  make_file("DATA/LOCKED.MEM", 1);
  make_read_only("DATA/LOCKED.MEM");
  std::filesystem::create_directory(dir_ / "DATA" / "OLD.MEM");
  auto with_dirs = search("DATA\\*.MEM", 30);
  std::sort(with_dirs.begin(), with_dirs.end());
  const int locked = 1 | rig::kWrittenAttribute;
  EXPECT_EQ(with_dirs, (Entries{{"LOCKED.MEM", locked}, {"OLD.MEM", 16}}));
  EXPECT_EQ(search("DATA\\*.MEM", 0), (Entries{{"LOCKED.MEM", locked}}));
}

// The destination must have room for the longest 8.3 name, 8 + 1 + 3 characters, even when the
// name found is shorter; otherwise the count is -1 and nothing is written. A short name replaces
// only its own characters, without padding, so callers must cut at the returned count.
TEST_F(FilesFindTest, FoundNameNeedsTwelveCharacters) {
  make_file("DATA/MEMO23-A.MEM", 1);
  make_file("DATA/X.MEM", 1);
  struct Case {
    std::string pattern, dest;
    int16_t count;
    std::string after;
  } cases[] = {
      {"MEMO23-A.MEM", std::string(11, ' '), -1, std::string(11, ' ')},
      {"MEMO23-A.MEM", std::string(12, ' '), 12, "MEMO23-A.MEM"},
      {"X.MEM", std::string(12, ' '), 5, "X.MEM       "},
      {"X.MEM", "ABCDEFGHIJKLMNOP", 5, "X.MEMFGHIJKLMNOP"},
      {"X.MEM", "", -1, ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(files_.FindFirst("DATA\\" + c.pattern + '\0', 30), 0) << c.pattern;
    std::string dest = c.dest;
    EXPECT_EQ(files_.FoundName(dest), c.count) << c.pattern << " into " << c.dest.size();
    EXPECT_EQ(dest, c.after) << c.pattern << " into " << c.dest.size();
  }
}

TEST_F(FilesFindTest, EmptyPatternMakesNoSearchAndKeepsTheCurrentEntry) {
  make_file("DATA/A.MEM", 1);
  make_file("DATA/B.MEM", 1);
  ASSERT_EQ(files_.FindFirst("DATA\\*.MEM\0"s, 30), 0);
  std::string first(12, ' ');
  files_.FoundName(first);

  // This pattern has no terminating NUL and is truly empty, which gives -1 and leaves the search
  // under way alone. A pattern of just the NUL is a real search and replaces it.
  EXPECT_EQ(files_.FindFirst("", 30), -1);
  std::string still(12, ' ');
  files_.FoundName(still);
  EXPECT_EQ(still, first);
  // The search itself goes on where it was.
  ASSERT_EQ(files_.FindNext(), 0);
  std::string second(12, ' ');
  files_.FoundName(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(files_.FindNext(), 18);
}

// Status 3 means that a directory in the path does not exist, 18 that it exists but nothing in it
// matches.
TEST_F(FilesFindTest, NothingToFind) {
  std::filesystem::create_directory(dir_ / "EMPTY");
  make_file("DATA/A.MEM", 1);
  struct Case {
    std::string pattern;
    int16_t status;
  } cases[] = {
      {"NODIR\\*.MEM", 3},
      {"DATA\\NODIR\\*.MEM", 3},
      {"EMPTY\\*.MEM", 18},
      {"DATA\\*.TXT", 18},
      {"", 3},  // the terminating zero alone is a search, for nothing
  };
  for (const Case& c : cases) {
    ASSERT_EQ(files_.FindFirst("DATA\\*.MEM\0"s, 30), 0);
    EXPECT_EQ(files_.FindFirst(c.pattern + '\0', 30), c.status) << c.pattern;
    // A failed search leaves nothing for FindNext to continue.
    EXPECT_EQ(files_.FindNext(), 18) << c.pattern;
  }
}

}  // namespace
}  // namespace aero
