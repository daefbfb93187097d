// The real program's --find and --import: a search through the memos and help files that
// changes nothing, and a text taken in as a memo, written as the editor saves one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/pty_screen.h"
#include "e2e/run_without_terminal.h"
#include "e2e/scratch.h"
#include "e2e/screen_checks.h"

namespace aero::e2e {
namespace {

namespace fs = std::filesystem;

// Runs the program without a terminal in cwd, stdin from stdin_path (/dev/null when empty),
// stdout and stderr to files, with XDG_STATE_HOME and TMPDIR inside the scratch directory.
Outcome RunProgram(const std::vector<std::string>& args, const Scratch& scratch,
                   const fs::path& cwd, const std::string& stdin_path = "",
                   bool heed_file_modes = false) {
  // The program's two streams go to .out and .err in the scratch directory rather than to pipes,
  // so a long output cannot block it. Its state and temporary directories lie in the scratch
  // directory too, which lets a test look at what was left there.
  Invocation how;
  // When this is asked for, the status may come back as kNoDrop. A caller that passes true has to
  // check for it before it judges the other results.
  how.heed_file_modes = heed_file_modes;
  how.args = args;
  how.cwd = cwd;
  if (!stdin_path.empty()) how.stdin_path = stdin_path;
  how.stdout_path = scratch.path(".out").string();
  how.stderr_path = scratch.path(".err").string();
  how.set = {"TMPDIR=" + scratch.path(".tmp").string(),
             "XDG_STATE_HOME=" + scratch.path(".state").string(), "LC_ALL=C.UTF-8"};
  how.unset = {"AEROSCRIBBLE_"};
  Outcome outcome;
  outcome.status = RunBinary(how);
  outcome.out = scratch.read(".out");
  outcome.err = scratch.read(".err");
  // Both files go before the return. Tests compare the directory's names or a snapshot with what
  // stood there earlier, and a capture file left behind would count as something the program had
  // written.
  fs::remove(scratch.path(".out"));
  fs::remove(scratch.path(".err"));
  return outcome;
}

// Reads in binary, so that NULs and CR LF come through as stored. A file that cannot be opened
// gives an empty string and no failure.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The line that follows every usage error.
const std::string kTry = "Try 'aeroscribble --help' for more information.\n";

// An XRPARM.OVL whose data path is data_path.
std::string Configuration(const std::string& data_path) {
  // Eight lines, each ended by CR LF, with the quoted data path first. The path is put in as
  // given: the literal "NOTES\\" writes one backslash. With an empty path the tests find the memos
  // beside the configuration itself.
  return "\"" + data_path + "\"\r\nx\r\nx\r\nx\r\n\"BANNER\"\r\n15\r\n1\r\nx\r\n";
}

// A 1278-byte image whose lines start with the code page 437 bytes given, NUL after them.
std::string Image(const std::vector<std::string>& lines, const std::string& tail = "") {
  // The image is 18 rows of 70 columns, 1260 bytes, and 18 more bytes that stay NUL.
  std::string bytes(1278, '\0');
  // Row n starts at byte n * 70, so the second line goes to byte 70. Each replace swaps equal
  // lengths, which keeps the image at 1278 bytes as long as a line has at most 70 bytes and there
  // are at most 18 of them. A longer line would run into the row after it.
  for (size_t n = 0; n < lines.size(); ++n) bytes.replace(n * 70, lines[n].size(), lines[n]);
  return bytes + tail;
}

// What the editor leaves of a text of these lines: each blank-padded to 70, NUL after them.
std::string Imported(const std::vector<std::string>& lines, const std::string& tail = "") {
  // An empty line among those given becomes 70 blanks, while rows beyond the last one given stay
  // NUL: for {"x"} the image is an x, 69 blanks, and NUL from byte 70 on. The bytes compared in
  // the import tests depend on that difference.
  std::vector<std::string> padded;
  for (std::string line : lines) {
    // The resize counts bytes, so the lines must be in code page 437 already, one byte to a
    // column. In UTF-8 a degree sign takes two bytes, and its row would come out one blank short.
    line.resize(70, ' ');
    padded.push_back(line);
  }
  return Image(padded, tail);
}

// Every file under dir with its bytes, mode and time of change: what "nothing changed" means.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  // Directories are recorded along with files, so a file made and removed again inside a
  // subdirectory still shows through that directory's time of change. The top directory itself is
  // no entry. That is why RunProgram can make and remove .out and .err there without upsetting a
  // comparison.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // lstat describes a symbolic link itself and not what it points to. The structure starts at
    // zero, so an entry that cannot be examined gives zeros and not stray bytes.
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    std::string state = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_size);
    if (entry.is_regular_file()) state += "\n" + ReadFile(entry.path());
    files[fs::relative(entry.path(), dir).string()] = state;
  }
  return files;
}

