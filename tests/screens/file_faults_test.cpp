// Host faults under the memo pad and the editor, made through the file system seam or by
// changing the disk in the middle of a key script: writes that fail or stop short, a memo
// removed or made read-only while it is being edited, a data directory that vanishes or
// takes no new files. Each row says what the user hears and what is on disk afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "editor/edit_file.h"
#include "rig/rig.h"

#ifdef AERO_POSIX_HOST
#include "host/recovery.h"
#include "store/history.h"
#endif

namespace aero {
namespace {

namespace fs = std::filesystem;
using rig::Char;
using rig::kCtrlEnd;
using rig::kDown;
using rig::kEnter;
using rig::kEsc;
using rig::kTab;
using rig::Machine;
using rig::Step;
using rig::Tone;

const Tone kSaveTone{350, 2}, kMemoTone{100, 2};

using rig::Letters;

// s with the bytes at the given offsets replaced.
std::string With(std::string s, std::initializer_list<std::pair<size_t, char>> changes) {
  for (auto [at, ch] : changes) s[at] = ch;
  return s;
}

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  if (!fs::is_directory(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A data directory DATA beside XRPARM.OVL, the memo pad open.
class Faults : public ::testing::Test {
 protected:
  Faults() {
    m.configure("DATA\\");
    fs::create_directory(data());
    m.terminal.add({kTab, kTab, kEnter});
  }
  fs::path data() const { return m.dir / "DATA"; }
  fs::path memo() const { return data() / "MEMO1.MEM"; }
  std::string read_memo() const { return m.dir.read("DATA/MEMO1.MEM"); }

  Machine m;
};

// The editor's save, with MEMO1.MEM chosen from the list: Z typed over position 1, and
// over line 18 column 1 (file offset 1190).
const std::vector<Step> kEditBothEnds = {Char('s'), kEnter, Char('Z'), kCtrlEnd, Char('Z'), kEsc};

// Row 24 after a failed save of a changed text.
std::string NotSaved(std::string_view why) {
  return rig::Centered("Not saved: " + std::string(why) + ". ESC again leaves without saving.");
}

const std::string kOld = Letters(1278), kLong = Letters(2000);

#ifdef AERO_POSIX_HOST
// --- Every system call of a load and a save failing as a host can make it fail ---

using Call = rig::FaultySystemCalls::Call;

struct CallFault {
  std::string what;
  Call call;
  int err;
  int64_t after;    // bytes a read or write still moves before it fails
  bool at_load;     // the fault comes while the memo is read, else when it is saved
  std::string why;  // what row 24 says after ESC
};
void PrintTo(const CallFault& c, std::ostream* os) { *os << c.what; }

std::vector<CallFault> CallFaults() {
  struct Kind {
    const char* name;
    int err;
    const char* why;  // at save
  };
  const Kind kinds[] = {{"NotFound", ENOENT, "the file is gone"},
                        {"AccessDenied", EACCES, "the file is read-only"},
                        {"IoError", EIO, "the disk reported an error"},
                        {"NoSpace", ENOSPC, "the disk is full"},
                        {"TooManyFiles", EMFILE, "too many files are open"}};
  const Call calls[] = {Call::Open, Call::Read, Call::Write, Call::Fsync, Call::Rename};
  std::vector<CallFault> out;
  for (Call call : calls) {
    for (const Kind& k : kinds) {
      // A write fails after 700 bytes, half way through the image.
      const int64_t after = call == Call::Write ? 700 : 0;
      out.push_back(
          {std::string("Save") + rig::CallName(call) + k.name, call, k.err, after, false, k.why});
    }
  }
  // A memo that cannot be read is never created anew nor written over. A read fails after
  // 512 bytes: half a memo is no memo.
  for (Call call : {Call::Open, Call::Read}) {
    for (const Kind& k : kinds) {
      out.push_back({std::string("Load") + rig::CallName(call) + k.name, call, k.err,
                     call == Call::Read ? 512 : 0, true, "the file could not be read"});
    }
  }
  return out;
}

class SystemCallFaults : public Faults, public ::testing::WithParamInterface<CallFault> {};

// The memo has a tail after its 1278 bytes, so that a save reads and copies it. After the
// fault the memo holds exactly its old bytes, no temporary file is left, and the editor is
// still open with the text and cursor the user left, saying why on row 24; the second ESC
// leaves without saving.
TEST_P(SystemCallFaults, LeaveTheMemoAsItWasAndTheEditorOpen) {
  const CallFault& c = GetParam();
  m.dir.write("DATA/MEMO1.MEM", kLong);
  Grid before_esc, after_failure;
  auto arm = Step::Do([&] { m.calls.arm(c.call, c.err, c.after); });
  auto disarm = Step::Do([&] { m.calls.disarm(); });
  if (c.at_load) m.terminal.add({Char('s'), arm, kEnter, disarm});
  if (!c.at_load) m.terminal.add({Char('s'), kEnter});
  m.terminal.add({Char('Z'), kCtrlEnd, Char('Z')});
  if (!c.at_load) m.terminal.add({arm});
  m.terminal.add({Step::Do([&] { before_esc = m.console.grid(); }), kEsc,
                  Step::Do([&] { after_failure = m.console.grid(); }), disarm, kEsc});
  m.run();
  EXPECT_GT(m.calls.failures(), 0) << "the fault was never met";
  EXPECT_EQ(rig::ToneText(m.speaker.log), rig::ToneText({kSaveTone}));
  EXPECT_TRUE(read_memo() == kLong) << "the memo holds " << read_memo().size() << " other bytes";
  EXPECT_EQ(Listing(data()), std::vector<std::string>{"MEMO1.MEM"});
  EXPECT_EQ(rig::RowText(after_failure, 24), NotSaved(c.why));
  // The tone sounds over the title screen, as after any ESC.
  ASSERT_EQ(m.speaker.screens.size(), 1u);
  EXPECT_EQ(rig::RowText(m.speaker.screens[0], 1), rig::Centered("AEROSCRIBBLE NOTES EDITOR"));
  EXPECT_EQ(rig::RowText(m.speaker.screens[0], 5), std::string(80, ' '));
  for (int row : {1, 2, 4, 5, 22, 23}) {
    EXPECT_EQ(rig::RowText(after_failure, row), rig::RowText(before_esc, row)) << "row " << row;
  }
  // The cursor is where it was: on line 18, after the second Z.
  EXPECT_EQ(after_failure.at(22, 7).attr, before_esc.at(22, 7).attr);
  EXPECT_EQ(after_failure.at(22, 6).ch, 'Z');
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE"));
}

INSTANTIATE_TEST_SUITE_P(HostFaults, SystemCallFaults, ::testing::ValuesIn(CallFaults()),
                         [](const auto& info) { return info.param.what; });

// An unchanged text whose save fails leaves at once, as a read-only help file must.
TEST_F(Faults, AnUnchangedTextWhoseSaveFailsLeavesAtOnce) {
  m.dir.write("DATA/MEMO1.MEM", kLong);
  m.terminal.add({Char('s'), kEnter, Step::Do([&] { m.calls.arm(Call::Fsync, EIO); }), kEsc});
  m.run();
  EXPECT_EQ(rig::ToneText(m.speaker.log), rig::ToneText({kSaveTone}));
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE"));
  EXPECT_TRUE(read_memo() == kLong);
}

// After a failed save any other key takes the message away, and the next ESC tries again.
TEST_F(Faults, AKeyAfterAFailedSaveMakesTheNextEscTryAgain) {
  m.dir.write("DATA/MEMO1.MEM", kOld);
  std::string row24;
  m.terminal.add({Char('s'), kEnter, Char('Z'), Step::Do([&] { m.calls.arm(Call::Write, ENOSPC); }),
                  kEsc, Step::Do([&] { m.calls.disarm(); }), rig::kRight,
                  Step::Do([&] { row24 = rig::RowText(m.console.grid(), 24); }), kEsc});
  m.run();
  EXPECT_EQ(rig::ToneText(m.speaker.log), rig::ToneText({kSaveTone}));
  EXPECT_EQ(row24.find("Not saved"), std::string::npos) << row24;
  EXPECT_TRUE(read_memo() == With(kOld, {{0, 'Z'}}));
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE"));
}
#endif  // AERO_POSIX_HOST

// --- The disk changed under the editor ---

struct SaveCase {
  const char* what;
  std::string before;                                  // MEMO1.MEM at the start
  std::function<void(Machine&, const fs::path&)> arm;  // the fault, given the memo's path
  std::string why;                                     // row 24 after ESC; empty: saved
  std::optional<std::string> after;                    // MEMO1.MEM at the end; nullopt: gone
};
// Test names carry the row's name; its bytes would say nothing (the same below).
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.what; }

class SaveFaults : public Faults, public ::testing::WithParamInterface<SaveCase> {};

// The fault comes while the editor is open, between the two Zs.
TEST_P(SaveFaults, ToneMessageAndMemoAfterTheEdit) {
  const SaveCase& c = GetParam();
  m.dir.write("DATA/MEMO1.MEM", c.before);
  const fs::path path = memo();
  std::string row24;
  m.terminal.add({Char('s'), kEnter, Char('Z'), kCtrlEnd,
                  Step::Do([this, &c, path] { c.arm(m, path); }), Char('Z'), kEsc});
  if (!c.why.empty()) {
    m.terminal.add({Step::Do([&] { row24 = rig::RowText(m.console.grid(), 24); }), kEsc});
  }
  m.run();
  EXPECT_EQ(rig::ToneText(m.speaker.log),
            rig::ToneText(c.why.empty() ? std::vector<Tone>{} : std::vector<Tone>{kSaveTone}));
  if (!c.why.empty()) {
    EXPECT_EQ(row24, NotSaved(c.why));
  }
  // The memo pad is back, whatever happened to the file.
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE"));
  if (!c.after) {
    EXPECT_FALSE(fs::exists(path));
  } else {
    const std::string after = read_memo();
    EXPECT_TRUE(after == *c.after) << "the memo holds " << after.size() << " other bytes";
  }
  EXPECT_EQ(m.dir.list(), (std::vector<std::string>{"DATA", "XRPARM.OVL"}));
}

std::vector<SaveCase> SaveCases() {
  return {
      // The control row: both Zs are saved, and a long memo keeps its tail.
      SaveCase{"NoFault", kLong, [](Machine&, const fs::path&) {}, "",
               With(kLong, {{0, 'Z'}, {1190, 'Z'}})},
      SaveCase{"SaveRefusedThroughTheSeam", kOld,
               [](Machine& m, const fs::path&) { m.faults.fail.save = 39; }, "the disk is full",
               kOld},
#ifdef AERO_POSIX_HOST
      SaveCase{"ShortMemoOnAFullDisk", Letters(300),
               [](Machine& m, const fs::path&) { m.calls.arm(Call::Write, ENOSPC); },
               "the disk is full", Letters(300)},
      // Another program may remove, or rename over, a file this one holds open only on POSIX:
      // on Windows the editor's lock keeps the file's name until the editor ends.
      SaveCase{"RemovedWhileEdited", kOld, [](Machine&, const fs::path& p) { fs::remove(p); },
               "the file is gone", std::nullopt},
      SaveCase{"ReplacedWhileEdited", kOld,
               [](Machine&, const fs::path& p) {
                 const fs::path other = p.parent_path() / "other";
                 std::ofstream(other, std::ios::binary) << Letters(1278).replace(0, 5, "OTHER");
                 fs::rename(other, p);
               },
               "it was changed elsewhere", Letters(1278).replace(0, 5, "OTHER")},
#endif
      SaveCase{"RenamedWhileEdited", kOld,
               [](Machine&, const fs::path& p) { fs::rename(p, p.parent_path() / "x"); },
               "the file is gone", std::nullopt},
      SaveCase{"MadeReadOnlyWhileEdited", kOld,
               [](Machine&, const fs::path& p) { fs::permissions(p, fs::perms(0444)); },
               "the file is read-only", kOld},
      // Another program shortens the memo meanwhile: its edit is not replaced.
      SaveCase{"TruncatedWhileEdited", kLong,
               [](Machine&, const fs::path& p) { fs::resize_file(p, 10); },
               "it was changed elsewhere", kLong.substr(0, 10)},
  };
}

INSTANTIATE_TEST_SUITE_P(HostFaults, SaveFaults, ::testing::ValuesIn(SaveCases()),
                         [](const auto& info) { return info.param.what; });

#ifdef AERO_POSIX_HOST
// On Windows no folder goes while the editor's lock holds a file in it.
TEST_F(Faults, DataDirectoryVanishingWhileEditingSaysTheFileIsGoneAndMakesNoFile) {
  m.dir.write("DATA/MEMO1.MEM", kOld);
  std::string row24;
  m.terminal.add({Char('s'), kEnter, Char('Z'), Step::Do([this] { fs::remove_all(data()); }), kEsc,
                  Step::Do([&] { row24 = rig::RowText(m.console.grid(), 24); }), kEsc});
  m.run();
  EXPECT_EQ(rig::ToneText(m.speaker.log), rig::ToneText({kSaveTone}));
  EXPECT_EQ(row24, NotSaved("the file is gone"));
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE"));
  EXPECT_EQ(m.dir.list(), std::vector<std::string>{"XRPARM.OVL"});
}
#endif  // AERO_POSIX_HOST

// With the data directory gone the list is empty and ENTER does nothing; a new memo opens
// on an empty text that cannot be saved. Nothing is created anywhere.
TEST_F(Faults, DataDirectoryGoneBeforeSelectAndCreate) {
  m.dir.write("DATA/MEMO1.MEM", kOld);
  std::string first_row;
  m.terminal.add({Step::Do([this] { fs::remove_all(data()); }), Char('s'),
                  Step::Do([&] { first_row = m.console.grid().text(4, 4, 17); }), kEnter, kDown,
                  kEnter, kEsc});
  m.terminal.add({Char('c')});
  m.terminal.type("NEW");
  m.terminal.add({kEnter, Char('Z'), kEsc, kEsc});
  m.run();
  EXPECT_EQ(first_row, std::string(14, ' '));
  EXPECT_EQ(rig::ToneText(m.speaker.log), rig::ToneText({kSaveTone}));
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE"));
  EXPECT_EQ(m.dir.list(), std::vector<std::string>{"XRPARM.OVL"});
}

#ifdef AERO_POSIX_HOST
// A new memo on a disk that takes nothing: the editor creates the file but cannot fill it,
// and the save cannot either. The user hears the save tone and reads why; the memo is left
// at 0 bytes, which opens as an empty text the next time.
TEST_F(Faults, NewMemoOnAFullDiskIsLeftEmpty) {
  m.calls.arm(Call::Write, ENOSPC);
  std::string row24;
  m.terminal.add({Char('c')});
  m.terminal.type("MEMO1");
  m.terminal.add({kEnter, Char('Z'), kEsc,
                  Step::Do([&] { row24 = rig::RowText(m.console.grid(), 24); }), kEsc});
  m.run();
  EXPECT_EQ(row24, NotSaved("the disk is full"));
  EXPECT_EQ(rig::ToneText(m.speaker.log), rig::ToneText({kSaveTone}));
  EXPECT_EQ(Listing(data()), std::vector<std::string>{"MEMO1.MEM"});
  EXPECT_EQ(read_memo(), "");
}
#endif  // AERO_POSIX_HOST

// --- A data directory that takes no new files ---

// Whether a new file can be made in dir whatever its permissions say: as root, and on
// Windows, where a folder's read-only attribute binds no one.
bool TakesNewFiles(const fs::path& dir) {
  const fs::path probe = dir / "PROBE";
  const bool made = std::ofstream(probe).is_open();
  std::error_code ec;
  fs::remove(probe, ec);
  return made;
}

struct ReadOnlyDirCase {
  const char* what;
  std::vector<Step> keys;               // on the memo pad
  std::vector<Tone> tones;              // what the user hears
  std::vector<std::string> data_after;  // the data directory's names at the end
  std::string memo_after;               // MEMO1.MEM's bytes at the end
};
void PrintTo(const ReadOnlyDirCase& c, std::ostream* os) { *os << c.what; }

class UnwritableDataDirectory : public Faults,
                                public ::testing::WithParamInterface<ReadOnlyDirCase> {};

TEST_P(UnwritableDataDirectory, RefusesNewNamesButSavesExistingMemos) {
  const ReadOnlyDirCase& c = GetParam();
  m.dir.write("DATA/MEMO1.MEM", kOld);
  fs::permissions(data(), fs::perms(0555));
  if (TakesNewFiles(data())) {
    // The folder's permissions bind no one here; the seam gives the host's refusals instead.
    m.faults.fail.create = 5;
    m.faults.fail.remove = 5;
    m.faults.fail.rename = 5;
  }
  m.terminal.add(c.keys);
  m.run();
  EXPECT_EQ(rig::ToneText(m.speaker.log), rig::ToneText(c.tones));
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE"));
  EXPECT_EQ(Listing(data()), c.data_after);
  EXPECT_TRUE(read_memo() == c.memo_after);
  fs::permissions(data(), fs::perms(0755));
}

INSTANTIATE_TEST_SUITE_P(
    HostFaults, UnwritableDataDirectory,
    ::testing::Values(
        // A new memo opens on an empty text; ESC cannot save it, ESC again leaves.
        ReadOnlyDirCase{"Create",
                        {Char('c'), Char('n'), Char('e'), Char('w'), kEnter, Char('Z'), kEsc, kEsc},
                        {kSaveTone},
                        {"MEMO1.MEM"},
                        kOld},
        ReadOnlyDirCase{"Delete", {Char('d'), kEnter}, {kMemoTone}, {"MEMO1.MEM"}, kOld},
        ReadOnlyDirCase{"Rename",
                        {Char('r'), kEnter, Char('n'), Char('e'), Char('w'), kEnter},
                        {kMemoTone},
                        {"MEMO1.MEM"},
                        kOld},
        // An existing memo is rewritten in place, which needs no new name.
        ReadOnlyDirCase{
            "EditExisting", kEditBothEnds, {}, {"MEMO1.MEM"}, With(kOld, {{0, 'Z'}, {1190, 'Z'}})}),
    [](const auto& info) { return info.param.what; });

}  // namespace
}  // namespace aero

namespace aero {
namespace {

// A memo that is there but cannot be read is never written over: not emptied by creating
// it anew, not overwritten with the empty text on ESC, not emptied by printing it.
TEST_F(Faults, AMemoThatCannotBeReadIsNeverWrittenOver) {
  struct Case {
    const char* what;
    std::function<void(rig::FaultyFileSystem::Switches&)> arm;
  };
  const Case cases[] = {
      {"open refused", [](auto& f) { f.open_for_reading = 5; }},
      {"read fails", [](auto& f) { f.read = 31; }},
  };
  const std::string before = Letters(1278);
  for (const Case& c : cases) {
    Machine fresh;
    fresh.configure("DATA\\");
    fs::create_directory(fresh.dir / "DATA");
    fresh.dir.write("DATA/MEMO1.MEM", before);
    fresh.terminal.add({kTab, kTab, kEnter});
    fresh.terminal.add(
        {Char('s'), Step::Do([&] { c.arm(fresh.faults.fail); }), kEnter, Char('Z'), kEsc, kEsc});
    fresh.run();
    EXPECT_EQ(fresh.speaker.log, std::vector<Tone>{kSaveTone}) << c.what;
    EXPECT_EQ(fresh.dir.read("DATA/MEMO1.MEM"), before) << c.what;
  }
}

// Printing never creates, empties or writes a file: a memo that cannot be opened or read,
// or that is gone by the time it is printed, prints as 18 empty lines and is left as it is.
TEST(PrintFaults, PrintingNeverCreatesOrChangesAMemo) {
  struct Case {
    const char* what;
    std::function<void(Machine&)> arm;  // after the memo was chosen
    bool memo_stays;
  } cases[] = {
      {"open refused", [](Machine& m) { m.faults.fail.open_for_reading = 5; }, true},
#ifdef AERO_POSIX_HOST
      {"open fails with an I/O error", [](Machine& m) { m.calls.arm(Call::Open, EIO); }, true},
      {"read fails half way", [](Machine& m) { m.calls.arm(Call::Read, EIO, 512); }, true},
#endif
      {"memo gone", [](Machine& m) { fs::remove(m.dir / "DATA" / "MEMO1.MEM"); }, false},
  };
  const std::string before = Letters(1278);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    m.configure("DATA\\");
    fs::create_directory(m.dir / "DATA");
    m.dir.write("DATA/MEMO1.MEM", before);
    m.terminal.add({kTab, kTab, kEnter, Char('p'), Step::Do([&] { c.arm(m); }), kEnter});
    m.run();
    ASSERT_EQ(m.printer.jobs.size(), 1u);
    EXPECT_EQ(m.printer.jobs[0].find("abc"), std::string::npos);
    EXPECT_TRUE(m.faults.calls_of(rig::FaultyFileSystem::Op::Create).empty());
    if (c.memo_stays) {
      EXPECT_TRUE(m.dir.read("DATA/MEMO1.MEM") == before);
    } else {
      EXPECT_FALSE(fs::exists(m.dir / "DATA" / "MEMO1.MEM"));
    }
    EXPECT_EQ(Listing(m.dir / "DATA"),
              c.memo_stays ? std::vector<std::string>{"MEMO1.MEM"} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace aero

namespace aero {
namespace {

#ifdef AERO_POSIX_HOST
// A memo written in place (it has a second link) whose write fails, and whose old bytes
// cannot be put back either: row 24 says it may be mixed and how to have it back; a key and
// ESC then save it over its own half-written self.
TEST_F(Faults, ASaveInPlaceThatCannotBeUndoneNamesTheRestore) {
  const std::string before = Letters(1278);
  m.dir.write("DATA/MEMO1.MEM", before);
  fs::create_hard_link(m.dir / "DATA" / "MEMO1.MEM", m.dir / "LINK");
  std::string failed;
  m.terminal.add({Char('s'), kEnter, Char('Z'),
                  Step::Do([&] { m.calls.arm(Call::Write, EIO, 600); }), kEsc, Step::Do([&] {
                    failed = rig::RowText(m.console.grid(), 24);
                    m.calls.disarm();
                  }),
                  Char('Y'), kEsc});
  m.run();
  EXPECT_EQ(failed,
            rig::Centered("Not saved, memo may be mixed: aeroscribble --restore MEMO1.MEM. ESC "
                          "leaves."));
  EXPECT_TRUE(read_memo() == "ZY" + before.substr(2));
}
#endif  // AERO_POSIX_HOST

// Another editor holds the memo: this one shows it, says so on row 24, and its save acts as
// a failed one. The other editor's copy is never replaced.
TEST_F(Faults, AMemoInUseElsewhereIsShownButNotSaved) {
  const std::string before = Letters(1278);
  m.dir.write("DATA/MEMO1.MEM", before);
  rig::HostFileSystem other(m.dir.path());
  int handle = 0, lock = 0;
  ASSERT_EQ(other.open("DATA\\MEMO1.MEM", 0, handle), 0);
  ASSERT_EQ(other.lock(handle, lock), 0);
  other.close(handle);
  std::string opened, failed;
  char first = 0;
  m.terminal.add({Char('s'), kEnter, Step::Do([&] {
                    opened = rig::RowText(m.console.grid(), 24);
                    first = static_cast<char>(m.console.grid().at(5, 6).ch);
                  }),
                  Char('Z'), kEsc, Step::Do([&] { failed = rig::RowText(m.console.grid(), 24); }),
                  kEsc});
  m.run();
  EXPECT_EQ(first, 'a');
  EXPECT_EQ(opened, rig::Centered("In use elsewhere: changes here cannot be saved."));
  EXPECT_EQ(failed, NotSaved("it is in use elsewhere"));
  EXPECT_EQ(rig::ToneText(m.speaker.log), rig::ToneText({kSaveTone}));
  EXPECT_TRUE(read_memo() == before);
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE"));
  other.unlock(lock);
}

// Once the editor has left, its lock is gone: the next editor saves.
TEST_F(Faults, TheLockEndsWithTheEditor) {
  m.dir.write("DATA/MEMO1.MEM", Letters(1278));
  m.terminal.add({Char('s'), kEnter, kEsc});
  m.run();
  rig::HostFileSystem other(m.dir.path());
  int handle = 0, lock = 0;
  ASSERT_EQ(other.open("DATA\\MEMO1.MEM", 0, handle), 0);
  EXPECT_EQ(other.lock(handle, lock), 0);
  other.close(handle);
  other.unlock(lock);
}

#ifdef AERO_POSIX_HOST
// The unsaved texts the history holds for name in the machine's data directory.
std::vector<host::HistoryEntry> Unsaved(Machine& m, const std::string& name) {
  std::vector<host::HistoryEntry> out;
  for (const host::HistoryEntry& e :
       m.fs.history().list(fs::canonical(m.dir.path() / fs::path(name).parent_path()),
                           fs::path(name).filename().string())) {
    if (e.kind == host::EntryKind::kUnsaved) out.push_back(e);
  }
  return out;
}

// A hang-up while a changed text cannot be saved: nobody can answer, so the text stays in the
// memo's unsaved record, and the memo stays as it was. An unchanged text, or one that saves,
// leaves no record.
TEST(HangUp, ATextThatCannotBeSavedStaysInItsUnsavedRecord) {
  struct Case {
    const char* what;
    bool type;  // a key changes the text
    bool fail;  // the save fails
    bool copied;
  } cases[] = {{"changed, save fails", true, true, true},
               {"changed, saved", true, false, false},
               {"unchanged, save fails", false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    const std::string before = Letters(1500);
    m.dir.write("MEMO1.MEM", before);
    rig::HangingUpTerminal terminal(m.terminal);
    Console console(terminal, m.speaker);
    Keyboard keyboard(console, terminal, m.clock);
    App app{console, keyboard, m.files, m.printer_service, m.launcher, {}};
    app.state.CurrentFile = "MEMO1.MEM";
    if (c.type) m.terminal.add({Char('Z')});
    // A load makes no fsync: only the save meets the fault.
    if (c.fail) m.calls.arm(rig::FaultySystemCalls::Call::Fsync, EIO);
    EXPECT_THROW(EditFile(app, app.state.CurrentFile), HangUp);
    const std::string edited = "Z" + before.substr(1, 1277);
    if (!c.copied) {
      EXPECT_TRUE(Unsaved(m, "MEMO1.MEM").empty());
      EXPECT_TRUE(m.dir.read("MEMO1.MEM") == (c.fail ? before : edited + before.substr(1278)));
      continue;
    }
    const std::vector<host::HistoryEntry> records = Unsaved(m, "MEMO1.MEM");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].open) << "an entry of its own, which no later record replaces";
    std::string kept;
    ASSERT_EQ(host::History::Read(records[0], kept), 0);
    EXPECT_TRUE(kept == edited);
    EXPECT_TRUE(m.dir.read("MEMO1.MEM") == before);
    EXPECT_EQ(m.dir.list(), std::vector<std::string>{"MEMO1.MEM"});
  }
}
#endif  // AERO_POSIX_HOST

}  // namespace
}  // namespace aero

namespace aero {
namespace {

// A blank inside a name is a FAT name: such a memo is created, saved and listed.
TEST_F(Faults, AMemoNameWithABlankInsideIsAName) {
  std::string listed;
  m.terminal.add({Char('c')});
  m.terminal.type("A B");
  m.terminal.add({kEnter, Char('Z'), kEsc, Char('s'),
                  Step::Do([&] { listed = m.console.grid().text(4, 5, 16); }), kEsc});
  m.run();
  EXPECT_TRUE(m.speaker.log.empty());
  EXPECT_EQ(Listing(data()), std::vector<std::string>{"A B.MEM"});
  EXPECT_EQ(m.dir.read("DATA/A B.MEM").substr(0, 1), "Z");
  EXPECT_EQ(listed, "A B     .MEM");
}

}  // namespace
}  // namespace aero

#ifdef AERO_POSIX_HOST
namespace aero {
namespace {

// While the editor is open its text is registered for a crash: a crash handler calling the
// entry point then keeps the text as it is on screen. Once the editor has left, nothing is.
TEST_F(Faults, TheOpenEditorsTextIsWhatACrashKeeps) {
  m.dir.write("DATA/MEMO1.MEM", kOld);
  std::vector<host::HistoryEntry> during, after;
  std::string kept;
  m.terminal.add({Char('s'), kEnter, Char('Z'), Step::Do([&] {
                    host::WriteCrashRecovery();
                    during = Unsaved(m, "DATA/MEMO1.MEM");
                    if (!during.empty()) host::History::Read(during[0], kept);
                  }),
                  kEsc, Step::Do([&] {
                    host::WriteCrashRecovery();
                    after = Unsaved(m, "DATA/MEMO1.MEM");
                  })});
  m.run();
  ASSERT_EQ(during.size(), 1u);
  EXPECT_TRUE(kept == With(kOld, {{0, 'Z'}}));
  // Saved: the record is gone, and the history holds what the save replaced.
  EXPECT_TRUE(after.empty());
}

}  // namespace
}  // namespace aero

namespace aero {
namespace {

// The history's entries for DATA/MEMO1.MEM, newest first.
std::vector<host::HistoryEntry> Kept(Machine& m) {
  return m.fs.history().list(fs::canonical(m.dir.path() / "DATA"), "MEMO1.MEM");
}

bool Noted(Machine& m, std::string_view words) {
  return std::any_of(m.fs.notes().begin(), m.fs.notes().end(), [&](const std::string& line) {
    return line.find(words) != std::string::npos;
  });
}

// A save whose replaced text no place can keep (every write under the state directory and
// the fallback fails: a full disk) changes nothing and says so on row 24; the end of the run
// names why. Where only the state directory is unusable, the save goes on and the old text is
// in the fallback.
TEST_F(Faults, ASaveWhoseOldTextCannotBeKeptChangesNothingAndSaysSo) {
  m.dir.write("DATA/MEMO1.MEM", kOld);
  std::string row24;
  m.terminal.add({Char('s'), kEnter, Char('Z'),
                  Step::Do([&] { m.state_calls.arm(Call::Write, ENOSPC); }), kEsc,
                  Step::Do([&] { row24 = rig::RowText(m.console.grid(), 24); }), kEsc});
  m.run();
  EXPECT_EQ(row24, NotSaved("the old text could not be kept"));
  EXPECT_TRUE(read_memo() == kOld);
  EXPECT_TRUE(Noted(m, "so it was not changed")) << (m.fs.notes().empty() ? "" : m.fs.notes()[0]);
}

TEST_F(Faults, AStateDirectoryThatCannotBeUsedSendsTheOldTextToTheFallback) {
  m.dir.write("DATA/MEMO1.MEM", kOld);
  m.state_home.write("aeroscribble", "a file where the state directory should be");
  m.terminal.add({Char('s'), kEnter, Char('Z'), kEsc});
  m.run();
  EXPECT_TRUE(read_memo() == With(kOld, {{0, 'Z'}}));
  const std::vector<host::HistoryEntry> kept = Kept(m);
  ASSERT_EQ(kept.size(), 1u);
  std::string bytes;
  ASSERT_EQ(host::History::Read(kept[0], bytes), 0);
  EXPECT_TRUE(bytes == kOld);
  EXPECT_EQ(kept[0].path.string().rfind(m.tmp_home.path().string(), 0), 0u) << kept[0].path;
  EXPECT_TRUE(Noted(m, "for now"));
}

// A memo that cannot be saved, then the ESC that leaves: the typed text stays in the history
// as an unsaved entry, and the end of the run names the command that brings it back.
TEST_F(Faults, TheTextLeftAfterAFailedSaveStaysInTheHistory) {
  m.dir.write("DATA/MEMO1.MEM", kOld);
  m.terminal.add({Char('s'), kEnter, Char('Z'),
                  Step::Do([&] { fs::permissions(memo(), fs::perms(0444)); }), kEsc, kEsc});
  m.run();
  EXPECT_TRUE(read_memo() == kOld);
  const std::vector<host::HistoryEntry> kept = Kept(m);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].kind, host::EntryKind::kUnsaved);
  EXPECT_FALSE(kept[0].open);
  std::string bytes;
  ASSERT_EQ(host::History::Read(kept[0], bytes), 0);
  EXPECT_TRUE(bytes == With(kOld, {{0, 'Z'}}));
  EXPECT_TRUE(Noted(m, "aeroscribble --restore "));
}

// Typing that never pauses (400 keys a second) is still written down within two seconds of
// its first change; and when no place can take it, row 24 says so.
TEST_F(Faults, TypingThatNeverPausesIsWrittenDown) {
  for (const bool nowhere : {false, true}) {
    SCOPED_TRACE(nowhere ? "no place can take it" : "written down");
    Machine m;
    m.configure("DATA\\");
    fs::create_directory(m.dir.path() / "DATA");
    m.dir.write("DATA/MEMO1.MEM", kOld);
    m.terminal.add({kTab, kTab, kEnter, Char('s'), kEnter});
    if (nowhere) m.terminal.add({Step::Do([&] { m.state_calls.arm(Call::Open, EACCES); })});
    size_t recorded_by = 0;
    std::string row24;
    for (size_t i = 0; i < 2000; ++i) {
      m.terminal.add({Step::Do([&m, &recorded_by, i] {
                        m.clock.advance_us(2500);
                        if (recorded_by == 0 && !Kept(m).empty()) recorded_by = i;
                      }),
                      Char(static_cast<char>('a' + i % 26))});
    }
    m.terminal.add({Step::Do([&] { row24 = rig::RowText(m.console.grid(), 24); }), kEsc});
    m.run();
    if (nowhere) {
      EXPECT_EQ(row24, rig::Centered("No place to keep unsaved text: ESC saves it."));
      EXPECT_TRUE(Noted(m, "only a save keeps it"));
      continue;
    }
    EXPECT_GT(recorded_by, 0u) << "no record before the typing ended";
    EXPECT_LE(recorded_by, 800u) << "not within two seconds";
  }
}

}  // namespace
}  // namespace aero
#endif  // AERO_POSIX_HOST
