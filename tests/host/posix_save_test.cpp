// The whole-file save, the exclusive create, stamps and locks of the host file system, and
// the recovery copies: what is on disk after each, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/posix_file_system.h"
#include "host/recovery.h"
#include "rig/rig.h"
#include "store/history.h"

namespace aero::host {
namespace {

namespace fs = std::filesystem;

using rig::Bytes;
using rig::Letters;

// A drive root ROOT with a directory OUTSIDE beside it, and a mapped drive D.
class PosixSave : public ::testing::Test {
 protected:
  PosixSave() {
    fs::create_directories(root_);
    fs::create_directories(top_ / "OUTSIDE");
    fs::create_directories(top_ / "DDRIVE");
    env_["AEROSCRIBBLE_DRIVE_D"] = (top_ / "DDRIVE").string();
    env_["XDG_STATE_HOME"] = (top_ / "state").string();
    env_["TMPDIR"] = (top_ / "tmp").string();
  }
  void put(const std::string& rel, const std::string& bytes) { top_.write(rel, bytes); }
  std::string get(const std::string& rel) { return top_.read(rel); }
  // The stamp of the file as the editor takes it when it reads it.
  FileStamp loaded(std::string_view name) {
    int handle = 0;
    EXPECT_EQ(fs_.open(name, 0, handle), 0) << name;
    FileStamp stamp;
    EXPECT_EQ(fs_.stamp(handle, stamp), 0);
    fs_.close(handle);
    return stamp;
  }
  std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // The fixture's settings, for another file system on the same directories.
  Environment env() { return rig::EnvironmentOf(env_); }