// ---- --find

// The data of the search: help files and memos beside XRPARM.OVL, and a start directory
// "pilot" whose XRPARM.OVL names the data folder NOTES\ below it.
void WriteSearchData(const Scratch& scratch) {
  scratch.write("XRPARM.OVL", Configuration(""));
  // The bytes are in code page 437 and the expected output is in UTF-8: F8 is the degree sign, AB
  // one half, and 84 a small a with an umlaut.
  scratch.write("AHELP.HLP",
                Image({"AIRPORT RECORDS", "Field elevation 1,234 ft", "Wind \xF8 and visibility"}));
  // The length 12 is needed for the third row: 5 letters, 2 NULs and 5 more characters. Without it
  // the string would end at the first NUL and hold only "gusts", and the case that looks for
  // "gusts  to" would have nothing to find.
  scratch.write("WIND.MEM", Image({"Wind 270\xF8 at 12 kt", "Visibility \xAB mile",
                                   std::string("gusts\0\0to 20", 12)}));
  // One line per 70 columns: "elevat" ends line 1 and "ion" starts line 2.
  scratch.write("SPLIT.MEM", Image({std::string(64, '.') + "elevat", "ion, \x84pfel"}));
  // The pilot directory is searched only when it is named or is the current directory. A search
  // from the top must not go down into it, although its files hold the word "wind" as well.
  scratch.write("pilot/XRPARM.OVL", Configuration("NOTES\\"));
  scratch.write("pilot/NOTES/FUEL.MEM", Image({"Fuel 40 gal, wind 300"}));
  scratch.write("pilot/NOTES/EHELP.HLP", Image({"", "", "Editors: WIND is a word here"}));
  // This memo lies beside pilot's configuration and not in the folder that the data path names. It
  // matches "wind", so it would appear in the output if the data path were not followed.
  scratch.write("pilot/WIND.MEM", Image({"not in the data folder: wind"}));
  // NOWHERE is never created, which gives the search a configuration that leads to no folder.
  scratch.write("gone/XRPARM.OVL", Configuration("NOWHERE\\"));
}

struct FindCase {
  // The name becomes part of the test's name, so each row needs its own, made of letters, digits
  // and underscores only; GoogleTest rejects others.
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;
  // A text that ends in TRY stands for one followed by the usage hint; the test puts kTry in its
  // place. Rows without the marker are compared as they are, since status 2 is also the status of
  // a missing directory, where no hint follows.
  std::string err;
  // GoogleTest finds this function by argument lookup and prints the row's name, where it would
  // otherwise dump the bytes of the whole structure.
  friend void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }
};

class Find : public ::testing::TestWithParam<FindCase> {};

TEST_P(Find, PrintsTheMatchingLinesAndChangesNothing) {
  const FindCase& c = GetParam();
  Scratch scratch;
  WriteSearchData(scratch);
  // The temporary directory exists before the first snapshot, so its presence is no difference. A
  // file the search left in it would be one.
  fs::create_directories(scratch.path(".tmp"));
  const auto before = Snapshot(scratch.dir());
  const Outcome got = RunProgram(c.args, scratch, scratch.dir());
  EXPECT_EQ(got.status, c.status);
  EXPECT_EQ(got.out, c.out);
  // For the empty search text, everything before TRY is kept, which is the line "aeroscribble: the
  // search text is empty", and kTry is added after it.
  EXPECT_EQ(got.err, c.status == 2 && c.err.find("TRY") != std::string::npos
                         ? c.err.substr(0, c.err.find("TRY")) + kTry
                         : c.err);
  EXPECT_EQ(Snapshot(scratch.dir()), before) << "a file was created or changed";
  EXPECT_FALSE(fs::exists(scratch.path(".state")));
}

