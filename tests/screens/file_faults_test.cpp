// Host faults under the memo pad and the editor, made through the file system seam or by
// changing the disk in the middle of a key script: writes that fail or stop short, a memo
// removed or made read-only while it is being edited, a data directory that vanishes or
// takes no new files. Each row says what the user hears and what is on disk afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "rig/rig.h"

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

std::string Letters(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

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

struct SaveCase {
  const char* what;
  std::string before;                                  // MEMO1.MEM at the start
  std::function<void(Machine&, const fs::path&)> arm;  // the fault, given the memo's path
  bool during_edit;                                    // arm after the editor has read the file
  std::vector<Tone> tones;                             // what the user hears
  std::optional<std::string> after;                    // MEMO1.MEM at the end; nullopt: gone
};
// Test names carry the row's name; its bytes would say nothing (the same below).
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.what; }

class SaveFaults : public Faults, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveFaults, ToneAndMemoAfterTheEdit) {
  const SaveCase& c = GetParam();
  m.dir.write("DATA/MEMO1.MEM", c.before);
  const fs::path path = memo();
  if (c.during_edit) {
    // The fault comes while the editor is open, between the two Zs.
    m.terminal.add({Char('s'), kEnter, Char('Z'), kCtrlEnd,
                    Step::Do([this, &c, path] { c.arm(m, path); }), Char('Z'), kEsc});
  } else {
    c.arm(m, path);
    m.terminal.add(kEditBothEnds);
  }
  m.run();
  EXPECT_EQ(rig::ToneText(m.speaker.log), rig::ToneText(c.tones));
  // The memo pad is back, whatever happened to the file.
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE"));
  if (!c.after) {
    EXPECT_FALSE(fs::exists(path));
  } else {
    const std::string after = read_memo();
    // A save never leaves the memo shorter; only another program changing it meanwhile can.
    if (!c.during_edit) {
      EXPECT_GE(after.size(), c.before.size());
    }
    EXPECT_TRUE(after == *c.after) << "the memo holds " << after.size() << " other bytes";
  }
  EXPECT_EQ(m.dir.list(), (std::vector<std::string>{"DATA", "XRPARM.OVL"}));
}

const std::string kOld = Letters(1278), kLong = Letters(2000);

INSTANTIATE_TEST_SUITE_P(
    HostFaults, SaveFaults,
    ::testing::Values(
        // The control row: both Zs are saved.
        SaveCase{"NoFault",
                 kOld,
                 [](Machine&, const fs::path&) {},
                 false,
                 {},
                 With(kOld, {{0, 'Z'}, {1190, 'Z'}})},
        SaveCase{"WriteRefused",
                 kOld,
                 [](Machine& m, const fs::path&) { m.faults.fail.write = 5; },
                 false,
                 {kSaveTone},
                 kOld},
        SaveCase{"DiskFullAtOnce",
                 kOld,
                 [](Machine& m, const fs::path&) { m.faults.fail.space_left = 0; },
                 false,
                 {kSaveTone},
                 kOld},
        // The disk takes the first 100 bytes: the first Z lands, the second does not, and
        // the memo keeps its length.
        SaveCase{"DiskFullAfter100Bytes",
                 kOld,
                 [](Machine& m, const fs::path&) { m.faults.fail.space_left = 100; },
                 false,
                 {kSaveTone},
                 With(kOld, {{0, 'Z'}})},
        SaveCase{"DiskFullOnALongMemo",
                 kLong,
                 [](Machine& m, const fs::path&) { m.faults.fail.space_left = 100; },
                 false,
                 {kSaveTone},
                 With(kLong, {{0, 'Z'}})},
        SaveCase{"ShortMemoOnAFullDisk",
                 Letters(300),
                 [](Machine& m, const fs::path&) { m.faults.fail.space_left = 0; },
                 false,
                 {kSaveTone},
                 Letters(300)},
        SaveCase{"OpenForWritingRefused",
                 kOld,
                 [](Machine& m, const fs::path&) { m.faults.fail.open_for_writing = 5; },
                 false,
                 {kSaveTone},
                 kOld},
        SaveCase{"RemovedWhileEdited",
                 kOld,
                 [](Machine&, const fs::path& p) { fs::remove(p); },
                 true,
                 {kSaveTone},
                 std::nullopt},
        SaveCase{"MadeReadOnlyWhileEdited",
                 kOld,
                 [](Machine&, const fs::path& p) { fs::permissions(p, fs::perms(0444)); },
                 true,
                 {kSaveTone},
                 kOld},
        // Another program shortens the memo meanwhile: the save writes the whole image.
        SaveCase{"TruncatedWhileEdited",
                 kLong,
                 [](Machine&, const fs::path& p) { fs::resize_file(p, 10); },
                 true,
                 {},
                 With(kLong.substr(0, 1278), {{0, 'Z'}, {1190, 'Z'}})}),
    [](const auto& info) { return info.param.what; });

