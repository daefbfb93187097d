// The editor's commands as triplets: the starting lines and cursor, a key script in the
// rig's notation ("ab<Enter><C-q>s"), the lines and cursor they leave. Each case runs
// EditFile on a memo file and reads the result back from the file and from the screen
// shown before ESC.
#include <gtest/gtest.h>

#include "editor_session.h"
#include "rig/key_script.h"

namespace aero::editor_test {
namespace {

using rig::kBeep;
using rig::Step;
using rig::Tone;

struct EditCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // be unique within its table.
  std::string name;
  std::vector<Line> start;   // every other byte NUL
  int cursor;                // reached from position 1 with Down and Right
  std::string keys;          // the keys pressed there, as a key script
  std::vector<Line> expect;  // the lines that change; the others must stay as they were
  int expect_cursor;
  // Left out, it is empty, and the case then demands that the editor makes no sound at all.
  std::vector<Tone> tones = {};
};

// gtest finds this by argument lookup and prints the case's name in failure messages in place of
// the struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const EditCase& c) { return os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<EditCase>& info) { return info.param.name; }

// Runs one case in a session of its own. The stored file, the cursor, the screen and the tones are
// checked separately with EXPECT, so one failing run reports all that differ.
void RunCase(const EditCase& c) {
  SCOPED_TRACE("from position " + std::to_string(c.cursor) + ": " + c.keys);
  const std::string start = Image(c.start);
  // The expected lines are laid over the starting image, so a line a case does not name is
  // compared with its old content; an empty expect means that the text must not change.
  const std::string want = Image(c.expect, start);
  Session s(FileOf(start));
  // The moves to the starting cell go into the same script ahead of the case's keys, so they are
  // real key presses too and a fault in Down or Right can fail any case.
  std::vector<Step> keys = MoveTo(c.cursor);
  for (Key key : rig::Keys(c.keys)) keys.push_back(key);
  s.Run(keys);
  // Both sides are compared in file form, because the file holds only 1278 bytes: the 1260 text
  // cells and the first 18 of the overflow line.
  EXPECT_EQ(LineDiff(s.File(), FileOf(want)), "");
  EXPECT_EQ(MarkedPosition(s.Shown()), c.expect_cursor);
  // The screen is compared with the full expected image, so a line that is stored correctly but
  // not redrawn still fails.
  EXPECT_EQ(ScreenProblems(s.Shown(), want, c.expect_cursor), "");
  EXPECT_EQ(rig::ToneText(s.m.speaker.log), rig::ToneText(c.tones));
}

// Texts used by several cases.
const std::string k66 = Fill("abcd ", 66);
// Words up to column 70, the last one "wxyzq" in columns 66-70.
const std::string kFull = Fill("abcd ", 64) + " wxyzq";
// Full to column 70 like kFull, but with other letters, so a case shows which line each word came
// from.
const std::string kFull2 = Fill("efgh ", 64) + " vwxyz";
// 70 letters without a blank, so a line break can fall only where a case inserts one.
const std::string kNoSpace = Fill("abcdefghij", 70);
// 20 characters, so a join leaves the cursor in column 21, just behind them.
const std::string k20 = "twenty chars exactly";
const std::string k60 = Fill("abcdefg ", 60);  // ends in a letter
// Eleven words of five letters with ten blanks between them, 65 columns; each word and its
// following blank take 6.
const std::string kFives = "aaaaa bbbbb ccccc ddddd eeeee fffff ggggg hhhhh iiiii jjjjj kkkkk";
const std::string kSpaces = "";  // with fill ' ': a line of spaces

std::vector<Line> XLines() {
  std::vector<Line> lines;
  for (int n = 1; n <= 16; ++n) lines.push_back({n, std::string(70, 'x')});
  lines.push_back({17, std::string(69, 'x')});
  return lines;
}

std::vector<Line> OverflowWrapped() {
  std::vector<Line> lines;
  for (int n = 1; n <= 16; ++n) lines.push_back({n, kSpaces, ' '});
  lines.push_back({17, std::string(69, ' ') + "x"});
  lines.push_back({18, std::string(70, 'x')});
  lines.push_back({19, std::string(70, 'x')});
  return lines;
}

// Adds lines of spaces from first through 19, the overflow line included, to the lines given. Use
// the line after the last given one as first, so that the two sets do not overlap.
std::vector<Line> SpacesFrom(int first, std::vector<Line> lines) {
  for (int n = first; n <= 19; ++n) lines.push_back({n, kSpaces, ' '});
  return lines;
}

// Overtyping and the word wrap that a character in column 70 sets off.
class Wrap : public ::testing::TestWithParam<EditCase> {};
TEST_P(Wrap, LeavesTheLinesAndCursor) { RunCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Wrap, Wrap,
    ::testing::Values(
        EditCase{"OvertypesWithoutShifting", {{1, "abcdef"}}, 2, "XY", {{1, "aXYdef"}}, 4},
        EditCase{"WordTypedIntoColumns67To70MovesToLine2",
                 {{1, k66}, {2, "ABCDEFGH"}},
                 67,
                 " wor",
                 {{1, k66, ' '}, {2, "worDEFGH"}},
                 74},
        // A NUL does not end a word: the walk reaches position 1 and moves all 70 cells.
        EditCase{"CharacterIntoColumn70OfAnEmptyFile",
                 {},
                 70,
                 "x",
                 {{1, std::string(69, ' ')}, {2, std::string(68, '\0') + "x"}},
                 140},
        EditCase{"SpaceIntoColumn70WrapsToItself",
                 {{1, Fill("abcd ", 69)}},
                 70,
                 " ",
                 {{1, Fill("abcd ", 69) + " "}},
                 71},
        EditCase{
            "WalkGoesBackIntoTheLineAbove",
            {{1, std::string(59, 'a') + " " + std::string(10, 'b')}, {2, std::string(69, 'c')}},
            140,
            "d",
            {{1, std::string(59, 'a'), ' '},
             {2, kSpaces, ' '},
             {3, std::string(10, 'b') + std::string(60, 'c')},
             {4, std::string(9, 'c') + "d"}},
            221},
        // A run longer than the room left fills the overflow line and stops at its end;
        // the cursor stays on the last cell.
        EditCase{"RunPastPosition1260FillsTheOverflowLine", XLines(), 1190, "y", OverflowWrapped(),
                 1260},
        EditCase{"Position1259TakesACharacterAnd1260None",
                 {},
                 1259,
                 "ab",
                 {{18, std::string(68, '\0') + "a"}},
                 1260},
        EditCase{"LettersSDEXWithoutCtrlQAreText", {}, 1, "sdex", {{1, "sdex"}}, 5},
        EditCase{"CodesAbove126AndFunctionKeysAreIgnored",
                 {{1, "abc"}},
                 2,
                 "<127,14><225,0><F1>",
                 {},
                 2}),
    CaseName);

// Insert, delete and backspace share this suite, each with its own table; the prefixes must differ
// because gtest names the tests by prefix and suite.
class Reflow : public ::testing::TestWithParam<EditCase> {};
TEST_P(Reflow, LeavesTheLinesAndCursor) { RunCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    ReflowInsert, Reflow,
    ::testing::Values(EditCase{"InsertShiftsTheRestOfTheLine",
                               {{1, "abcdefghijklmnopqrs"}},
                               10,
                               "<Ins>",
                               {{1, "abcdefghi jklmnopqrs", ' '}},
                               10},
                      EditCase{"InsertAfterTheTextTurnsTrailingNulsToSpaces",
                               {{1, "abc"}},
                               10,
                               "<C-v>",
                               {{1, "abc", ' '}},
                               10},
                      EditCase{"InsertOnFullLinesPushesWordsDown",
                               {{1, kFull}, {2, kFull2}, {3, "end"}},
                               1,
                               "<Ins>",
                               {{1, " " + Fill("abcd ", 64), ' '},
                                {2, "wxyzq " + Fill("efgh ", 59), ' '},
                                {3, "efgh vwxyz end", ' '}},
                               1},
                      EditCase{"InsertBreaksALineWithoutSpacesAtTheBlank",
                               {{1, kNoSpace}, {2, "next"}},
                               30,
                               "<Ins>",
                               {{1, kNoSpace.substr(0, 29), ' '},
                                {2, kNoSpace.substr(29) + " next", ' '}},
                               30},
                      // Pushed text with no space in columns 1-70 is cut hard after column 70 and
                      // goes on without an added space.
                      EditCase{"InsertCutsHardWhereNoSpaceFits",
                               {{1, std::string(70, 'a')}, {2, std::string(70, 'b')}, {3, "ccc"}},
                               1,
                               "<Ins>",
                               {{1, kSpaces, ' '},
                                {2, std::string(70, 'a')},
                                {3, kSpaces, ' '},
                                {4, std::string(70, 'b')},
                                {5, "ccc", ' '}},
                               1},
                      // The file keeps the first 18 bytes of the overflow line.
                      EditCase{"InsertOnFullLine18PushesIntoTheOverflowLine",
                               {{18, kFull}},
                               1191,
                               "<Ins>",
                               {{18, " " + Fill("abcd ", 64), ' '}, {19, "wxyzq", ' '}},
                               1191}),
    CaseName);

// A delete stays within its line: the cells to the right move one left and a space enters at
// column 70. The NULs between move as they are, so "acdef" is followed by 64 NULs and one space,
// 70 cells in all. The next line is never pulled up.
INSTANTIATE_TEST_SUITE_P(ReflowDelete, Reflow,
                         ::testing::Values(EditCase{"DeleteInColumn70LeavesASpaceAndTheNextLine",
                                                    {{1, kFull}, {2, "below"}},
                                                    70,
                                                    "<Del>",
                                                    {{1, kFull.substr(0, 69) + " "}},
                                                    70},
                                           EditCase{"DeleteClosesUpTheStoredLine",
                                                    {{1, "abcdef"}},
                                                    2,
                                                    "<C-g>",
                                                    {{1, "acdef" + std::string(64, '\0') + " "}},
                                                    2}),
                         CaseName);

// In column 1 the outcome depends on column 70 of the line above. A letter or a NUL there is
// blanked and the cursor goes to it; a space there starts a join, and the cursor goes just behind
// the upper line's text. Joined words follow one blank: after the 20 characters of k20 that makes
// 21 columns, eight groups of 6 reach 69, and a ninth would need 75. The lines below are then
// filled from their successors in the same way.
INSTANTIATE_TEST_SUITE_P(
    ReflowBackspace, Reflow,
    ::testing::Values(
        EditCase{"BackspaceAtPosition1DoesNothing", {{1, "abc"}}, 1, "<BS>", {}, 1},
        EditCase{"BackspaceRemovesTheCharacterLeft",
                 {{1, "abcdef"}},
                 4,
                 "<C-h>",
                 {{1, "abdef" + std::string(64, '\0') + " "}},
                 3},
        EditCase{"BackspaceAtLine2OnAFullLineBlanksColumn70",
                 {{1, kFull}, {2, "second"}},
                 71,
                 "<BS>",
                 {{1, kFull.substr(0, 69) + " "}},
                 70},
        EditCase{"BackspaceAtLine2OnANulColumn70BlanksIt",
                 {{1, "abc"}, {2, "second"}},
                 71,
                 "<BS>",
                 {{1, "abc" + std::string(66, '\0') + " "}},
                 70},
        // Eight groups of word and space fit after the 20 characters; a line of spaces stops.
        EditCase{"JoinPullsUpWholeWordsLineByLine",
                 {{1, k20, ' '}, {2, kFives, ' '}, {3, "lmnop qrstu", ' '}, {4, kSpaces, ' '}},
                 71,
                 "<BS>",
                 {{1, k20 + " aaaaa bbbbb ccccc ddddd eeeee fffff ggggg hhhhh", ' '},
                  {2, "iiiii jjjjj kkkkk lmnop qrstu", ' '},
                  {3, kSpaces, ' '}},
                 21},
        // A NUL line gives a one-space word, so the pull-up runs on to the overflow line.
        EditCase{"JoinRunsOnOverNulLines",
                 {{1, k20, ' '}, {2, "short words", ' '}},
                 71,
                 "<BS>",
                 SpacesFrom(2, {{1, k20 + " short words", ' '}}),
                 21},
        EditCase{"JoinMovesNothingWhenTheFirstWordDoesNotFit",
                 {{1, k60, ' '}, {2, "abcdefghijklmno more", ' '}},
                 71,
                 "<BS>",
                 {},
                 61},
        // Word and space must fit within column 70: 61 + 9 does, 61 + 10 does not.
        EditCase{"JoinTakesAWordEndingInColumn69",
                 {{1, k60, ' '}, {2, "abcdefgh more", ' '}, {3, kSpaces, ' '}},
                 71,
                 "<BS>",
                 {{1, k60 + " abcdefgh", ' '}, {2, "more", ' '}},
                 61},
        EditCase{"JoinLeavesAWordThatWouldEndInColumn70",
                 {{1, k60, ' '}, {2, "abcdefghi more", ' '}, {3, kSpaces, ' '}},
                 71,
                 "<BS>",
                 {},
                 61},
        EditCase{"JoinFillsTheLineUpToColumn70",
                 {{1, k20, ' '},
                  {2, "aaaaaa bbbbbb cccccc dddddd eeeeee ffffff gggggg hhhhhh", ' '},
                  {3, kSpaces, ' '}},
                 71,
                 "<BS>",
                 {{1, k20 + " aaaaaa bbbbbb cccccc dddddd eeeeee ffffff gggggg", ' '},
                  {2, "hhhhhh", ' '}},
                 21},
        // An emptied line cannot take a first word of 69 letters and its space.
        EditCase{"JoinStopsAtAWordAsLongAsALine",
                 {{1, k20, ' '}, {2, "short words", ' '}, {3, std::string(69, 'z'), ' '}},
                 71,
                 "<BS>",
                 {{1, k20 + " short words", ' '}, {2, kSpaces, ' '}},
                 21}),
    CaseName);

// Commands that move the cursor. Apart from the two cases that type a z after a lost key, the
// expected lines are empty, so a move that writes into the text fails.
class EditCommands : public ::testing::TestWithParam<EditCase> {};
TEST_P(EditCommands, LeaveTheLinesAndCursor) { RunCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    EditCtrlQ, EditCommands,
    ::testing::Values(EditCase{"CtrlQUpperS", {}, 75, "<C-q>S", {}, 71},
                      EditCase{"CtrlQLowerS", {}, 75, "<C-q>s", {}, 71},
                      EditCase{"CtrlQCtrlS", {}, 75, "<C-q><C-s>", {}, 71},
                      EditCase{"CtrlQUpperD", {{2, "abc"}}, 71, "<C-q>D", {}, 74},
                      EditCase{"CtrlQLowerD", {{2, "abc"}}, 71, "<C-q>d", {}, 74},
                      EditCase{"CtrlQCtrlD", {{2, "abc"}}, 71, "<C-q><C-d>", {}, 74},
                      EditCase{"CtrlQUpperE", {}, 500, "<C-q>E", {}, 1},
                      EditCase{"CtrlQLowerE", {}, 500, "<C-q>e", {}, 1},
                      EditCase{"CtrlQCtrlE", {}, 500, "<C-q><C-e>", {}, 1},
                      EditCase{"CtrlQUpperX", {}, 75, "<C-q>X", {}, 1191},
                      EditCase{"CtrlQLowerX", {}, 75, "<C-q>x", {}, 1191},
                      EditCase{"CtrlQCtrlX", {}, 75, "<C-q><C-x>", {}, 1191},
                      // Any other second key is lost, and the prefix is gone after it.
                      EditCase{"CtrlQThenCtrlQIsLost", {}, 1, "<C-q><C-q>z", {{1, "z"}}, 2},
                      EditCase{"CtrlQThenEscIsLost", {}, 1, "<C-q><Esc>z", {{1, "z"}}, 2},
                      EditCase{"CtrlQThenDigitIsLost", {}, 5, "<C-q>7", {}, 5},
                      EditCase{"CtrlQThenArrowIsLost", {}, 75, "<C-q><Up>", {}, 75},
                      EditCase{"CtrlQThenHomeIsLost", {}, 75, "<C-q><Home>", {}, 75}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    EditMoves, EditCommands,
    ::testing::Values(
        EditCase{"CtrlSLeft", {}, 75, "<C-s>", {}, 74},
        EditCase{"CtrlDRight", {}, 75, "<C-d>", {}, 76},
        EditCase{"CtrlEUp", {}, 75, "<C-e>", {}, 5},
        EditCase{"CtrlXDown", {}, 75, "<C-x>", {}, 145},
        EditCase{"Arrows", {}, 75, "<Left><Left><Up><Right><Down><Down>", {}, 144},
        EditCase{"LeftFromColumn1GoesToTheLineAbove", {}, 71, "<Left>", {}, 70},
        EditCase{"RightFromColumn70GoesToTheLineBelow", {}, 70, "<Right>", {}, 71},
        EditCase{"UpOnLine1DoesNothing", {}, 5, "<Up><C-e>", {}, 5},
        EditCase{"DownOnLine18DoesNothing", {}, 1195, "<Down><C-x>", {}, 1195},
        EditCase{"LeftAtPosition1DoesNothing", {}, 1, "<Left><C-s>", {}, 1},
        EditCase{"RightAt1260DoesNothing", {}, 1260, "<Right><C-d>", {}, 1260},
        EditCase{"HomeGoesToColumn1", {}, 75, "<Home>", {}, 71},
        EditCase{"CtrlHomeGoesToPosition1", {}, 500, "<C-Home>", {}, 1},
        EditCase{"CtrlEndGoesToLine18", {}, 75, "<C-End>", {}, 1191},
        EditCase{"EnterGoesToColumn1OfTheNextLine", {{1, "abc"}}, 5, "<Enter><C-m>", {}, 141},
        EditCase{"EnterOnLine18Beeps", {}, 1200, "<Enter>", {}, 1200, {kBeep}},
        EditCase{"TabMovesThreeColumnsAndWritesNothing", {{1, "abcdef"}}, 1, "<Tab><C-i>", {}, 7},
        EditCase{"TabAtColumn65GoesTo68", {}, 65, "<Tab>", {}, 68},
        EditCase{"TabAtColumn66DoesNothing", {}, 66, "<Tab>", {}, 66}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    EditEnd, EditCommands,
    ::testing::Values(EditCase{"EndAfterThreeLetters", {{2, "abc"}}, 75, "<End>", {}, 74},
                      EditCase{"EndOnALineOfSpaces", {{2, kSpaces, ' '}}, 75, "<End>", {}, 71},
                      EditCase{"EndOnALineOfNuls", {}, 75, "<End>", {}, 71},
                      EditCase{"EndOnAFullLineGoesToTheNextLine", {{1, kFull}}, 5, "<End>", {}, 71},
                      // Past a full line 18 there is no cell: the cursor stays on the last one.
                      EditCase{
                          "EndOnAFullLine18StaysOn1260", {{18, kFull}}, 1191, "<End>", {}, 1260}),
    CaseName);

}  // namespace
}  // namespace aero::editor_test