// The statuses follow grep: 0 for a match, 1 for none, 2 for an error. The row for the end of a
// line uses SPLIT.MEM, whose first row is 64 dots and "elevat", exactly 70 bytes. In the stored
// bytes "elevation," therefore runs on unbroken, and only a search that goes row by row misses it.
INSTANTIATE_TEST_SUITE_P(
    Forms, Find,
    ::testing::Values(
        FindCase{"LowerCaseFindsUpperCase",
                 {"--find", "airport"},
                 0,
                 "AHELP.HLP:1: AIRPORT RECORDS\n",
                 ""},
        FindCase{"UpperCaseFindsLowerCase",
                 {"--find", "ELEVATION"},
                 0,
                 "AHELP.HLP:2: Field elevation 1,234 ft\n",
                 ""},
        FindCase{"AHelpFileAndAMemoInNameOrder",
                 {"--find", "WIND"},
                 0,
                 "AHELP.HLP:3: Wind ° and visibility\n"
                 "WIND.MEM:1: Wind 270° at 12 kt\n",
                 ""},
        FindCase{"ADegreeSign", {"--find", "270°"}, 0, "WIND.MEM:1: Wind 270° at 12 kt\n", ""},
        FindCase{"AHalf", {"--find", "½ mile"}, 0, "WIND.MEM:2: Visibility ½ mile\n", ""},
        FindCase{"ACapitalUmlautFindsItsSmallLetter",
                 {"--find", "ÄPFEL"},
                 0,
                 "SPLIT.MEM:2: ion, äpfel\n",
                 ""},
        FindCase{"NulIsABlank", {"--find", "gusts  to"}, 0, "WIND.MEM:3: gusts  to 20\n", ""},
        FindCase{"NoMatchAcrossTheEndOfALine", {"--find", "elevation,"}, 1, "", ""},
        FindCase{"NoMatch", {"--find", "thunderstorm"}, 1, "", ""},
        // Named by their paths from here, which --text opens.
        FindCase{"ADirectory",
                 {"--find", "wind", "pilot"},
                 0,
                 "pilot/NOTES/EHELP.HLP:3: Editors: WIND is a word here\n"
                 "pilot/NOTES/FUEL.MEM:1: Fuel 40 gal, wind 300\n",
                 ""},
        FindCase{"AMissingDirectory",
                 {"--find", "wind", "nowhere"},
                 2,
                 "",
                 "aeroscribble: nowhere: No such file or directory\n"},
        FindCase{"ADataPathNamingNoFolder",
                 {"--find", "wind", "gone"},
                 2,
                 "",
                 "aeroscribble: NOWHERE\\: no such data folder\n"},
        FindCase{"NoText", {"--find"}, 2, "", "aeroscribble: option '--find' needs a text\nTRY"},
        FindCase{
            "AnEmptyText", {"--find", ""}, 2, "", "aeroscribble: the search text is empty\nTRY"},
        FindCase{"TwoDirectories",
                 {"--find", "x", "pilot", "gone"},
                 2,
                 "",
                 "aeroscribble: too many arguments\nTRY"},
        FindCase{"WithText",
                 {"--text", "WIND.MEM", "--find", "x"},
                 2,
                 "",
                 "aeroscribble: --text and --find cannot be combined\nTRY"}),
    [](const auto& info) { return info.param.name; });

// No directory is given here, so the configuration in pilot applies. The memo is printed by its
// bare name, without NOTES/ before it, whereas a directory given as an argument is part of the
// printed path.
TEST(FindMore, TheCurrentDirectoryIsTheStartDirectoryAndItsDataPathIsFollowed) {
  Scratch scratch;
  WriteSearchData(scratch);
  const Outcome got = RunProgram({"--find", "Fuel"}, scratch, scratch.path("pilot"));
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "FUEL.MEM:1: Fuel 40 gal, wind 300\n");
}

TEST(FindMore, AnUnreadableMemoIsAnErrorAndTheOthersAreStillSearched) {
  Scratch scratch;
  WriteSearchData(scratch);
  // LOCKED.MEM comes before WIND.MEM in name order, so the match in WIND.MEM shows that the search
  // went on past the file it could not read. The status is 2 all the same: an error outweighs a
  // match.
  scratch.write("LOCKED.MEM", Image({"wind"}), fs::perms::none);
  const Outcome got = RunProgram({"--find", "270"}, scratch, scratch.dir(), "", true);
  // Root reads a file whatever its mode says, so without giving up that right the memo would be
  // readable and the test would prove nothing. It is skipped then and not failed.
  if (got.status == kNoDrop) GTEST_SKIP() << "root here cannot give up reading every file";
  EXPECT_EQ(got.status, 2);
  EXPECT_EQ(got.out, "WIND.MEM:1: Wind 270° at 12 kt\n");
  EXPECT_EQ(got.err, "aeroscribble: LOCKED.MEM: it may not be read\n");
}

// The search runs through whole memos: a find that runs over the end of a line is none, and the
// same text later in the next line is one; a character that code page 437 lacks is found
// nowhere; memos stored under lower-case names are searched under the names the memo pad
// lists them by.
TEST(FindMore, AFindStaysInsideItsLineAndLowerCaseNamesAreSearched) {
  Scratch scratch;
  scratch.write("XRPARM.OVL", Configuration(""));
  scratch.write("runway.mem", Image({std::string(64, '.') + "runway", "s and runways"}));
  // By their stored bytes Note2.mem would come before note1.mem, as a capital N sorts before a
  // small one. The output expected below has NOTE1 first, so the order is that of the upper-case
  // names.
  scratch.write("Note2.mem", Image({"fuel: full"}));
  scratch.write("note1.mem", Image({"", "fuel 5 \x9B"}));
  struct Case {
    const char* text;
    int status;
    std::string out;
  } cases[] = {
      {"RUNWAYS", 0, "RUNWAY.MEM:2: s and runways\n"},
      {"Fuel", 0, "NOTE1.MEM:2: fuel 5 ¢\nNOTE2.MEM:1: fuel: full\n"},
      {"5 €", 1, ""},
  };
  for (const Case& c : cases) {
    const Outcome got = RunProgram({"--find", c.text}, scratch, scratch.dir());
    EXPECT_EQ(got.status, c.status) << c.text;
    EXPECT_EQ(got.out, c.out) << c.text;
    EXPECT_EQ(got.err, "") << c.text;
  }
}
// ---- --import

