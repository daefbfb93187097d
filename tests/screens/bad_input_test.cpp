// Bad input through the whole program: memo and help files of awkward lengths and bytes, a
// directory where a memo should be, thousands of memos, names the search cannot list, and
// configuration files that are empty, short, long, odd or huge. Each row says what the
// user sees and what is on disk afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "rig/rig.h"

namespace aero {
namespace {

namespace fs = std::filesystem;
using rig::Char;
using rig::kDown;
using rig::kEnd;
using rig::kEnter;
using rig::kEsc;
using rig::kHome;
using rig::kPgDn;
using rig::kTab;
using rig::Machine;
using rig::RunResult;
using rig::Step;
using rig::Tone;

const std::vector<Step> kToMemoPad = {kTab, kTab, kEnter};
const Tone kSaveTone{350, 2}, kMemoTone{100, 2};

std::string Letters(size_t n) { return rig::Letters(n, 'A'); }

std::string AllByteValues(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(i % 256));
  return s;
}

// The 1260 characters of the editor's text cells, line after line.
std::string TextShown(const Grid& g) {
  std::string s;
  for (int row = 5; row <= 22; ++row) s += g.text(row, 6, 75);
  return s;
}

// The pick list's rows as the memo list shows them: 12 characters each from column 5.
std::string ListRow(const Grid& g, int i) { return g.text(3 + i, 5, 16); }

std::vector<Step> Join(std::vector<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// --- Memo and help files of every awkward length, and of every byte value ---

enum class Route { MemoSelect, HelpTopic };

enum class Bytes { Letters, EveryValue };

struct FileCase {
  const char* what;
  Route route;
  size_t length;  // the file's length, in bytes of the kind below
  Bytes kind;
  size_t size_after;  // its length after the editor's ESC
  std::string before() const {
    return kind == Bytes::Letters ? Letters(length) : AllByteValues(length);
  }
};
// Test names carry the row's name; its bytes would say nothing (the same below).
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.what; }

class FileLengths : public ::testing::TestWithParam<FileCase> {};

// Opened and left at once with ESC. The user sees the editor with the file's first 1260
// bytes as stored (NUL past its end) and hears nothing; on disk the first 1278 bytes are
// the file's own with NUL past its end, and every byte from 1278 on is as it was.
TEST_P(FileLengths, OpenedAndLeftWithEsc) {
  const FileCase& c = GetParam();
  const std::string before = c.before();
  Machine m;
  m.configure();
  const char* name = c.route == Route::MemoSelect ? "MEMO1.MEM" : "HHELP.HLP";
  m.dir.write(name, before);
  Grid seen;
  const Step look = Step::Do([&] { seen = m.console.grid(); });
  if (c.route == Route::MemoSelect)
    m.terminal.add(Join({kToMemoPad, {Char('s'), kEnter, look, kEsc}}));
  else
    m.terminal.add({kEnter, Char('h'), look, kEsc});
  m.run();

  std::string image = before.substr(0, 1278);
  image.resize(1278, '\0');
  EXPECT_EQ(rig::RowText(seen, 1), rig::Centered("AEROSCRIBBLE NOTES EDITOR"));
  EXPECT_TRUE(TextShown(seen) == image.substr(0, 1260)) << "the text cells do not show the file";
  EXPECT_EQ(rig::ToneText(m.speaker.log), "");

  const std::string after = m.dir.read(name);
  ASSERT_EQ(after.size(), c.size_after);
  EXPECT_TRUE(after.substr(0, 1278) == image) << "the first 1278 bytes changed";
  if (before.size() > 1278) {
    EXPECT_TRUE(after.substr(1278) == before.substr(1278)) << "the tail changed";
  }
  EXPECT_EQ(m.dir.list(), (std::vector<std::string>{name, "XRPARM.OVL"}));
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, FileLengths,
    ::testing::Values(
        FileCase{"Memo0", Route::MemoSelect, 0, Bytes::Letters, 1278},
        FileCase{"Memo1", Route::MemoSelect, 1, Bytes::Letters, 1278},
        FileCase{"Memo1277", Route::MemoSelect, 1277, Bytes::Letters, 1278},
        FileCase{"Memo1278", Route::MemoSelect, 1278, Bytes::Letters, 1278},
        FileCase{"Memo1279", Route::MemoSelect, 1279, Bytes::Letters, 1279},
        FileCase{"Memo1MiB", Route::MemoSelect, 1 << 20, Bytes::Letters, 1 << 20},
        FileCase{"MemoEveryByteValue", Route::MemoSelect, 1278, Bytes::EveryValue, 1278},
        FileCase{"Help0", Route::HelpTopic, 0, Bytes::Letters, 1278},
        FileCase{"Help1", Route::HelpTopic, 1, Bytes::Letters, 1278},
        FileCase{"Help1277", Route::HelpTopic, 1277, Bytes::Letters, 1278},
        FileCase{"Help1278", Route::HelpTopic, 1278, Bytes::Letters, 1278},
        FileCase{"Help1279", Route::HelpTopic, 1279, Bytes::Letters, 1279},
        FileCase{"Help1MiB", Route::HelpTopic, 1 << 20, Bytes::Letters, 1 << 20},
        FileCase{"HelpEveryByteValue", Route::HelpTopic, 3000, Bytes::EveryValue, 3000}),
    [](const auto& info) { return info.param.what; });

// Every byte value in a memo is shown as stored, survives typing elsewhere, and is written
// back as it was.
TEST(BinaryMemo, EveryByteValueIsShownAndKeptAroundAnEdit) {
  Machine m;
  m.configure();
  const std::string before = AllByteValues(1278);
  m.dir.write("BIN.MEM", before);
  Grid seen;
  // Line 18, column 1 is typed over; everything else stays.
  m.terminal.add(Join({kToMemoPad,
                       {Char('s'), kEnter, rig::kCtrlEnd, Char('#'),
                        Step::Do([&] { seen = m.console.grid(); }), kEsc}}));
  m.run();
  std::string want = before;
  want[1190] = '#';
  EXPECT_TRUE(TextShown(seen) == want.substr(0, 1260));
  EXPECT_TRUE(m.dir.read("BIN.MEM") == want);
  EXPECT_EQ(rig::ToneText(m.speaker.log), "");
}

// --- A directory named like a memo ---

struct DirectoryCase {
  const char* what;
  std::vector<Step> keys;   // on the memo pad, after the directory was chosen
  std::vector<Tone> tones;  // what the user hears
  size_t print_jobs;
};
void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.what; }