TEST_F(Faults, DataDirectoryVanishingWhileEditingLosesTheEditsAndMakesNoFile) {
  m.dir.write("DATA/MEMO1.MEM", kOld);
  m.terminal.add(
      {Char('s'), kEnter, Char('Z'), Step::Do([this] { fs::remove_all(data()); }), kEsc});
  m.run();
  EXPECT_EQ(rig::ToneText(m.speaker.log), rig::ToneText({kSaveTone}));
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE"));
  EXPECT_EQ(m.dir.list(), std::vector<std::string>{"XRPARM.OVL"});
}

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
  m.terminal.add({kEnter, Char('Z'), kEsc});
  m.run();
  EXPECT_EQ(first_row, std::string(14, ' '));
  EXPECT_EQ(rig::ToneText(m.speaker.log), rig::ToneText({kSaveTone}));
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE"));
  EXPECT_EQ(m.dir.list(), std::vector<std::string>{"XRPARM.OVL"});
}

// A new memo on a disk that takes nothing: the editor creates the file but cannot fill it,
// and the save cannot either. The user hears the save tone; the memo is left at 0 bytes,
// which opens as an empty text the next time.
TEST_F(Faults, NewMemoOnAFullDiskIsLeftEmpty) {
  m.faults.fail.space_left = 0;
  m.terminal.add({Char('c')});
  m.terminal.type("MEMO1");
  m.terminal.add({kEnter, Char('Z'), kEsc});
  m.run();
  EXPECT_EQ(rig::ToneText(m.speaker.log), rig::ToneText({kSaveTone}));
  EXPECT_EQ(Listing(data()), std::vector<std::string>{"MEMO1.MEM"});
  EXPECT_EQ(read_memo(), "");
}

// --- A data directory that takes no new files ---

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
  if (::geteuid() == 0) {
    // Directory permissions bind no one as root; the seam gives the host's refusals instead.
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
        // A new memo opens on an empty text; ESC cannot save it.
        ReadOnlyDirCase{"Create",
                        {Char('c'), Char('n'), Char('e'), Char('w'), kEnter, Char('Z'), kEsc},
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
    fresh.terminal.add({Char('s'), Step::Do([&] { c.arm(fresh.faults.fail); }), kEnter,
                        Char('Z'), kEsc});
    fresh.run();
    EXPECT_EQ(fresh.speaker.log, std::vector<Tone>{kSaveTone}) << c.what;
    EXPECT_EQ(fresh.dir.read("DATA/MEMO1.MEM"), before) << c.what;
  }
}

TEST_F(Faults, PrintingAMemoThatCannotBeOpenedLeavesItAlone) {
  const std::string before = Letters(1278);
  m.dir.write("DATA/MEMO1.MEM", before);
  m.terminal.add({Char('p'), Step::Do([&] { m.faults.fail.open_for_reading = 5; }), kEnter});
  m.run();
  ASSERT_EQ(m.printer.jobs.size(), 1u);
  EXPECT_EQ(m.printer.jobs[0].find("abc"), std::string::npos);
  EXPECT_EQ(read_memo(), before);
  EXPECT_TRUE(m.faults.calls_of(rig::FaultyFileSystem::Op::Create).empty());
}

}  // namespace
}  // namespace aero