struct ImportCase {
  const char* name;
  std::string text;               // the contents of in.txt
  std::vector<std::string> args;  // "--import" and what follows
  std::string existing;           // NOTE.MEM before, "" for none
  int status;
  std::string memo;  // NOTE.MEM after, "" for none
  // A row with status 2 gives only the first line, as the test adds kTry itself. No TRY marker is
  // needed here, because in these rows status 2 is always a usage error.
  std::string err;
  // When set, in.txt is fed to standard input, and the row's arguments name "-" in place of the
  // file.
  bool from_stdin = false;
  friend void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }
};

// This is 70 columns but 71 bytes, as the degree sign takes two bytes in UTF-8. A limit counted in
// bytes would refuse the line; counted in characters it just fits. k70Bytes is the same line as
// stored, 70 bytes.
const std::string k70 = std::string(69, 'x') + "°";
const std::string k70Bytes = std::string(69, 'x') + "\xF8";

// Lines gives the text to import and LineBytes the same lines without their ends, for Imported.
// The two must stay alike. Lines(18) fills a memo, and Lines(19) is one line too many.
std::string Lines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}
std::vector<std::string> LineBytes(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

class Import : public ::testing::TestWithParam<ImportCase> {};

TEST_P(Import, WritesTheMemoByteForByteOrNothing) {
  const ImportCase& c = GetParam();
  Scratch scratch;
  scratch.write("XRPARM.OVL", Configuration(""));
  // The file is written for every row, also where the arguments name another one, so the list of
  // names expected at the end differs only by NOTE.MEM.
  scratch.write("in.txt", c.text);
  if (!c.existing.empty()) scratch.write("NOTE.MEM", c.existing);
  const Outcome got = RunProgram(c.args, scratch, scratch.dir(),
                                 c.from_stdin ? scratch.path("in.txt").string() : "");
  EXPECT_EQ(got.status, c.status);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, c.status == 2 ? c.err + kTry : c.err);
  // A row without a memo asks that none exists afterwards, and not that an empty one was left. A
  // refused import onto an existing memo gives kOld both as the text before and as the text after.
  if (c.memo.empty()) {
    EXPECT_FALSE(scratch.exists("NOTE.MEM"));
  } else {
    EXPECT_TRUE(scratch.read("NOTE.MEM") == c.memo) << "NOTE.MEM is not as expected";
  }
  // Nothing else is left in the data directory: no half-written file under another name.
  std::vector<std::string> names = scratch.names();
  // Only the state directory is passed over, as the history may write there. A .tmp directory left
  // behind would fail the comparison.
  std::erase_if(names, [](const std::string& n) { return n.starts_with(".state"); });
  std::vector<std::string> expected = {"XRPARM.OVL", "in.txt"};
  // The names are compared in byte order, where capitals come before small letters: NOTE.MEM,
  // XRPARM.OVL, in.txt. The memo therefore goes in at the front.
  if (!c.memo.empty()) expected.insert(expected.begin(), "NOTE.MEM");
  EXPECT_EQ(names, expected);
}

// The image's 1278 bytes are followed by 20 more that belong to no row. An import may replace the
// image but has to carry these over unchanged.
const std::string kOld = Image({"the old text"}, "TAIL AFTER THE IMAGE");