class DirectoryNamedLikeAMemo : public ::testing::TestWithParam<DirectoryCase> {};

// The memo search allows directories (mask 30 holds 16), so DIR.MEM is listed with the
// directory mark. Whatever the user does with it, it stays an empty directory and no file
// appears.
TEST_P(DirectoryNamedLikeAMemo, IsListedMarkedAndLeftAlone) {
  const DirectoryCase& c = GetParam();
  Machine m;
  m.configure();
  fs::create_directory(m.dir / "DIR.MEM");
  std::string listed;
  m.terminal.add(kToMemoPad);
  // The mark makes the row one character longer than the others (it runs over the frame).
  m.terminal.add({c.keys.front(), Step::Do([&] { listed = m.console.grid().text(4, 5, 17); })});
  m.terminal.add(std::vector<Step>(c.keys.begin() + 1, c.keys.end()));
  m.run();
  EXPECT_EQ(listed, "DIR     .MEM\\");
  EXPECT_EQ(rig::ToneText(m.speaker.log), rig::ToneText(c.tones));
  EXPECT_EQ(m.printer.jobs.size(), c.print_jobs);
  EXPECT_TRUE(fs::is_directory(m.dir / "DIR.MEM"));
  EXPECT_TRUE(fs::is_empty(m.dir / "DIR.MEM"));
  EXPECT_EQ(m.dir.list(), (std::vector<std::string>{"DIR.MEM", "XRPARM.OVL"}));
  EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE"));
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, DirectoryNamedLikeAMemo,
    ::testing::Values(
        // The editor opens on an empty text; ESC cannot save it: the save tone, and a second
        // ESC leaves without saving.
        DirectoryCase{"Edited", {Char('s'), kEnter, Char('x'), kEsc, kEsc}, {kSaveTone}, 0},
        // Delete and rename refuse it: the memo tone.
        DirectoryCase{"Deleted", {Char('d'), kEnter}, {kMemoTone}, 0},
        DirectoryCase{"Renamed",
                      {Char('r'), kEnter, Char('n'), Char('e'), Char('w'), kEnter},
                      {kMemoTone},
                      0},
        // Printing finds nothing to read and prints an empty memo.
        DirectoryCase{"Printed", {Char('p'), kEnter}, {}, 1}),
    [](const auto& info) { return info.param.what; });