  rig::TempDir top_;
  fs::path root_ = top_ / "ROOT";
  std::map<std::string, std::string> env_;
  PosixFileSystem fs_{root_, rig::EnvironmentOf(env_)};
};

TEST_F(PosixSave, ReplacesTheImageKeepsTheTailModeAndLeavesNoTemporaryFile) {
  const std::string old = Letters(2000), image = Letters(1278, 'A');
  put("ROOT/MEMO1.MEM", old);
  ASSERT_EQ(::chmod((root_ / "MEMO1.MEM").c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(::stat((root_ / "MEMO1.MEM").c_str(), &before), 0);
  ASSERT_EQ(fs_.save("MEMO1.MEM", Bytes(image), loaded("MEMO1.MEM")), 0);
  EXPECT_TRUE(get("ROOT/MEMO1.MEM") == image + old.substr(1278));
  struct stat after {};
  ASSERT_EQ(::stat((root_ / "MEMO1.MEM").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  // A new file took the old one's place.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(names(root_), std::vector<std::string>{"MEMO1.MEM"});
}

// A save killed before its rename leaves its new file behind; the next listing of the folder on
// this host (the memo pad's) takes away those of its processes that are gone (its own number
// included, which came back after a restart), and leaves those of other hosts and of running
// processes.
TEST_F(PosixSave, ANewFileAKilledSaveLeftIsTakenAwayOnlyByItsOwnHost) {
  put("ROOT/MEMO1.MEM", Letters(1278));
  const std::string prefix = ".MEMO1.MEM.aeroscribble-";
  const std::string host = HostName();
  struct Left {
    std::string name;
    bool taken;
  } left[] = {
      {prefix + host + "-" + std::to_string(::getpid()) + "-999999", true},
      {prefix + host + "-999999999-1", true},                             // no such process
      {prefix + host + "-" + std::to_string(::getppid()) + "-1", false},  // running
      {prefix + "other-host-999999999-1", false},
      {prefix + host + "-x-999999999-1", false},  // a host named HOST-x
      {prefix + "999999999-1", false},            // no host at all
  };
  for (const Left& l : left) put("ROOT/" + l.name, "half a save");
  std::vector<DirEntry> found;
  ASSERT_EQ(fs_.find("*.MEM", 0, found), 0);
  const std::vector<std::string> now = names(root_);
  for (const Left& l : left) {
    EXPECT_EQ(std::find(now.begin(), now.end(), l.name) == now.end(), l.taken) << l.name;
  }
}

// What getfacl says of a file (numeric, without its header), or nullopt without getfacl.
std::optional<std::string> Acl(const fs::path& file) {
  const std::string command = "getfacl -cn '" + file.string() + "' 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[256];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  return ::pclose(pipe) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

bool SetFacl(const std::string& args, const fs::path& file) {
  return std::system(("setfacl " + args + " '" + file.string() + "' 2>/dev/null").c_str()) == 0;
}

// A save keeps the memo's ACL and extended attributes exactly: the ACL it has, none it had not
// (a default ACL of the directory would give the new file one), and its user.* attributes.
TEST_F(PosixSave, TheACLAndTheExtendedAttributesAreKeptExactly) {
  if (!Acl(root_)) GTEST_SKIP() << "getfacl (Debian's acl package) is missing";
  struct Case {
    const char* what;
    const char* memo_acl;       // setfacl -m on the memo, or nullptr
    const char* directory_acl;  // setfacl -d -m on its directory, or nullptr
    bool attribute;             // the memo carries user.origin
  } cases[] = {
      {"an ACL of its own", "user:65534:rw-,group::---", nullptr, false},
      {"no ACL in a directory with a default ACL", nullptr, "user:65534:rwx", false},
      {"both", "user:65534:r--", "user:65534:rwx", false},
      {"a user attribute", nullptr, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_);
    fs::create_directories(root_);
    const fs::path memo = root_ / "MEMO1.MEM";
    put("ROOT/MEMO1.MEM", Letters(1300));
    ASSERT_EQ(::chmod(memo.c_str(), 0640), 0);
    if (c.directory_acl && !SetFacl(std::string("-d -m ") + c.directory_acl, root_)) {
      GTEST_SKIP() << "the file system refuses ACLs";
    }
    if (c.memo_acl && !SetFacl(std::string("-m ") + c.memo_acl, memo)) {
      GTEST_SKIP() << "the file system refuses ACLs";
    }
    if (c.attribute && ::setxattr(memo.c_str(), "user.origin", "pad", 3, 0) != 0) {
      GTEST_SKIP() << "the file system refuses user attributes: " << std::strerror(errno);
    }
    const std::optional<std::string> before = Acl(memo);
    struct stat was {};
    ASSERT_EQ(::stat(memo.c_str(), &was), 0);
    ASSERT_EQ(fs_.save("MEMO1.MEM", Bytes(Letters(1278, 'A')), loaded("MEMO1.MEM")), 0);
    EXPECT_EQ(Acl(memo), before);
    struct stat now {};
    ASSERT_EQ(::stat(memo.c_str(), &now), 0);
    EXPECT_EQ(now.st_mode, was.st_mode);
    char value[8] = {};
    const ssize_t n = ::getxattr(memo.c_str(), "user.origin", value, sizeof value);
    if (c.attribute) {
      EXPECT_EQ(std::string(value, n > 0 ? static_cast<size_t>(n) : 0), "pad");
    } else {
      EXPECT_LT(n, 0);
    }
    EXPECT_TRUE(get("ROOT/MEMO1.MEM") == Letters(1278, 'A') + Letters(1300).substr(1278));
  }
}

TEST_F(PosixSave, AShortFileGrowsToTheImage) {
  put("ROOT/MEMO1.MEM", "abc");
  const std::string image = Letters(1278, 'A');
  ASSERT_EQ(fs_.save("memo1.mem", Bytes(image), loaded("MEMO1.MEM")), 0);
  EXPECT_TRUE(get("ROOT/MEMO1.MEM") == image);
}

// Root keeps another user's file theirs as well.
TEST_F(PosixSave, AnotherUsersFileStaysTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  put("ROOT/MEMO1.MEM", Letters(1278));
  ASSERT_EQ(::chown((root_ / "MEMO1.MEM").c_str(), 1234, 5678), 0);
  ASSERT_EQ(fs_.save("MEMO1.MEM", Bytes(Letters(1278, 'A')), loaded("MEMO1.MEM")), 0);
  struct stat after {};
  ASSERT_EQ(::stat((root_ / "MEMO1.MEM").c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, 1234u);
  EXPECT_EQ(after.st_gid, 5678u);
}

TEST_F(PosixSave, AFileWithSeveralLinksIsWrittenInPlaceAndStaysOneFile) {
  const std::string old = Letters(1500), image = Letters(1278, 'A');
  put("ROOT/MEMO1.MEM", old);
  fs::create_hard_link(root_ / "MEMO1.MEM", top_ / "OUTSIDE" / "LINK.MEM");
  const FileStamp stamp = loaded("MEMO1.MEM");
  ASSERT_EQ(fs_.save("MEMO1.MEM", Bytes(image), stamp), 0);
  EXPECT_TRUE(get("ROOT/MEMO1.MEM") == image + old.substr(1278));
  EXPECT_TRUE(get("OUTSIDE/LINK.MEM") == image + old.substr(1278));
  struct stat after {};
  ASSERT_EQ(::stat((root_ / "MEMO1.MEM").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, stamp.inode);
}

// A failed write in place puts the old bytes back and leaves the file as loaded, stamp
// included, so that the editor's next try can still save it.
TEST_F(PosixSave, AFailedSaveInPlaceCanBeTriedAgain) {
  const std::string old = Letters(1500), image = Letters(1278, 'A');
  put("ROOT/MEMO1.MEM", old);
  fs::create_hard_link(root_ / "MEMO1.MEM", top_ / "OUTSIDE" / "LINK.MEM");
  const FileStamp stamp = loaded("MEMO1.MEM");
  // The old bytes go back an instant later than the stamp: a clock tick must not hide them.
  ::usleep(20'000);
  rig::FaultySystemCalls calls;
  PosixFileSystem faulty(root_, env(), &calls);
  calls.arm(rig::FaultySystemCalls::Call::Fsync, EIO);
  EXPECT_EQ(faulty.save("MEMO1.MEM", Bytes(image), stamp), 31);
  EXPECT_TRUE(get("ROOT/MEMO1.MEM") == old);
  calls.disarm();
  ASSERT_EQ(faulty.save("MEMO1.MEM", Bytes(image), stamp), 0);
  EXPECT_TRUE(get("OUTSIDE/LINK.MEM") == image + old.substr(1278));
}

// Every write fails after the first 600 bytes: the new bytes cannot be written, nor the old
// ones put back. The memo may then be mixed: it keeps the time its writes gave it (no one may
// take it for the file of before), the save says 29, and the history holds the whole old
// file, kept before the first byte was written. The next try, from the file as it is now,
// saves.
TEST_F(PosixSave, AWriteInPlaceThatCannotBeUndoneSaysTheMemoMayBeMixed) {
  const std::string old = Letters(1500), image = Letters(1278, 'A');
  put("ROOT/MEMO1.MEM", old);
  fs::create_hard_link(root_ / "MEMO1.MEM", top_ / "OUTSIDE" / "LINK.MEM");
  const FileStamp stamp = loaded("MEMO1.MEM");
  ::usleep(20'000);
  rig::FaultySystemCalls calls;
  PosixFileSystem faulty(root_, env(), &calls);
  calls.arm(rig::FaultySystemCalls::Call::Write, EIO, 600);
  EXPECT_EQ(faulty.save("MEMO1.MEM", Bytes(image), stamp), 29);
  const std::string now = get("ROOT/MEMO1.MEM");
  EXPECT_TRUE(now == image.substr(0, 600) + old.substr(600)) << "mixed as written";
  const FileStamp after = loaded("MEMO1.MEM");
  EXPECT_NE(after.mtime_ns, stamp.mtime_ns);
  const std::vector<HistoryEntry> kept = faulty.history().list(fs::canonical(root_), "MEMO1.MEM");
  ASSERT_EQ(kept.size(), 1u);
  std::string bytes;
  ASSERT_EQ(History::Read(kept[0], bytes), 0);
  EXPECT_TRUE(bytes == old);
  calls.disarm();
  ASSERT_EQ(faulty.save("MEMO1.MEM", Bytes(image), after), 0);
  EXPECT_TRUE(get("OUTSIDE/LINK.MEM") == image + old.substr(1278));
}

TEST_F(PosixSave, ASymlinkIsFollowedOnlyInsideTheDataDirectoryOrAMappedDrive) {
  struct Case {
    const char* what;
    std::string target;  // the link's target, relative to the top directory
    int result;
  } cases[] = {
      {"beside it", "ROOT/REAL.MEM", 0},
      {"in a folder of the drive", "ROOT/SUB/REAL.MEM", 0},
      {"on a mapped drive", "DDRIVE/REAL.MEM", 0},
      {"outside every drive", "OUTSIDE/REAL.MEM", 5},
  };
  const std::string old = Letters(1300), image = Letters(1278, 'A');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories((top_ / c.target).parent_path());
    put(c.target, old);
    fs::remove(root_ / "LINK.MEM");
    fs::create_symlink(top_ / c.target, root_ / "LINK.MEM");
    EXPECT_EQ(fs_.save("LINK.MEM", Bytes(image), loaded("LINK.MEM")), c.result);
    EXPECT_TRUE(fs::is_symlink(root_ / "LINK.MEM"));
    EXPECT_TRUE(get(c.target) == (c.result == 0 ? image + old.substr(1278) : old));
  }
}

TEST_F(PosixSave, RefusalsLeaveTheFileAsItWas) {
  const std::string old = Letters(1278), image = Letters(1278, 'A');
  struct Case {
    const char* what;
    std::string name;
    std::function<void(const fs::path&)> change;  // done to the memo after it was read
    int result;
  } cases[] = {
      {"removed", "MEMO1.MEM", [](const fs::path& p) { fs::remove(p); }, 2},
      {"folder removed", "SUB\\MEMO1.MEM",
       [](const fs::path& p) { fs::remove_all(p.parent_path()); }, 2},
      {"made read-only", "MEMO1.MEM",
       [](const fs::path& p) { fs::permissions(p, fs::perms(0444)); }, 5},
      {"rewritten", "MEMO1.MEM",
       [](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "x"; }, 34},
      {"replaced", "MEMO1.MEM",
       [&](const fs::path& p) {
         std::ofstream(p.parent_path() / "NEW", std::ios::binary) << old;
         fs::rename(p.parent_path() / "NEW", p);
       },
       34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_);
    fs::create_directories(root_ / "SUB");
    put("ROOT/MEMO1.MEM", old);
    put("ROOT/SUB/MEMO1.MEM", old);
    const FileStamp stamp = loaded(c.name);
    const fs::path path = root_ / (c.name == "MEMO1.MEM" ? "MEMO1.MEM" : "SUB/MEMO1.MEM");
    c.change(path);
    EXPECT_EQ(fs_.save(c.name, Bytes(image), stamp), c.result);
    if (fs::exists(path)) {
      EXPECT_NE(get(fs::relative(path, top_.path()).string()), image);
      EXPECT_EQ(names(path.parent_path()).size(), c.name == "MEMO1.MEM" ? 2u : 1u);
    }
  }
  EXPECT_EQ(fs_.save("NO*NAME.MEM", Bytes(image), FileStamp{}), 3);
  EXPECT_EQ(fs_.save("NEVER.MEM", Bytes(image), FileStamp{}), 2);
  EXPECT_FALSE(fs::exists(root_ / "NEVER.MEM"));
}

// A pipe put in the memo's place while it was edited is refused at once: opening it to
// read would wait for a writer that never comes, with the text unsaved.
TEST_F(PosixSave, APipeInTheFilesPlaceIsRefusedWithoutWaiting) {
  put("ROOT/MEMO1.MEM", Letters(1278));
  const FileStamp stamp = loaded("MEMO1.MEM");
  fs::remove(root_ / "MEMO1.MEM");
  ASSERT_EQ(::mkfifo((root_ / "MEMO1.MEM").c_str(), 0644), 0);
  EXPECT_EQ(fs_.save("MEMO1.MEM", Bytes(Letters(1278, 'A')), stamp), 5);
  EXPECT_EQ(names(root_), std::vector<std::string>{"MEMO1.MEM"});
}

TEST_F(PosixSave, CreateNewNeverEmptiesAFile) {
  put("ROOT/memo1.mem", "old");
  int handle = 0;
  EXPECT_EQ(fs_.create_new("MEMO1.MEM", 0, handle), 80);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(get("ROOT/memo1.mem"), "old");
  ASSERT_EQ(fs_.create_new("NEW.MEM", 0, handle), 0);
  EXPECT_NE(handle, 0);
  fs_.close(handle);
  EXPECT_TRUE(fs::exists(root_ / "NEW.MEM"));
}

// Two editors on one memo: the lock is the open file's, held after the handle is closed and
// given up by unlock; a second file system (another program) cannot take it meanwhile.
TEST_F(PosixSave, TheLockKeepsASecondEditorOut) {
  put("ROOT/MEMO1.MEM", Letters(1278));
  PosixFileSystem other(root_);
  auto take = [](PosixFileSystem& fs, int& lock) {
    int handle = 0;
    EXPECT_EQ(fs.open("MEMO1.MEM", 0, handle), 0);
    int code = fs.lock(handle, lock);
    fs.close(handle);
    return code;
  };
  int first = 0, second = 0;
  ASSERT_EQ(take(fs_, first), 0);
  EXPECT_NE(first, 0);
  EXPECT_EQ(take(other, second), 32);
  EXPECT_EQ(second, 0);
  fs_.unlock(first);
  EXPECT_EQ(take(other, second), 0);
  other.unlock(second);
}

// A text that could not be saved becomes an unsaved entry of the file in the history, private
// to the user, named with the command that brings it back; a second is an entry of its own.
TEST_F(PosixSave, AKeptTextIsAnUnsavedEntryOfTheFile) {
  put("ROOT/MEMO1.MEM", Letters(1278));
  std::string first, second;
  ASSERT_EQ(fs_.keep_copy("memo1.mem", Bytes(Letters(1278, 'A')), first), 0);
  ASSERT_EQ(fs_.keep_copy("MEMO1.MEM", Bytes(Letters(1278, 'B')), second), 0);
  EXPECT_NE(first, second);
  const std::vector<HistoryEntry> kept = fs_.history().list(fs::canonical(root_), "MEMO1.MEM");
  ASSERT_EQ(kept.size(), 2u);
  for (const HistoryEntry& e : kept) {
    EXPECT_EQ(e.kind, EntryKind::kUnsaved);
    EXPECT_FALSE(e.open);
  }
  std::string bytes;
  ASSERT_EQ(History::Read(kept[0], bytes), 0);
  EXPECT_TRUE(bytes == Letters(1278, 'B')) << "newest first";
  EXPECT_EQ(kept[0].path.string(), second);
  for (fs::path p = second; p.native().size() > (top_ / "state").native().size();
       p = p.parent_path()) {
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_mode & 0777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << p;
  }
  ASSERT_FALSE(fs_.notes().empty());
  EXPECT_NE(fs_.notes()[0].find("aeroscribble --restore "), std::string::npos) << fs_.notes()[0];
}

// A state directory that cannot be made (here a file stands in its way) sends the text to
// the fallback, a folder of the user's own in the temporary directory.
TEST_F(PosixSave, ACopyTheStateDirectoryCannotTakeGoesToTheTemporaryDirectory) {
  put("state", "a file, not a directory");
  fs::create_directory(top_ / "tmp");
  const std::string image = Letters(1278, 'A');
  std::string where;
  ASSERT_EQ(fs_.keep_copy("MEMO1.MEM", Bytes(image), where), 0);
  EXPECT_EQ(where.rfind(
                (top_ / "tmp" / ("aeroscribble-" + std::to_string(::geteuid()))).string() + "/", 0),
            0u)
      << where;
  EXPECT_TRUE(top_.read(fs::relative(where, top_.path()).string()) == image);
  // With nowhere to go, the text is named as lost.
  env_["TMPDIR"] = (top_ / "state" / "x").string();
  EXPECT_NE(fs_.keep_copy("MEMO2.MEM", Bytes(image), where), 0);
  ASSERT_EQ(fs_.copies_lost().size(), 1u);
  EXPECT_EQ(fs_.copies_lost()[0].rfind("MEMO2.MEM: ", 0), 0u) << fs_.copies_lost()[0];
  // It says why, for each place tried.
  EXPECT_NE(fs_.copies_lost()[0].find((top_ / "state" / "aeroscribble").string() + ": "),
            std::string::npos)
      << fs_.copies_lost()[0];
  EXPECT_NE(fs_.copies_lost()[0].find("; " + (top_ / "state" / "x").string()), std::string::npos)
      << fs_.copies_lost()[0];
}

TEST(RecoveryDirectory, FollowsTheStateSettings) {
  auto env = [](std::map<std::string, std::string> vars) {
    return [vars](const std::string& key) -> std::optional<std::string> {
      auto it = vars.find(key);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  };
  EXPECT_EQ(RecoveryDirectory(env({{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}})),
            fs::path("/s/aeroscribble"));
  EXPECT_EQ(RecoveryDirectory(env({{"XDG_STATE_HOME", "rel"}, {"HOME", "/h"}})),
            fs::path("/h/.local/state/aeroscribble"));
  EXPECT_EQ(RecoveryDirectory(env({{"HOME", "/h"}})), fs::path("/h/.local/state/aeroscribble"));
  EXPECT_EQ(RecoveryDirectory(env({})), fs::path());
  // A relative HOME would put the history wherever the program started: in the data directory.
  EXPECT_EQ(RecoveryDirectory(env({{"HOME", "."}})), fs::path());
  EXPECT_EQ(RecoveryDirectory(env({{"HOME", "home"}})), fs::path());
  EXPECT_EQ(FallbackDirectory(env({{"TMPDIR", "/t"}})),
            fs::path("/t/aeroscribble-" + std::to_string(::geteuid())));
  EXPECT_EQ(FallbackDirectory(env({{"TMPDIR", "t"}})),
            fs::path("/tmp/aeroscribble-" + std::to_string(::geteuid())));
  EXPECT_EQ(pc::RecoveryBaseName("C:\\FLY\\memo1.mem"), "MEMO1.MEM");
  EXPECT_EQ(pc::RecoveryBaseName("A\x01"
                                 "B.MEM"),
            "A_B.MEM");
}

// The crash entry point, called as a signal handler would: it keeps the registered image
// as it is at that moment in the record, over the last one, and nothing once the editor has
// gone.
TEST(CrashRecovery, WritesTheRegisteredTextAsItIsNow) {
  rig::TempDir state;
  fs::create_directories(state / "rec");
  const fs::path record = state / "rec" / "unsaved@1@0@host";
  std::string image = Letters(1278);
  const std::string original = image;
  RegisterCrashText(record, "/data/MEMO7.MEM", "DATA\\MEMO7.MEM",
                    reinterpret_cast<const uint8_t*>(image.data()), image.size(),
                    reinterpret_cast<const uint8_t*>(original.data()));
  // Nothing typed yet: the memo holds the text, and no record is made.
  WriteCrashRecovery();
  EXPECT_FALSE(fs::exists(record));
  image[0] = 'Z';  // typed after the editor registered
  WriteCrashRecovery();
  ASSERT_NE(CrashRecoveryPath(), nullptr);
  EXPECT_EQ(fs::path(CrashRecoveryPath()), record);
  EXPECT_TRUE(state.read("rec/unsaved@1@0@host") == image);
  image[1] = 'Y';
  WriteCrashRecovery();
  EXPECT_TRUE(state.read("rec/unsaved@1@0@host") == image);
  EXPECT_EQ(std::distance(fs::directory_iterator(state / "rec"), {}), 1);
  UnregisterCrashText();
  image[2] = 'X';
  WriteCrashRecovery();
  EXPECT_FALSE(state.read("rec/unsaved@1@0@host") == image);
}

// A record that cannot be written (its folder is gone) sends a crash's text to a folder of the
// user's own in the temporary directory.
TEST(CrashRecovery, GoesToTheTemporaryDirectoryWhenTheRecordCannotBeWritten) {
  rig::TempDir top;
  fs::create_directory(top / "tmp");
  const char* old_tmp = std::getenv("TMPDIR");
  const std::optional<std::string> saved =
      old_tmp ? std::optional<std::string>(old_tmp) : std::nullopt;
  ::setenv("TMPDIR", (top / "tmp").c_str(), 1);
  std::string image = Letters(1278);
  RegisterCrashText(top / "gone" / "unsaved@1@0@host", "/data/MEMO7.MEM", "MEMO7.MEM",
                    reinterpret_cast<const uint8_t*>(image.data()), image.size());
  WriteCrashRecovery();
  UnregisterCrashText();
  if (saved) {
    ::setenv("TMPDIR", saved->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  const char* path = CrashRecoveryPath();
  ASSERT_NE(path, nullptr);
  const fs::path copy(path);
  EXPECT_EQ(copy.parent_path(), top / "tmp" / ("aeroscribble-" + std::to_string(::geteuid())));
  EXPECT_TRUE(top.read(fs::relative(copy, top.path()).string()) == image);
}

// A restore refused says what holds the memo: an editor takes only the memo's lock, another
// restore holds its mark in the state directory as well. The mark is gone after a restore.
TEST_F(PosixSave, ARefusedRestoreTellsAnotherRestoreFromAnEditor) {
  const std::string memo = Letters(1278), other_text = Letters(1278, 'R');
  put("ROOT/NOTE.MEM", memo);
  PosixFileSystem other(root_, rig::EnvironmentOf(env_));
  int handle = 0, lock = 0;
  ASSERT_EQ(other.open("NOTE.MEM", 0, handle), 0);
  ASSERT_EQ(other.lock(handle, lock), 0);
  other.close(handle);
  EXPECT_EQ(fs_.restore("NOTE.MEM", Bytes(other_text)), 32) << "an editor holds it";

  const fs::path mark = other.restore_mark("NOTE.MEM");
  ASSERT_FALSE(mark.empty());
  EXPECT_EQ(fs_.restore_mark("note.mem"), mark) << "one mark whatever the spelling";
  EXPECT_EQ(mark.parent_path().parent_path(), top_ / "state" / "aeroscribble");
  const int held = ::open(mark.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(fs_.restore("NOTE.MEM", Bytes(other_text)), 33) << "another restore holds it";
  EXPECT_TRUE(get("ROOT/NOTE.MEM") == memo);

  ::unlink(mark.c_str());
  ::close(held);
  other.unlock(lock);
  ASSERT_EQ(fs_.restore("NOTE.MEM", Bytes(other_text)), 0);
  EXPECT_TRUE(get("ROOT/NOTE.MEM") == other_text);
  EXPECT_FALSE(fs::exists(mark)) << "the mark was left behind";
}

}  // namespace
}  // namespace aero::host