INSTANTIATE_TEST_SUITE_P(
    Forms, Import,
    ::testing::Values(
        ImportCase{
            "ATextThatFits",
            "Wind 270° at 12 kt\n\nVisibility ½ mile, ╔═╗ ☺\n",
            {"--import", "in.txt", "NOTE"},
            "",
            0,
            Imported({"Wind 270\xF8 at 12 kt", "", "Visibility \xAB mile, \xC9\xCD\xBB \x01"}),
            ""},
        ImportCase{"ANameWithItsExtensionInAnyCase",
                   "x",
                   {"--import", "in.txt", "note.mem"},
                   "",
                   0,
                   Imported({"x"}),
                   ""},
        ImportCase{"CrLfLineEndsAndAByteOrderMark",
                   "\xEF\xBB\xBF"
                   "one\r\ntwo\r\n",
                   {"--import", "in.txt", "NOTE"},
                   "",
                   0,
                   Imported({"one", "two"}),
                   ""},
        ImportCase{"ALineOfExactly70Columns",
                   k70 + "\n",
                   {"--import", "in.txt", "NOTE"},
                   "",
                   0,
                   Imported({k70Bytes}),
                   ""},
        ImportCase{"ALineOf71Columns",
                   "ok\n" + k70 + "y\n",
                   {"--import", "in.txt", "NOTE"},
                   "",
                   1,
                   "",
                   "aeroscribble: in.txt:2: the line has 71 columns; a memo line holds 70\n"},
        ImportCase{"EighteenLines",
                   Lines(18),
                   {"--import", "in.txt", "NOTE"},
                   "",
                   0,
                   Imported(LineBytes(18)),
                   ""},
        ImportCase{"NineteenLines",
                   Lines(19),
                   {"--import", "in.txt", "NOTE"},
                   "",
                   1,
                   "",
                   "aeroscribble: in.txt:19: more than 18 lines; a memo holds 18\n"},
        ImportCase{"ACharacterWithoutAGlyph",
                   "fuel 40 €\ntab\there\n",
                   {"--import", "in.txt", "NOTE"},
                   "",
                   1,
                   "",
                   "aeroscribble: in.txt:1:9: \"€\" (U+20AC) is not in code page 437\n"
                   "aeroscribble: in.txt:2:4: a tab is not in code page 437 (use blanks)\n"},
        ImportCase{"EveryProblemOnItsOwnLine",
                   std::string(71, 'a') + "\n\xFF\n" + Lines(17),
                   {"--import", "in.txt", "NOTE"},
                   "",
                   1,
                   "",
                   "aeroscribble: in.txt:1: the line has 71 columns; a memo line holds 70\n"
                   "aeroscribble: in.txt:2:1: not UTF-8 text\n"
                   "aeroscribble: in.txt:19: more than 18 lines; a memo holds 18\n"},
        ImportCase{"StandardInput",
                   "from a pipe\n",
                   {"--import", "-", "NOTE"},
                   "",
                   0,
                   Imported({"from a pipe"}),
                   "",
                   true},
        ImportCase{"AProblemOnStandardInput",
                   Lines(19),
                   {"--import", "-", "NOTE"},
                   "",
                   1,
                   "",
                   "aeroscribble: standard input:19: more than 18 lines; a memo holds 18\n",
                   true},
        ImportCase{"AnExistingMemoKeepsItsTail",
                   "new text\n",
                   {"--import", "in.txt", "NOTE"},
                   kOld,
                   0,
                   Imported({"new text"}, "TAIL AFTER THE IMAGE"),
                   ""},
        ImportCase{"AnExistingMemoStaysWhenTheTextDoesNotFit",
                   Lines(19),
                   {"--import", "in.txt", "NOTE"},
                   kOld,
                   1,
                   kOld,
                   "aeroscribble: in.txt:19: more than 18 lines; a memo holds 18\n"},
        ImportCase{"NotAMemoName",
                   "x",
                   {"--import", "in.txt", "a.b"},
                   "",
                   1,
                   "",
                   "aeroscribble: a.b: not a memo name (at most 8 characters, no period, no "
                   "folder)\n"},
        ImportCase{"ANameWithAFolder",
                   "x",
                   {"--import", "in.txt", "../NOTE"},
                   "",
                   1,
                   "",
                   "aeroscribble: ../NOTE: not a memo name (at most 8 characters, no period, no "
                   "folder)\n"},
        ImportCase{"AMissingFile",
                   "x",
                   {"--import", "none.txt", "NOTE"},
                   "",
                   1,
                   "",
                   "aeroscribble: none.txt: No such file or directory\n"},
        ImportCase{"NoName",
                   "x",
                   {"--import", "in.txt"},
                   "",
                   2,
                   "",
                   "aeroscribble: option '--import' needs a memo name after the file\n"}),
    [](const auto& info) { return info.param.name; });

TEST(ImportMore, AReadOnlyMemoIsRefusedAndKept) {
  Scratch scratch;
  scratch.write("XRPARM.OVL", Configuration(""));
  scratch.write("in.txt", "new\n");
  // Replacing a file by renaming another over it needs write permission on the directory only, so
  // the memo's own mode would not stop that. The import has to refuse by itself.
  scratch.write("NOTE.MEM", kOld, fs::perms::owner_read);
  const Outcome got = RunProgram({"--import", "in.txt", "NOTE"}, scratch, scratch.dir());
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "aeroscribble: NOTE.MEM: not written: the file is read-only\n");
  EXPECT_TRUE(scratch.read("NOTE.MEM") == kOld);
}