TEST(DirectoryNamedLikeAHelpFile, OpensAnEmptyTextAndCannotBeSaved) {
  Machine m;
  m.configure();
  fs::create_directory(m.dir / "HHELP.HLP");
  Grid seen;
  m.terminal.add({kEnter, Char('h'), Char('x'), Step::Do([&] { seen = m.console.grid(); }), kEsc});
  m.run();
  EXPECT_EQ(TextShown(seen), "x" + std::string(1259, '\0'));
  EXPECT_EQ(rig::ToneText(m.speaker.log), rig::ToneText({kSaveTone}));
  EXPECT_TRUE(fs::is_directory(m.dir / "HHELP.HLP"));
  EXPECT_EQ(m.dir.list(), (std::vector<std::string>{"HHELP.HLP", "XRPARM.OVL"}));
}

// --- Five thousand memos ---

// The list keeps the first 2000 entries of the search, sorted; paging through all of
// them shows 2000 different memos that exist, in order, and the last one opens. Nothing
// on disk changes.
TEST(ManyMemos, FiveThousandListTwoThousandAndEveryOneOpens) {
  Machine m;
  m.configure();
  auto memo = [](int i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%04d", i);
    std::string bytes(name);
    bytes.resize(1278, ' ');
    return std::pair<std::string, std::string>{std::string(name) + ".MEM", bytes};
  };
  for (int i = 0; i < 5000; ++i) {
    auto [name, bytes] = memo(i);
    m.dir.write(name, bytes);
  }
  std::vector<std::string> shown;
  auto take_page = [&] {
    for (int i = 1; i <= 17; ++i) shown.push_back(ListRow(m.console.grid(), i));
  };
  std::vector<Step> keys = Join({kToMemoPad, {Char('s'), Step::Do(take_page)}});
  for (int page = 0; page < 2000 / 17 + 1; ++page) {
    keys.push_back(kPgDn);
    keys.push_back(Step::Do(take_page));
  }
  Grid opened;
  keys.insert(keys.end(), {kEnd});
  keys.insert(keys.end(), 16, kDown);
  keys.insert(keys.end(), {kEnter, Step::Do([&] { opened = m.console.grid(); }), kEsc});
  m.terminal.add(keys);
  m.run();

  // The last pages end in blank rows; the names come in order, each page after the last.
  std::set<std::string> names;
  std::vector<std::string> in_order;
  for (const std::string& row : shown) {
    if (row == std::string(12, ' ')) continue;
    ASSERT_EQ(row.substr(5), "   .MEM") << row;
    if (names.insert(row.substr(0, 5)).second) in_order.push_back(row.substr(0, 5));
  }
  ASSERT_EQ(names.size(), 2000u);
  for (const std::string& n : names) ASSERT_TRUE(m.dir.exists(n + ".MEM")) << n;
  EXPECT_TRUE(std::is_sorted(in_order.begin(), in_order.end()));
  // The last entry is the greatest name listed, and it opened.
  EXPECT_EQ(opened.text(5, 6, 10), *names.rbegin());
  EXPECT_EQ(rig::ToneText(m.speaker.log), "");
  EXPECT_EQ(m.dir.list().size(), 5001u);
  for (int i = 0; i < 5000; i += 97) {
    auto [name, bytes] = memo(i);
    ASSERT_EQ(m.dir.read(name), bytes) << name;
  }
}

// --- Names the search cannot list ---

