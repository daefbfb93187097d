/*
 * Feeds scripted keys to InputField on a simulated machine and checks the text it returns, its
 * echo on the screen, the cursor and the beeps. A Field places a marker and the cursor, and Run
 * queues the keys before the call, since the field reads them until one ends the input. If no key
 * ends it, the rig throws ScriptEnded when the script runs out, and the tests use that to look at
 * the field while it is still waiting.
 */
#include "widgets/input_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rig/rig.h"

namespace aero {
namespace {

using rig::Char;
using rig::Step;

// The field starts at row 10, column 20, in yellow on blue; column 19 holds a marker so
// an erase before the field's start shows.
constexpr int kRow = 10, kCol = 20;
// Yellow 14 on blue 1, that is 1 * 16 + 14, the colours set in Field's constructor.
constexpr uint8_t kAttr = 0x1E;

std::vector<Step> Typed(std::string_view text) {
  std::vector<Step> keys;
  for (char ch : text) keys.push_back(Char(ch));
  return keys;
}
// The first list is taken by value, so the caller's own list stays as it was.
std::vector<Step> Then(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One input field on a machine of its own.
class Field {
 public:
  // The field is given no position and starts where the cursor stands, so Locate comes after the
  // marker is written.
  Field() {
    m.console.SetColor(14, 1);
    m.console.WriteText("#", kRow, kCol - 1, 0x42);
    m.console.Locate(kRow, kCol);
  }
  // The script must hold a key that ends the input, or the call leaves with rig::ScriptEnded
  // instead of a result.
  std::string Run(const std::vector<Step>& keys, int max_len = 8) {
    m.terminal.add(keys);
    return InputField(m.console, m.keyboard, {.MaxLen = max_len});
  }
  // The 12 cells from the marker on.
  std::string Echo() const { return m.screen().text(kRow, kCol - 1, kCol + 10); }
  int beeps() const {
    int n = 0;
    // The comparison adds 1 for a beep and 0 for another tone.
    for (const rig::Tone& t : m.speaker.log) n += t == rig::kBeep;
    return n;
  }
  void ExpectCursor(int row, int col) const {
    EXPECT_EQ(m.console.cursor_row(), row);
    EXPECT_EQ(m.console.cursor_col(), col);
  }

  rig::Machine m;
};

// Leading and trailing blanks belong to the result, and codes such as 0x7F and 0xB0 count as text.
// The echo is padded to 11 cells, which with the marker makes the 12 that Echo reads.
TEST(InputField, EchoesWhatIsTypedAndKeepsItsBlanks) {
  struct Case {
    std::string typed, result;
  } cases[] = {{"MEMO1", "MEMO1"}, {"  a b", "  a b"}, {"x  ", "x  "}, {"\xB0\x7F", "\xB0\x7F"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    Field f;
    EXPECT_EQ(f.Run(Then(Typed(c.typed), {rig::kEsc})), c.result);
    EXPECT_EQ(f.Echo(), "#" + c.result + std::string(11 - c.result.size(), ' '));
    EXPECT_EQ(f.m.attr(kRow, kCol), kAttr);
    f.ExpectCursor(kRow, kCol + static_cast<int>(c.result.size()));
  }
}

// Ten characters go into eight places. The one beep comes as the eighth is taken; the ninth and
// tenth are dropped in silence.
TEST(InputField, BeepsWhenFullAndRefusesMore) {
  Field f;
  EXPECT_EQ(f.Run(Then(Typed("ABCDEFGHIJ"), {rig::kEnter})), "ABCDEFGH");
  EXPECT_EQ(f.Echo(), "#ABCDEFGH   ");
  EXPECT_EQ(f.beeps(), 1);
  // The beep came with the eighth character on the screen.
  ASSERT_EQ(f.m.speaker.screens.size(), 1u);
  EXPECT_EQ(f.m.speaker.screens[0].text(kRow, kCol, kCol + 8), "ABCDEFGH ");
}

// The beep belongs to filling the last place: H fills it, backspace frees it, X fills it again,
// and Y is refused without a sound.
TEST(InputField, FillingTheLastPlaceAgainBeepsAgain) {
  Field f;
  EXPECT_EQ(f.Run(Then(Typed("ABCDEFGH"), {rig::kBackspace, Char('X'), Char('Y'), rig::kEsc})),
            "ABCDEFGX");
  EXPECT_EQ(f.beeps(), 2);
}

TEST(InputField, EraseKeysTakeBackTheLastCharacter) {
  // The last two keys carry a printable character, '4' and '.', and must still erase instead of
  // being typed.
  const Key erase_keys[] = {rig::kBackspace, rig::kLeft,   rig::kDel,
                            rig::Ctrl('s'),  Key{'4', 75}, Key{'.', 83}};
  for (Key key : erase_keys) {
    SCOPED_TRACE(rig::KeyName(key));
    // Erasing with nothing typed has to stop at the field's start, leaving the marker and the
    // cursor alone.
    Field empty;
    EXPECT_EQ(empty.Run({key, key, rig::kEsc}), "");
    EXPECT_EQ(empty.Echo(), "#           ");
    empty.ExpectCursor(kRow, kCol);

    Field two;
    EXPECT_EQ(two.Run({Char('A'), Char('B'), key, rig::kEsc}), "A");
    EXPECT_EQ(two.Echo(), "#A          ");
    two.ExpectCursor(kRow, kCol + 1);

    // Typing after an erase shows that the text and the echo stepped back together.
    Field retyped;
    EXPECT_EQ(retyped.Run({Char('A'), Char('B'), key, Char('C'), rig::kEsc}), "AC");
    EXPECT_EQ(retyped.Echo(), "#AC         ");
  }
}

TEST(InputField, CtrlXBlanksTheEchoAndStartsAgain) {
  Field waiting;
  // No key ends the input here, so the throw leaves the screen and cursor as they are right after
  // ctrl-X.
  EXPECT_THROW(waiting.Run(Then(Typed("ABCDE"), {rig::Ctrl('x')})), rig::ScriptEnded);
  EXPECT_EQ(waiting.Echo(), "#           ");
  waiting.ExpectCursor(kRow, kCol);

  Field f;
  EXPECT_EQ(f.Run(Then(Typed("ABCDE"), {rig::Ctrl('x'), Char('Z'), rig::kEsc})), "Z");
  EXPECT_EQ(f.Echo(), "#Z          ");
  f.ExpectCursor(kRow, kCol + 1);
}

TEST(InputField, OtherControlKeysChangeNothing) {
  // The two keys written out have character codes 10 and 31, both below the blank at 32, and so
  // are not taken as text.
  const Key keys[] = {rig::kTab, rig::Ctrl('a'), rig::Ctrl('q'), Key{10, 28}, Key{31, 12}};
  for (Key key : keys) {
    SCOPED_TRACE(rig::KeyName(key));
    Field f;
    EXPECT_EQ(f.Run({Char('A'), Char('B'), key, Char('C'), rig::kEsc}), "ABC");
    EXPECT_EQ(f.Echo(), "#ABC        ");
    EXPECT_EQ(f.beeps(), 0);
  }
}

// Any of these keys keeps what was typed. ENTER alone moves the cursor, to column 1 of the next
// row; the others leave it just after the text.
TEST(InputField, WaysToEndTheInput) {
  struct Case {
    const char* name;
    std::vector<Step> keys;
    std::string result;
    int cursor_row, cursor_col;
  } cases[] = {
      {"ESC keeps the text", Then(Typed("AB"), {rig::kEsc}), "AB", kRow, kCol + 2},
      {"ESC with nothing typed", {rig::kEsc}, "", kRow, kCol},
      {"ENTER with nothing typed goes to the next line", {rig::kEnter}, "", kRow + 1, 1},
      {"ENTER keeps the text", Then(Typed("AB"), {rig::kEnter}), "AB", kRow + 1, 1},
      {"up arrow", Then(Typed("AB"), {rig::kUp}), "AB", kRow, kCol + 2},
      {"right arrow", Then(Typed("AB"), {rig::kRight}), "AB", kRow, kCol + 2},
      {"F1", Then(Typed("AB"), {rig::F(1)}), "AB", kRow, kCol + 2},
      {"Home", {rig::kHome}, "", kRow, kCol},
      {"down arrow", Then(Typed("A"), {rig::kDown}), "A", kRow, kCol + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Field f;
    // The extra '!' would be typed or swallowed if the field read on past its end key.
    EXPECT_EQ(f.Run(Then(c.keys, {Char('!')})), c.result);
    EXPECT_EQ(f.m.terminal.keys_left(), 1u) << "the key after the end must stay unread";
    EXPECT_EQ(f.Echo(), "#" + c.result + std::string(11 - c.result.size(), ' '));
    f.ExpectCursor(c.cursor_row, c.cursor_col);
  }
}

TEST(InputField, ShowsTheCursorWhileWaiting) {
  Field f;
  // Hidden first, so that a visible cursor can only be the field's doing.
  f.m.console.ShowCursor(false);
  EXPECT_THROW(f.Run({}), rig::ScriptEnded);
  EXPECT_TRUE(f.m.terminal.staged_cursor().visible);
}

}  // namespace
}  // namespace aero