TEST(ImportMore, TheMemoGoesToTheFolderTheDataPathNames) {
  Scratch scratch;
  scratch.write("XRPARM.OVL", Configuration("C:\\FLY\\"));
  scratch.write("in.txt", "flown\n");
  fs::create_directories(scratch.path("fly"));
  const Outcome got = RunProgram({"--import", "in.txt", "log1"}, scratch, scratch.dir());
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_TRUE(scratch.read("fly/LOG1.MEM") == Imported({"flown"}));
  EXPECT_FALSE(scratch.exists("LOG1.MEM"));
}

// A save that fails half way (here at a file-size limit, as on a full disk) leaves the memo as
// it was, and a memo made for the import is taken away again.
TEST(ImportMore, ASaveThatFailsLeavesNothingBehind) {
  struct Case {
    const char* name;
    std::string existing;  // "" for none
  };
  for (const Case& c : {Case{"a new memo", ""}, Case{"an existing memo", kOld}}) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    scratch.write("XRPARM.OVL", Configuration(""));
    scratch.write("in.txt", "new\n");
    if (!c.existing.empty()) scratch.write("NOTE.MEM", c.existing);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limit = before;
    // The limit is set on the test process, and the program inherits it when it is started. Only
    // the soft limit is lowered, since an ordinary user could not raise a lowered hard limit
    // again. A write past the limit also raises SIGXFSZ, which ends a process by default, so the
    // status 1 expected below shows that the program outlives it.
    limit.rlim_cur = 1024;  // less than an image; the program's own messages fit
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const Outcome got = RunProgram({"--import", "in.txt", "NOTE"}, scratch, scratch.dir());
    // The old limit comes back before anything else is checked; otherwise it would hold for the
    // later tests in this process too.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    EXPECT_EQ(got.status, 1);
    // An existing memo's text cannot be kept in the history at that limit either, so it is not
    // replaced.
    EXPECT_NE(got.err.find(c.existing.empty()
                               ? "aeroscribble: NOTE.MEM: not written: the disk is full\n"
                               : "aeroscribble: NOTE.MEM: not written: the old text could not be "
                                 "kept\n"),
              std::string::npos)
        << got.err;
    // The new memo must be gone altogether, as a half-written one would show up in the memo pad.
    // The existing one must still have its tail as well as its image.
    if (c.existing.empty()) {
      EXPECT_FALSE(scratch.exists("NOTE.MEM"));
    } else {
      EXPECT_TRUE(scratch.read("NOTE.MEM") == c.existing);
    }
    // .state is the test's own state directory, and .tmp its temporary one, where the history
    // may have made its folders.
    std::vector<std::string> names = scratch.names();
    std::erase(names, ".state");
    std::erase(names, ".tmp");
    EXPECT_EQ(names,
              (c.existing.empty() ? std::vector<std::string>{"XRPARM.OVL", "in.txt"}
                                  : std::vector<std::string>{"NOTE.MEM", "XRPARM.OVL", "in.txt"}));
  }
}

// The history keeps what a save replaces; an import replaces a memo as a save does.
TEST(ImportMore, TheReplacedImageIsKeptInTheHistory) {
  Scratch scratch;
  scratch.write("XRPARM.OVL", Configuration(""));
  scratch.write("in.txt", "new\n");
  scratch.write("NOTE.MEM", kOld);
  const Outcome got = RunProgram({"--import", "in.txt", "NOTE"}, scratch, scratch.dir());
  ASSERT_EQ(got.status, 0) << got.err;
  bool kept = false;
  const fs::path history = scratch.path(".state/aeroscribble");
  // Iterating over a missing directory would throw. With this check a missing history ends in the
  // expectation below, which names the folder.
  if (fs::exists(history)) {
    for (const auto& entry : fs::recursive_directory_iterator(history)) {
      // The search assumes nothing about how the history names or lays out its files, only that
      // one of them holds the 1278 image bytes in one piece.
      if (entry.is_regular_file())
        kept = kept || ReadFile(entry.path()).find(kOld.substr(0, 1278)) != std::string::npos;
    }
  }
  EXPECT_TRUE(kept) << "no version under " << history << " holds the old image";
}