struct NameCase {
  const char* what;
  std::string name;    // a host file name beside MEMO1.MEM
  const char* listed;  // how the list shows it, or nullptr when it is not listed
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class OddNames : public ::testing::TestWithParam<NameCase> {};

// The list shows MEMO1.MEM, and the odd name only when it is an 8.3 name; choosing each
// listed entry in turn opens it and writes it back unchanged. The odd file is never
// touched.
TEST_P(OddNames, AreListedOnlyAsEightDotThreeNames) {
  const NameCase& c = GetParam();
  Machine m;
  m.configure();
  const std::string memo = Letters(1278);
  m.dir.write("MEMO1.MEM", memo);
  m.dir.write(c.name, "odd bytes");
  // Windows takes no control character in a name: there is then no such file to leave out.
  if (m.dir.read(c.name) != "odd bytes") GTEST_SKIP() << "the host refuses the name";
  std::vector<std::string> rows;
  m.terminal.add(kToMemoPad);
  m.terminal.add({Char('s'), Step::Do([&] {
                    for (int i = 1; i <= 3; ++i) rows.push_back(ListRow(m.console.grid(), i));
                  }),
                  kEsc});
  m.run();
  std::vector<std::string> want = {"MEMO1   .MEM"};
  if (c.listed != nullptr) want.push_back(c.listed);
  std::sort(want.begin(), want.end());
  want.resize(3, std::string(12, ' '));
  EXPECT_EQ(rows, want);
  EXPECT_EQ(m.dir.read(c.name), "odd bytes");
  EXPECT_EQ(m.dir.read("MEMO1.MEM"), memo);
  EXPECT_EQ(rig::ToneText(m.speaker.log), "");
}

INSTANTIATE_TEST_SUITE_P(BadInput, OddNames,
                         ::testing::Values(NameCase{"LongBase", "LONGNAME1.MEM", nullptr},
                                           NameCase{"TwoDots", "A.B.MEM", nullptr},
                                           NameCase{"LongExtension", "X.MEMO", nullptr},
                                           NameCase{"NoBase", ".MEM", nullptr},
                                           NameCase{"Blank", "SP ACE.MEM", "SP ACE  .MEM"},
                                           NameCase{"TrailingBlank", "TRAIL .MEM", nullptr},
                                           NameCase{"Latin1Bytes", "\xFF\xFE.MEM", nullptr},
                                           NameCase{"Utf8", "CAF\xC3\x89.MEM", nullptr},
                                           NameCase{"ControlByte", "A\x01.MEM", nullptr},
                                           NameCase{"Plus", "A+B.MEM", nullptr},
                                           NameCase{"LowerCase", "lower.mem", "LOWER   .MEM"},
                                           NameCase{"MixedCase", "MiXeD.MeM", "MIXED   .MEM"}),
                         [](const auto& info) { return info.param.what; });

// --- XRPARM.OVL ---

struct ConfigCase {
  const char* what;
  std::string file;  // the file is file + fill_count times fill + after_fill
  size_t fill_count;
  char fill;
  std::string after_fill;
  std::string banner;  // what row 2 of the home screen shows, centred or from column 1
  int user_error;      // the code on the USER ERROR screen; 0: the home screen is shown
};
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.what; }

class BadConfiguration : public ::testing::TestWithParam<ConfigCase> {};