TEST(ImportMore, AMemoOpenInAnEditorIsRefusedAndKept) {
  Scratch scratch;
  scratch.write("XRPARM.OVL", Configuration(""));
  scratch.write("in.txt", "new\n");
  scratch.write("NOTE.MEM", kOld);
  PtyScreen::Options options;
  options.program = AERO_BINARY;
  options.cwd = scratch.dir();
  options.env = {{"TERM", "xterm-256color"},
                 {"LC_ALL", "C.UTF-8"},
                 {"XDG_STATE_HOME", scratch.path(".state").string()}};
  PtyScreen editor(options);
  ASSERT_TRUE(Shows(editor, 1, "AEROSCRIBBLE HELP"));
  editor.send("\t\t\r");
  ASSERT_TRUE(Shows(editor, 5, "MEMO PAD"));
  editor.send("s");
  ASSERT_TRUE(Shows(editor, 4, "NOTE    .MEM"));
  editor.send("\r");
  // The old text on the screen shows that the memo is open. An import started before that point
  // could go through, and the refusal would depend on timing.
  ASSERT_TRUE(Shows(editor, 5, "the old text"));

  const Outcome got = RunProgram({"--import", "in.txt", "NOTE"}, scratch, scratch.dir());
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "aeroscribble: NOTE.MEM: not written: it is in use elsewhere\n");
  EXPECT_TRUE(scratch.read("NOTE.MEM") == kOld);

  // Once the editor is left, the same import goes through.
  editor.send("\x1b");
  // The memo pad has to be back before the second import runs, because until then the editor may
  // still hold the memo. Nothing was typed, so the tail expected below is the original one.
  ASSERT_TRUE(Shows(editor, 5, "MEMO PAD"));
  const Outcome after = RunProgram({"--import", "in.txt", "NOTE"}, scratch, scratch.dir());
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_TRUE(scratch.read("NOTE.MEM") == Imported({"new"}, "TAIL AFTER THE IMAGE"));
  editor.send("\x1b");
  ASSERT_TRUE(Shows(editor, 1, "AEROSCRIBBLE HELP"));
  editor.send("d");
  EXPECT_EQ(editor.wait_exit(), 0);
}

// ---- One place for the memos: every form finds them where XRPARM.OVL puts them

// The README's example configuration, started in its own directory: the memos and help files
// are in FLY/. WEATHER.MEM holds the imported text, and its history the old one.
void WriteFlyData(const Scratch& scratch) {
  // The import below turns "the old weather" into entry 1 of the history, which the rows for
  // --history, --restore and --entry need. new.txt stays in the start directory, where a row
  // imports it again as HI.
  scratch.write("XRPARM.OVL", Configuration("C:\\FLY\\"));
  scratch.write("FLY/AHELP.HLP", Image({"AIRPORT RECORDS", "Wind from the west"}));
  scratch.write("FLY/WEATHER.MEM", Image({"the old weather"}));
  scratch.write("new.txt", "Wind 270 at 12 kt\n");
  const Outcome imported = RunProgram({"--import", "new.txt", "WEATHER"}, scratch, scratch.dir());
  // A fatal assertion leaves only this function, not the test that called it. Callers have to wrap
  // the call in ASSERT_NO_FATAL_FAILURE, or they would go on with half the data.
  ASSERT_EQ(imported.status, 0) << imported.err;
  ASSERT_TRUE(scratch.read("FLY/WEATHER.MEM") == Imported({"Wind 270 at 12 kt"}));
}

struct ToolCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  // An empty string is found in any output, so a row that leaves this empty checks nothing about
  // what was printed. The errors, in contrast, are compared whole.
  std::string out_has;  // a part of what it prints
  std::string err;
  std::vector<std::string> then = {};  // a form run after it, to show what it did
  std::string then_has = "";
  friend void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }
};

class DataFolder : public ::testing::TestWithParam<ToolCase> {};

TEST_P(DataFolder, EveryFormFindsTheMemoWhereTheConfigurationPutsIt) {
  const ToolCase& c = GetParam();
  Scratch scratch;
  ASSERT_NO_FATAL_FAILURE(WriteFlyData(scratch));
  const Outcome got = RunProgram(c.args, scratch, scratch.dir());
  EXPECT_EQ(got.status, c.status) << got.err;
  EXPECT_NE(got.out.find(c.out_has), std::string::npos) << got.out;
  // The history's forms find the entry: they never say that nothing is kept.
  EXPECT_EQ(got.out.find("Nothing is kept"), std::string::npos) << got.out;
  EXPECT_EQ(got.err, c.err);
  // A restore or an import shows its effect only in the memo, so these rows name a second command
  // that reads it back in the same scratch directory.
  if (!c.then.empty()) {
    const Outcome then = RunProgram(c.then, scratch, scratch.dir());
    EXPECT_EQ(then.status, 0) << then.err;
    EXPECT_NE(then.out.find(c.then_has), std::string::npos) << then.out;
  }
  // Nothing went beside the configuration.
  EXPECT_FALSE(scratch.exists("WEATHER.MEM"));
  // The row that imports new.txt as "hi" has to write FLY/HI.MEM. A file here would mean that the
  // import had ignored the data path.
  EXPECT_FALSE(scratch.exists("HI.MEM"));
}

// WEATHER.MEM is stored with blanks up to column 70, yet "12 kt" is expected directly before the
// line end, so --text drops trailing blanks. For a missing memo the message gives the full form
// that was looked for: "none" becomes FLY/NONE.MEM.
INSTANTIATE_TEST_SUITE_P(
    Forms, DataFolder,
    ::testing::Values(
        ToolCase{"TextOfABareName", {"--text", "WEATHER"}, 0, "Wind 270 at 12 kt\n", ""},
        ToolCase{"TextOfANameWithMem", {"--text", "WEATHER.MEM"}, 0, "Wind 270 at 12 kt\n", ""},
        ToolCase{"TextInAnyCase", {"--text", "weather.Mem"}, 0, "Wind 270 at 12 kt\n", ""},
        ToolCase{"TextOfAHelpFile", {"--text", "ahelp.hlp"}, 0, "AIRPORT RECORDS\n", ""},
        ToolCase{"TextOfAPath", {"--text", "FLY/WEATHER.MEM"}, 0, "Wind 270 at 12 kt\n", ""},
        ToolCase{"TextOfAMissingMemoSaysWhereItLooked",
                 {"--text", "none"},
                 1,
                 "",
                 "aeroscribble: FLY/NONE.MEM: No such file or directory\n"},
        ToolCase{"HistoryOfABareName", {"--history", "weather"}, 0, "WEATHER.MEM", ""},
        ToolCase{"HistoryOfTheDataFolder", {"--history"}, 0, "WEATHER.MEM", ""},
        ToolCase{
            "EntryOfABareName", {"--text", "Weather", "--entry", "1"}, 0, "the old weather\n", ""},
        ToolCase{"RestoreOfABareName",
                 {"--restore", "weather"},
                 0,
                 "",
                 "",
                 {"--text", "WEATHER"},
                 "the old weather\n"},
        ToolCase{"RestoreOfANameWithMem",
                 {"--restore", "WEATHER.MEM", "1"},
                 0,
                 "",
                 "",
                 {"--text", "WEATHER.MEM"},
                 "the old weather\n"},
        ToolCase{"ImportOfABareName",
                 {"--import", "new.txt", "hi"},
                 0,
                 "",
                 "",
                 {"--text", "FLY/HI.MEM"},
                 "Wind 270 at 12 kt\n"}),
    [](const auto& info) { return info.param.name; });

// grep prints names that can be opened; so does --find: each name it prints, given to --text
// from the same directory, shows the line it found.
TEST(DataFolderFind, PrintsNamesThatTextOpens) {
  Scratch scratch;
  ASSERT_NO_FATAL_FAILURE(WriteFlyData(scratch));
  scratch.write("pilot/XRPARM.OVL", Configuration("NOTES\\"));
  scratch.write("pilot/NOTES/FUEL.MEM", Image({"", "Fuel 40 gal, wind 300"}));
  scratch.write("pilot/NOTES/EHELP.HLP", Image({"", "", "Editors: WIND is a word here"}));
  for (const std::vector<std::string>& find :
       {std::vector<std::string>{"--find", "wind"}, {"--find", "wind", "pilot"}}) {
    SCOPED_TRACE(find.back());
    const Outcome found = RunProgram(find, scratch, scratch.dir());
    ASSERT_EQ(found.status, 0) << found.err;
    std::istringstream lines(found.out);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      SCOPED_TRACE(line);
      const size_t colon = line.find(':');
      const size_t second = line.find(": ", colon + 1);
      // This has to hold before the number is cut out, since without the second separator the text
      // taken for the number would be wrong and std::stoi could throw.
      ASSERT_NE(second, std::string::npos);
      const int number = std::stoi(line.substr(colon + 1, second - colon - 1));
      const Outcome text = RunProgram({"--text", line.substr(0, colon)}, scratch, scratch.dir());
      ASSERT_EQ(text.status, 0) << text.err;
      std::istringstream shown(text.out);
      std::string at;
      for (int n = 0; n < number; ++n) std::getline(shown, at);
      EXPECT_EQ(at, line.substr(second + 2));
    }
    // The loop checks nothing when no line is printed, so the count is checked too. The start
    // directory has a match in AHELP.HLP and one in WEATHER.MEM; pilot has one in EHELP.HLP and
    // one in FUEL.MEM.
    EXPECT_EQ(count, 2) << found.out;
  }
}

TEST(MemoToolsUsage, HelpNamesBothFormsWithAnExampleEach) {
  Scratch scratch;
  const Outcome got = RunProgram({"--help"}, scratch, scratch.dir());
  // Only these parts are looked for, so the rest of the help text can change without touching this
  // test.
  for (const char* text : {"aeroscribble --find TEXT [DIR]", "aeroscribble --import FILE NAME",
                           "e.g. aeroscribble --find", "e.g. aeroscribble --import"})
    EXPECT_NE(got.out.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace aero::e2e