// No key is pressed. The user sees either the home screen with the banner or the error
// trap's USER ERROR screen, after which the program has ended with status 0. XRPARM.OVL
// is never written and nothing appears beside it.
TEST_P(BadConfiguration, ShowsTheHomeScreenOrTheUserErrorScreen) {
  const ConfigCase& c = GetParam();
  const std::string file = c.file + std::string(c.fill_count, c.fill) + c.after_fill;
  Machine m;
  m.dir.write("XRPARM.OVL", file);
  const RunResult r = m.run();
  if (c.user_error == 0) {
    EXPECT_EQ(r.end, RunResult::End::ScriptEnded);
    EXPECT_EQ(m.row(1), rig::Centered("AEROSCRIBBLE HELP"));
    std::string banner = c.banner;
    if (banner.size() > 80) banner.resize(80);
    EXPECT_EQ(m.row(2), banner.size() >= 79 ? banner + std::string(80 - banner.size(), ' ')
                                            : rig::Centered(banner));
  } else {
    EXPECT_EQ(r.end, RunResult::End::Exit);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(m.screen().text(12, 35, 49).substr(0, 12 + std::to_string(c.user_error).size()),
              "USER ERROR  " + std::to_string(c.user_error));
    EXPECT_EQ(m.row(13), rig::Centered("An error has been detected."));
  }
  EXPECT_EQ(rig::ToneText(m.speaker.log), "");
  EXPECT_TRUE(m.dir.read("XRPARM.OVL") == file);
  EXPECT_EQ(m.dir.list(), std::vector<std::string>{"XRPARM.OVL"});
}

std::string Items(const char* end) {
  std::string s;
  for (const char* item : {"\"DATA\\\"", "X2", "X3", "X4", "\"BAD INPUT\"", "15", "1", "X8"})
    s += std::string(item) + end;
  return s;
}

ConfigCase Plain(const char* what, std::string file, std::string banner, int user_error) {
  return {what, std::move(file), 0, ' ', "", std::move(banner), user_error};
}

constexpr size_t kTenMiB = size_t{10} << 20;

INSTANTIATE_TEST_SUITE_P(
    BadInput, BadConfiguration,
    ::testing::Values(
        Plain("Empty", "", "", 62), Plain("OnlyLineEnds", "\r\n\r\n\r\n", "", 62),
        Plain("SevenItems", "\"\"\r\nA\r\nB\r\nC\r\nSEVEN\r\n15\r\n1\r\n", "", 62),
        Plain("NineItems", Items("\r\n") + "NINTH\r\n", "BAD INPUT", 0),
        Plain("CrLfEndings", Items("\r\n"), "BAD INPUT", 0),
        Plain("LfEndings", Items("\n"), "BAD INPUT", 0),
        Plain("CrEndings", Items("\r"), "BAD INPUT", 0),
        Plain("NoFinalLineEnd", Items(",").substr(0, Items(",").size() - 1), "BAD INPUT", 0),
        // An unclosed quote ends at the line's end, and the next line is the next item.
        Plain("UnclosedQuotedBanner", "\"\"\r\nA\r\nB\r\nC\r\n\"OPEN BANNER\r\n15\r\n1\r\nZ\r\n",
              "OPEN BANNER", 0),
        Plain("UnclosedQuoteAtTheEnd", "\"\",A,B,C,BANNER,15,1,\"Z", "BANNER", 0),
        Plain("QuoteInTheMiddle", "\"\",A,B,C,BAN\"NER,15,1,Z\r\n", "BAN\"NER", 0),
        Plain("HugeNumber", "\"\",A,B,C,B,99999999999999999999,1,Z\r\n", "", 6),
        Plain("JustPast16Bits", "\"\",A,B,C,B,15,32768,Z\r\n", "", 6),
        Plain("LargestColourNumber", "\"\",A,B,C,B,32767,1,Z\r\n", "", 5),
        Plain("SmallestColourNumber", "\"\",A,B,C,B,15,-32768,Z\r\n", "", 5),
        Plain("NulBytes", std::string("\"\",A,B,C,NUL\0HERE,15,1,Z\r\n", 27),
              std::string("NUL\0HERE", 8), 0),
        ConfigCase{"TenMiBAfterTheItems", Items("\r\n"), kTenMiB, 'J', "", "BAD INPUT", 0},
        // A banner longer than the screen is cut to its 80 columns.
        ConfigCase{"TenMiBBanner", "\"\",A,B,C,", kTenMiB, 'W', ",15,1,Z\r\n", std::string(80, 'W'),
                   0},
        // Every line end ends an item, so eight empty items are read: an empty data path
        // and banner, black on black.
        ConfigCase{"TenMiBOfLineEnds", "", kTenMiB, '\n', "", "", 0}),
    [](const auto& info) { return info.param.what; });

}  // namespace
}  // namespace aero
