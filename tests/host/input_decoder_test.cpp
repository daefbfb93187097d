// The bytes each terminal sends, to PC key pairs. The bytes per terminal are those seen from
// xterm 379, tmux 3.3a and the Linux console's terminfo; the decoder's table is built from the
// real terminfo entry of each. Time is handed in, so the wait for a lone ESC is a row of a
// table and no test sleeps.
#include "host/input_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/terminfo_strings.h"
#include "rig/terminfo_keys.h"

namespace aero::host {
namespace {

// Times in these tests are written in milliseconds, but feed(), release() and due_us() count in
// microseconds: Ms(25) is 25000. A bare number given to the decoder would be a thousand times too
// short.
constexpr int64_t Ms(int64_t ms) { return ms * 1000; }

// Both members go through to_string, so they print as numbers even where the character is a
// control byte: a typed "a" shows as (97,30). An empty list gives an empty string, which is how
// the tests below write "no key came".
std::string Show(const std::vector<Key>& keys) {
  std::string out;
  for (const Key& key : keys) {
    if (!out.empty()) out += ' ';
    out += "(" + std::to_string(key.ch) + "," + std::to_string(key.scan) + ")";
  }
  return out;
}

// Key presses as their pairs, a paste as "paste[" its keys "]".
std::string Show(const std::deque<Input>& inputs) {
  std::string out;
  for (const Input& input : inputs) {
    if (!out.empty()) out += ' ';
    // The braces make a list of one key, so the overload for key lists formats it and a single
    // press looks the same as it does inside a paste.
    out += input.is_paste() ? "paste[" + Show(input.paste) + "]" : Show({input.key});
  }
  return out;
}

// The keys of bytes that came at once, with all held bytes given out afterwards.
std::string Decode(InputDecoder& decoder, const std::string& bytes) {
  // The decoder comes by reference and is used again for the next case, with the clock back at 0.
  // That works because the release a full second after the feed is past both waits the tests pin
  // down, 25 ms for a lone ESC and 1000 ms for a begun sequence, so no bytes are left over to run
  // into the next case.
  std::deque<Input> keys;
  decoder.feed(bytes, Ms(0), keys);
  decoder.release(Ms(1000), keys);
  return Show(keys);
}

// ASSERT_TRUE cannot stand in a function that returns a value, so a missing terminfo entry marks
// the test as failed and goes on. value_or then builds the table from an empty list rather than
// reading an optional that holds nothing.
InputDecoder DecoderFor(const char* term) {
  const auto keys = rig::ReadKeyStringsOf(term);
  EXPECT_TRUE(keys.has_value()) << "no terminfo entry " << term;
  return InputDecoder(BuildKeyTable(keys.value_or(std::vector<KeyString>{})));
}

// ---- Per terminal ------------------------------------------------------------------------

struct Press {
  const char* what;
  std::string bytes;
  // The expected text as Show() writes it; an empty string stands for a key that must give
  // nothing.
  const char* pair;
};

struct TerminalCase {
  // Names the terminfo entry to read and, with its hyphens replaced, the test instance.
  const char* term;
  std::vector<Press> presses;
};

// GoogleTest finds this overload through the namespace of TerminalCase, so it has to stay in the
// same one. Without it a failing parameter would be printed as a dump of the object's raw bytes.
void PrintTo(const TerminalCase& t, std::ostream* os) { *os << t.term; }

// What every one of the four sends alike.
std::vector<Press> Common(std::vector<Press> own) {
  // Several rows share one pair on purpose: 0x7f and 0x08 are both Backspace, CR and LF both
  // Enter. Ctrl with a letter keeps the letter's scan code and changes the character alone: "a"
  // with scan 30 is (97,30), and Ctrl+S is 0x13 with the scan code of S, (19,31).
  const std::vector<Press> common = {
      {"Ins", "\033[2~", "(0,82)"},  {"Del", "\033[3~", "(0,83)"},
      {"PgUp", "\033[5~", "(0,73)"}, {"PgDn", "\033[6~", "(0,81)"},
      {"Tab", "\t", "(9,15)"},       {"Backspace 7f", "\x7f", "(8,14)"},
      {"Ctrl+H", "\x08", "(8,14)"},  {"Enter", "\r", "(13,28)"},
      {"LF", "\n", "(13,28)"},       {"Ctrl+S", "\x13", "(19,31)"},
      {"Ctrl+Q", "\x11", "(17,16)"}, {"Ctrl+C", "\x03", "(3,46)"},
      {"Ctrl+V", "\x16", "(22,47)"}, {"Ctrl+O", "\x0f", "(15,24)"},
      {"Ctrl+Z", "\x1a", "(26,44)"}, {"a", "a", "(97,30)"},
      {"Shift+A", "A", "(65,30)"},   {"space", " ", "(32,57)"},
  };
  // The terminal's own rows come first and the shared ones after them; the test that feeds all
  // keys at once joins the bytes in this order.
  own.insert(own.end(), common.begin(), common.end());
  return own;
}

// The cursor keys in the keypad's application mode (xterm, tmux) and in normal mode (the
// Linux console; elsewhere the fallback for a TERM that does not match the terminal).
std::vector<Press> Arrows(char intro) {
  // With 'O' Up becomes ESC O A, with '[' it becomes ESC [ A. The final letters do not follow the
  // order of the rows: C is Right and D is Left.
  const std::string e = std::string("\033") + intro;
  return {{"Up", e + "A", "(0,72)"},
          {"Down", e + "B", "(0,80)"},
          {"Left", e + "D", "(0,75)"},
          {"Right", e + "C", "(0,77)"}};
}

// Takes the first list by value, so the calls can be nested on temporaries, and keeps the order of
// both.
std::vector<Press> Join(std::vector<Press> a, const std::vector<Press>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class InputDecoderTerminal : public ::testing::TestWithParam<TerminalCase> {};

// One decoder serves all rows of a terminal, so a key that left something behind would also spoil
// the row after it.
TEST_P(InputDecoderTerminal, EachKeyAloneGivesItsPcKey) {
  const TerminalCase& t = GetParam();
  InputDecoder decoder = DecoderFor(t.term);
  for (const Press& press : t.presses) {
    EXPECT_EQ(Decode(decoder, press.bytes), press.pair) << t.term << ": " << press.what;
  }
}

// The bytes of all rows go in as a single read, so a sequence that takes a byte too many or too
// few shifts the keys after it. The one-key test cannot see this, as nothing follows its bytes.
TEST_P(InputDecoderTerminal, AllKeysAtOnceGiveTheirKeysInOrder) {
  const TerminalCase& t = GetParam();
  InputDecoder decoder = DecoderFor(t.term);
  std::string bytes;
  std::string pairs;
  for (const Press& press : t.presses) {
    bytes += press.bytes;
    // A key without a PC pair adds no blank either, since Show() never prints two in a row: F10,
    // Shift+F1 and Shift+Tab in the xterm list give "(0,68) (0,15)".
    if (!pairs.empty() && *press.pair != '\0') pairs += ' ';
    pairs += press.pair;
  }
  EXPECT_EQ(Decode(decoder, bytes), pairs) << t.term;
}

// Beside a terminal's own sequences the lists hold some that other terminals send, such as rxvt's
// Home under xterm-256color; those test the fallbacks. The Linux console sends the same bytes for
// Home and Ctrl+Home, so that row can give plain Home at best, while xterm's form of Ctrl+Home is
// still told apart there.
INSTANTIATE_TEST_SUITE_P(
    Terminals, InputDecoderTerminal,
    ::testing::Values(
        TerminalCase{"xterm-256color", Common(Join(Join(Arrows('O'), Arrows('[')),
                                                   {{"Home", "\033OH", "(0,71)"},
                                                    {"End", "\033OF", "(0,79)"},
                                                    {"Ctrl+Home kHOM5", "\033[1;5H", "(0,119)"},
                                                    {"Ctrl+End kEND5", "\033[1;5F", "(0,117)"},
                                                    {"Ctrl+Left kLFT5", "\033[1;5D", "(0,115)"},
                                                    {"Ctrl+PgDn kNXT5", "\033[6;5~", "(0,118)"},
                                                    {"F1", "\033OP", "(0,59)"},
                                                    {"F10", "\033[21~", "(0,68)"},
                                                    {"Shift+F1 (no PC key)", "\033[1;2P", ""},
                                                    {"Shift+Tab", "\033[Z", "(0,15)"},
                                                    {"keypad Enter", "\033OM", "(13,28)"},
                                                    {"Home from tmux", "\033[1~", "(0,71)"},
                                                    {"End from tmux", "\033[4~", "(0,79)"},
                                                    {"Home in normal mode", "\033[H", "(0,71)"},
                                                    {"Home from rxvt", "\033[7~", "(0,71)"}}))},
        TerminalCase{"tmux-256color",
                     Common(Join(Arrows('O'), {{"Home", "\033[1~", "(0,71)"},
                                               {"End", "\033[4~", "(0,79)"},
                                               {"Ctrl+Home kHOM5", "\033[1;5H", "(0,119)"},
                                               {"Ctrl+End kEND5", "\033[1;5F", "(0,117)"},
                                               {"F1", "\033OP", "(0,59)"},
                                               {"Shift+Tab", "\033[Z", "(0,15)"},
                                               {"Home from xterm", "\033OH", "(0,71)"}}))},
        TerminalCase{"screen-256color",
                     Common(Join(Arrows('O'), {{"Home", "\033[1~", "(0,71)"},
                                               {"End", "\033[4~", "(0,79)"},
                                               {"Ctrl+Home by fallback", "\033[1;5H", "(0,119)"},
                                               {"Ctrl+End by fallback", "\033[1;5F", "(0,117)"},
                                               {"F1", "\033OP", "(0,59)"},
                                               {"Shift+Tab", "\033[Z", "(0,15)"}}))},
        TerminalCase{"linux",
                     Common(Join(Arrows('['), {{"Home (and Ctrl+Home)", "\033[1~", "(0,71)"},
                                               {"End (and Ctrl+End)", "\033[4~", "(0,79)"},
                                               {"F1", "\033[[A", "(0,59)"},
                                               {"F10", "\033[21~", "(0,68)"},
                                               {"Shift+Tab", "\033\t", "(0,15)"},
                                               {"Ctrl+Home by fallback", "\033[1;5H", "(0,119)"},
                                               {"Alt+x", "\033x", "(0,45)"}}))}),
    [](const auto& info) {
      // GoogleTest allows letters, digits and underscores in a parameter's name, so
      // "xterm-256color" becomes "xterm_256color". Two terminals whose names differ in nothing but
      // such a character would clash.
      std::string name = info.param.term;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

// ---- The table ---------------------------------------------------------------------------

TEST(InputDecoderTable, AnEntrysOwnSequenceWinsOverAFallback) {
  // An entry that sends xterm's Ctrl+Home for F5 and its own Home: the fallbacks for both
  // sequences stand back, the others stay.
  const std::vector<KeyString> entry = {{"kf5", "\033[1;5H"}, {"khome", "\033[H"}};
  InputDecoder decoder(BuildKeyTable(entry));
  // As a fallback this sequence is Ctrl+Home, (0,119); the entry claims it for F5, so F5 must come
  // out.
  EXPECT_EQ(Decode(decoder, "\033[1;5H"), "(0,63)");
  EXPECT_EQ(Decode(decoder, "\033[H"), "(0,71)");
  // The entry says nothing about this one, so its fallback, Ctrl+End, is still in the table.
  EXPECT_EQ(Decode(decoder, "\033[1;5F"), "(0,117)");
}

TEST(InputDecoderTable, AKeyThePcLacksIsTakenWhole) {
  // The mouse's capability names only the start of its report: the three bytes after it
  // are taken with it.
  const std::vector<KeyString> entry = {{"kf13", "\033[1;2P"}, {"kmous", "\033[M"}};
  InputDecoder decoder(BuildKeyTable(entry));
  // Shift+F1 vanishes between x and y, and the mouse report between y and z. The blank and the two
  // exclamation marks after ESC [ M are the report's three data bytes; if the match ended at the
  // M, they would be typed as text.
  EXPECT_EQ(Decode(decoder, "x\033[1;2Py\033[M !!z"), "(120,45) (121,21) (122,44)");
}

TEST(InputDecoderTable, TheLongestSequenceWins) {
  // A sequence that is also the start of a longer one waits for the longer one.
  const std::vector<KeyString> entry = {{"kf1", "\033[1"}, {"kf2", "\033[12"}};
  InputDecoder decoder(BuildKeyTable(entry));
  EXPECT_EQ(Decode(decoder, "\033[12"), "(0,60)");
  // The 3 rules out the longer sequence, so the shorter one counts as F1 at once and the 3 is then
  // read as a typed digit.
  EXPECT_EQ(Decode(decoder, "\033[13"), "(0,59) (51,4)");
  std::deque<Input> keys;
  decoder.feed("\033[1", Ms(0), keys);
  EXPECT_EQ(Show(keys), "") << "still waiting for the longer one";
  // 25 ms are enough here, not the second an unfinished sequence gets, because the held bytes are
  // already a whole key and the decoder waits just to see whether they grow into F2.
  decoder.release(Ms(25), keys);
  EXPECT_EQ(Show(keys), "(0,59)");
}

TEST(InputDecoderTable, AControlSequenceTheEntryLacksGivesNothingNotEscAndText) {
  // tmux sends xterm's sequences for keys with Shift, Ctrl or Alt whatever the pane's TERM
  // says; as ESC and text they would close a window and type into the next screen.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"Alt+Left", "\033[1;3D"}, {"Shift+F1", "\033[1;2P"},        {"F13 of rxvt", "\033[25~"},
      {"focus in", "\033[I"},    {"intermediate byte", "\033[ q"}, {"Ctrl+F5", "\033[15;5~"},
  };
  for (const char* term : {"screen-256color", "screen", "linux"}) {
    InputDecoder decoder = DecoderFor(term);
    for (const auto& c : cases) {
      // The letters on both sides show where the sequence stops: a lost "d" would mean too much
      // was taken, and a character between the two that its tail was typed.
      EXPECT_EQ(Decode(decoder, "a" + c.bytes + "d"), "(97,30) (100,32)") << term << " " << c.what;
      // Split anywhere, the rest in time.
      for (size_t split = 1; split < c.bytes.size(); ++split) {
        std::deque<Input> keys;
        decoder.feed(c.bytes.substr(0, split), Ms(0), keys);
        // 10 ms lie within the 25 ms a lone ESC is held, so even the split right after the ESC
        // still makes one sequence.
        decoder.feed(c.bytes.substr(split) + "d", Ms(10), keys);
        decoder.release(Ms(1000), keys);
        EXPECT_EQ(Show(keys), "(100,32)") << term << " " << c.what << " split after " << split;
      }
    }
  }
}

TEST(InputDecoderTable, TheKeypadInApplicationModeGivesThePcsKeypadKeys) {
  // The keypad mode the program switches on makes tmux send the keypad's VT100 sequences
  // (while Num Lock is off), whatever the pane's TERM; the screen and tmux entries name none
  // of them, xterm's some. As Alt+O and a letter, keypad Enter typed an M.
  const struct {
    const char* what;
    std::string bytes;
    // The digit keys run from p for 0 to y for 9, so keypad 6 is ESC O v; with Num Lock off they
    // stand for the cursor keys printed on them. The rows for + - * expect the character together
    // with the scan code of the main keyboard's key for it.
    const char* pair;
  } cases[] = {
      {"keypad Enter", "\033OM", "(13,28)"},   {"keypad 0: Ins", "\033Op", "(0,82)"},
      {"keypad 1: End", "\033Oq", "(0,79)"},   {"keypad 2: Down", "\033Or", "(0,80)"},
      {"keypad 4: Left", "\033Ot", "(0,75)"},  {"keypad 5", "\033Ou", "(0,76)"},
      {"keypad 6: Right", "\033Ov", "(0,77)"}, {"keypad 8: Up", "\033Ox", "(0,72)"},
      {"keypad 9: PgUp", "\033Oy", "(0,73)"},  {"keypad .: Del", "\033On", "(0,83)"},
      {"keypad +", "\033Ok", "(43,13)"},       {"keypad -", "\033Om", "(45,12)"},
      {"keypad *", "\033Oj", "(42,9)"},        {"keypad /", "\033Oo", "(47,53)"},
  };
  for (const char* term : {"tmux-256color", "screen-256color", "screen", "xterm-256color"}) {
    InputDecoder decoder = DecoderFor(term);
    for (const auto& c : cases) {
      EXPECT_EQ(Decode(decoder, c.bytes), c.pair) << term << " " << c.what;
    }
  }
}

// ---- Time and splits ---------------------------------------------------------------------

class InputDecoderXterm : public ::testing::Test {
 protected:
  // GoogleTest builds the fixture anew for each test, so no held bytes or keys pass from one test
  // to the next.
  InputDecoder decoder_ = DecoderFor("xterm-256color");
  std::deque<Input> keys_;
};

TEST_F(InputDecoderXterm, ASequenceSplitAcrossReadsIsOneKey) {
  const std::string ctrl_home = "\033[1;5H";
  for (size_t split = 1; split < ctrl_home.size(); ++split) {
    keys_.clear();
    // Starting at 100 ms rather than 0 shows that due_us() is a point in time and not a length:
    // after a lone ESC it must be 125 ms, not 25.
    decoder_.feed(ctrl_home.substr(0, split), Ms(100), keys_);
    EXPECT_EQ(Show(keys_), "") << "first " << split << " bytes";
    // A lone ESC waits 25 ms; once the introducer is there, the rest is waited for a second.
    EXPECT_EQ(decoder_.due_us(), split == 1 ? Ms(125) : Ms(1100));
    decoder_.feed(ctrl_home.substr(split), Ms(110), keys_);
    EXPECT_EQ(Show(keys_), "(0,119)") << "split after " << split;
    // Once the key is out nothing is held, and no wake-up time may remain.
    EXPECT_EQ(decoder_.due_us(), std::nullopt);
  }
}

TEST_F(InputDecoderXterm, HeldBytesAreGivenOutWhenNoMoreCameFor25Ms) {
  struct Feed {
    int64_t at_ms;
    std::string bytes;
  };
  const struct {
    const char* what;
    std::vector<Feed> feeds;
    // Time of the one release, made after all feeds of the row. What fell due between two feeds
    // has to be settled by the later feed itself.
    int64_t release_ms;
    // ESC O is both an introducer and Alt+O, so after a second it gives (0,24), while an
    // unfinished ESC [ 1;5 gives nothing. The limits count as reached on the exact millisecond: a
    // lone ESC is held at 24 and given out at 25.
    const char* pairs;
  } cases[] = {
      {"lone ESC after 24 ms", {{0, "\033"}}, 24, ""},
      {"lone ESC after 25 ms", {{0, "\033"}}, 25, "(27,1)"},
      {"unfinished sequence, after 25 ms: held", {{0, "\033[1;5"}}, 25, ""},
      {"unfinished sequence, after a second: dropped, never typed",
       {{0, "\033[1;5"}, {1000, "x"}},
       1000,
       "(120,45)"},
      {"unfinished sequence, its end within the second",
       {{0, "\033[1;5"}, {999, "H"}},
       999,
       "(0,119)"},
      {"the wait counts from the last byte", {{0, "\033"}, {20, "["}}, 44, ""},
      {"the rest of a sequence waits a second from its introducer",
       {{0, "\033"}, {20, "["}, {1019, "A"}},
       1019,
       "(0,72)"},
      {"the rest of a sequence after a second: dropped",
       {{0, "\033"}, {20, "["}, {1020, "A"}},
       1020,
       "(65,30)"},
      {"ESC [ then A 30 ms later: Up", {{0, "\033["}, {30, "A"}}, 30, "(0,72)"},
      {"ESC O then P 500 ms later: F1", {{0, "\033O"}, {500, "P"}}, 500, "(0,59)"},
      {"the rest of a sequence in time", {{0, "\033"}, {24, "OA"}}, 100, "(0,72)"},
      {"the rest too late: ESC first", {{0, "\033"}, {25, "OA"}}, 100, "(27,1) (79,24) (65,30)"},
      {"ESC then x at once: Alt+x", {{0, "\033x"}}, 0, "(0,45)"},
      {"ESC then D: Alt+D", {{0, "\033D"}}, 0, "(0,32)"},
      {"ESC then 1: Alt+1", {{0, "\0331"}}, 0, "(0,120)"},
      {"ESC then d in time: Alt+D", {{0, "\033"}, {10, "d"}}, 10, "(0,32)"},
      {"ESC then d too late: ESC and d", {{0, "\033"}, {25, "d"}}, 25, "(27,1) (100,32)"},
      {"ESC then a blank: both", {{0, "\033 "}}, 0, "(27,1) (32,57)"},
      {"ESC then O, nothing more for 25 ms: held", {{0, "\033O"}}, 25, ""},
      {"ESC then O, nothing more for a second: Alt+O", {{0, "\033O"}}, 1000, "(0,24)"},
      {"ESC ESC: the first goes at once", {{0, "\033\033"}}, 10, "(27,1)"},
  };
  for (const auto& c : cases) {
    // A copy for each row, because some rows end with bytes still held, such as the lone ESC at 24
    // ms, and these must not reach the next row.
    InputDecoder decoder = decoder_;
    std::deque<Input> keys;
    // No release comes between the feeds, so feed() must look at the clock before it joins new
    // bytes to held ones. With ESC at 0 and "d" at 25 it gives ESC and d; with "d" at 10 it gives
    // Alt+D. With ESC [ complete at 20 ms, an "A" at 1019 is Up, and at 1020 a typed A.
    for (const Feed& feed : c.feeds) decoder.feed(feed.bytes, Ms(feed.at_ms), keys);
    decoder.release(Ms(c.release_ms), keys);
    EXPECT_EQ(Show(keys), c.pairs) << c.what;
  }
}

TEST_F(InputDecoderXterm, APasteComesOutWholeAndInOrder) {
  std::string paste;
  std::deque<Input> expected;
  const KeyDecoder characters;
  for (int i = 0; paste.size() < 2000; ++i) {
    // Steps of 7 through the 95 printable characters reach all of them, as 7 and 95 have no common
    // factor: i = 0 gives a blank, i = 1 an apostrophe (32 + 7). Every 71st character is a
    // carriage return. No ESC occurs, so these are plain typed keys without the paste brackets.
    const char ch = i % 71 == 70 ? '\r' : static_cast<char>(' ' + (i * 7) % 95);
    paste += ch;
    // KeyDecoder supplies the expected pair, so this test checks order and completeness, not the
    // pairs themselves. The result is dereferenced unchecked, which needs a key for each character
    // made above.
    expected.push_back({*characters.decode(static_cast<uint8_t>(ch)), {}});
  }
  const std::string want = Show(expected);
  decoder_.feed(paste, Ms(0), keys_);
  EXPECT_EQ(keys_.size(), 2000u);
  // There was no release before this: plain characters must come out of feed() at once.
  EXPECT_EQ(Show(keys_), want) << "in one read";
  // As reads of a few bytes each, with sequences cut anywhere.
  keys_.clear();
  // 2000 is not a multiple of 7, so the last read is 5 bytes long; substr() stops at the end by
  // itself.
  for (size_t at = 0; at < paste.size(); at += 7) decoder_.feed(paste.substr(at, 7), Ms(1), keys_);
  EXPECT_EQ(Show(keys_), want) << "in reads of 7 bytes";
}

// ---- Only key presses act ----------------------------------------------------------------

// What xterm, tmux, screen, the Linux console, rxvt and kitty send for their keys, and the
// PC key each gives ("" for a key the PC lacks). tmux and screen send xterm's forms whatever
// TERM says, so every row holds under every entry.
struct Sent {
  const char* what;
  std::string bytes;
  const char* pair;
};

// In xterm's forms the number after the semicolon is 1 plus Shift 1, Alt 2 and Ctrl 4, so 5 is
// Ctrl, 6 Ctrl+Shift and 7 Ctrl+Alt. On cursor keys Shift is ignored, so ESC [ 1;6C gives
// Ctrl+Right, while the rows with Alt expect nothing. rxvt marks Ctrl with a final ^ and Shift
// with a final $ instead.
const std::vector<Sent>& SentKeys() {
  static const std::vector<Sent> sent = {
      // xterm (and kitty, which sends xterm's forms)
      {"xterm F1", "\033OP", "(0,59)"},
      {"xterm F2", "\033OQ", "(0,60)"},
      {"xterm F3", "\033OR", "(0,61)"},
      {"xterm F4", "\033OS", "(0,62)"},
      {"xterm F5", "\033[15~", "(0,63)"},
      {"xterm F6", "\033[17~", "(0,64)"},
      {"xterm F9", "\033[20~", "(0,67)"},
      {"xterm F10", "\033[21~", "(0,68)"},
      {"xterm F11", "\033[23~", "(0,133)"},
      {"xterm F12", "\033[24~", "(0,134)"},
      {"xterm Up", "\033OA", "(0,72)"},
      {"xterm Left, normal mode", "\033[D", "(0,75)"},
      {"xterm Home", "\033OH", "(0,71)"},
      {"xterm End, normal mode", "\033[F", "(0,79)"},
      {"xterm Ins", "\033[2~", "(0,82)"},
      {"xterm Del", "\033[3~", "(0,83)"},
      {"xterm PgUp", "\033[5~", "(0,73)"},
      {"xterm PgDn", "\033[6~", "(0,81)"},
      {"xterm Ctrl+Up", "\033[1;5A", "(0,141)"},
      {"xterm Ctrl+Down", "\033[1;5B", "(0,145)"},
      {"xterm Ctrl+Right", "\033[1;5C", "(0,116)"},
      {"xterm Ctrl+Left", "\033[1;5D", "(0,115)"},
      {"xterm Ctrl+Home", "\033[1;5H", "(0,119)"},
      {"xterm Ctrl+End", "\033[1;5F", "(0,117)"},
      {"xterm Ctrl+PgUp", "\033[5;5~", "(0,132)"},
      {"xterm Ctrl+Del", "\033[3;5~", "(0,147)"},
      {"xterm Shift+Up", "\033[1;2A", "(0,72)"},
      {"xterm Shift+End", "\033[1;2F", "(0,79)"},
      {"xterm Ctrl+Shift+Right", "\033[1;6C", "(0,116)"},
      {"xterm Alt+Up", "\033[1;3A", ""},
      {"xterm Ctrl+Alt+Del", "\033[3;7~", ""},
      {"xterm Shift+F1", "\033[1;2P", ""},
      {"xterm Ctrl+F4", "\033[1;5S", ""},
      {"xterm Ctrl+F12", "\033[24;5~", ""},
      {"xterm Shift+Tab", "\033[Z", "(0,15)"},
      {"xterm keypad Enter", "\033OM", "(13,28)"},
      {"xterm keypad 8", "\033Ox", "(0,72)"},
      {"xterm keypad +", "\033Ok", "(43,13)"},
      {"xterm keypad 5", "\033[E", "(0,76)"},
      // tmux and screen
      {"tmux Home", "\033[1~", "(0,71)"},
      {"tmux End", "\033[4~", "(0,79)"},
      // the Linux console
      {"Linux F1", "\033[[A", "(0,59)"},
      {"Linux F5", "\033[[E", "(0,63)"},
      // rxvt
      {"rxvt F1", "\033[11~", "(0,59)"},
      {"rxvt F4", "\033[14~", "(0,62)"},
      {"rxvt Home", "\033[7~", "(0,71)"},
      {"rxvt End", "\033[8~", "(0,79)"},
      {"rxvt Ctrl+Home", "\033[7^", "(0,119)"},
      {"rxvt Ctrl+Up", "\033Oa", "(0,141)"},
      {"rxvt Shift+PgUp", "\033[5$", "(0,73)"},
      {"rxvt Shift+F3", "\033[25~", ""},
      // kitty's own forms
      {"kitty F1 as CSI", "\033[P", "(0,59)"},
      {"kitty Ctrl+Tab", "\033[9;5u", ""},
      {"kitty Ctrl+a, keyboard protocol", "\033[97;5u", ""},
  };
  return sent;
}

// Replies and reports a terminal sends unasked or after a query: all give nothing.
const std::vector<Sent>& Reports() {
  // The rows cover the different ways a report ends: the strings (OSC, DCS, APC, PM, SOS) at ST,
  // which is ESC and a backslash, or for OSC also at BEL; CSI reports at their final byte; the X10
  // mouse report after three bytes, which may be any value, even 0xff and 0xfe that no UTF-8 text
  // contains.
  static const std::vector<Sent> reports = {
      {"OSC colour reply, BEL", "\033]11;rgb:0000/0000/0000\a", ""},
      {"OSC colour reply, ST", "\033]10;rgb:ffff/ffff/ffff\033\\", ""},
      {"OSC 52 clipboard reply", "\033]52;c;SGVsbG8=\a", ""},
      {"DCS reply", "\033P1$r0;1m\033\\", ""},
      {"DCS terminal name", "\033P>|XTerm(379)\033\\", ""},
      {"APC", "\033_Gi=1;OK\033\\", ""},
      {"PM", "\033^privacy\033\\", ""},
      {"SOS", "\033Xstring\033\\", ""},
      {"SGR mouse press", "\033[<0;30;10M", ""},
      {"SGR mouse release", "\033[<0;30;10m", ""},
      {"X10 mouse", "\033[M !!", ""},
      {"X10 mouse, high bytes", "\033[M#\xff\xfe", ""},
      {"urxvt mouse", "\033[32;30;10M", ""},
      {"focus in", "\033[I", ""},
      {"focus out", "\033[O", ""},
      {"device attributes", "\033[?62;22c", ""},
      {"secondary device attributes", "\033[>1;95;0c", ""},
      {"mode report", "\033[?2004;1$y", ""},
  };
  return reports;
}

// Every sequence fed whole, byte by byte, and split at every point with a gap of 10, 60
// and 500 ms between the parts, after a typed "a" and before a typed "d".
TEST(InputDecoderOnlyKeys, EverySequenceGivesItsPcKeyOrNothingNeverTextOrEsc) {
  // A copy, since the reports are appended to it and SentKeys() returns a reference to its one
  // shared list.
  std::vector<Sent> all = SentKeys();
  all.insert(all.end(), Reports().begin(), Reports().end());
  for (const char* term : {"xterm-256color", "tmux-256color", "screen-256color", "screen", "linux",
                           "rxvt-unicode-256color"}) {
    const InputDecoder fresh = DecoderFor(term);
    for (const Sent& c : all) {
      SCOPED_TRACE(std::string(term) + ": " + c.what);
      // The blank after the pair is left out with an empty pair, so a report expects "(97,30)
      // (100,32)" with a single blank.
      const std::string want = std::string("(97,30) ") + c.pair + (*c.pair ? " " : "") + "(100,32)";
      // The terminfo entry is read once for each terminal; each way of feeding then starts from
      // its own copy of the decoder.
      InputDecoder whole = fresh;
      EXPECT_EQ(Decode(whole, "a" + c.bytes + "d"), want) << "whole";

      InputDecoder bytes = fresh;
      std::deque<Input> keys;
      bytes.feed("a", Ms(0), keys);
      // All bytes of the sequence come at the same 1 ms, so no wait can run out and the test is
      // about resuming after every single byte.
      for (char b : c.bytes) bytes.feed(std::string(1, b), Ms(1), keys);
      bytes.feed("d", Ms(2), keys);
      bytes.release(Ms(2000), keys);
      EXPECT_EQ(Show(keys), want) << "byte by byte";

      for (const int gap : {10, 60, 500}) {
        // A lone ESC counts after 25 ms: the longer gaps come after the introducer.
        for (size_t split = gap < 25 ? 1 : 2; split < c.bytes.size(); ++split) {
          InputDecoder decoder = fresh;
          keys.clear();
          decoder.feed("a" + c.bytes.substr(0, split), Ms(0), keys);
          // Releasing 1 ms before the rest arrives shows that the held part survives the whole
          // gap. With 60 and 500 ms this includes splits between the ESC and the backslash that
          // end a string: that ESC belongs to the string, so the 25 ms of a lone ESC must not
          // apply to it.
          decoder.release(Ms(gap - 1), keys);
          decoder.feed(c.bytes.substr(split) + "d", Ms(gap), keys);
          decoder.release(Ms(gap + 2000), keys);
          EXPECT_EQ(Show(keys), want) << "split after " << split << ", " << gap << " ms";
        }
      }
    }
  }
}

TEST(InputDecoderOnlyKeys, AnUnfinishedSequenceIsDroppedAfterASecondNeverTyped) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"CSI", "\033[1;5"},
      {"SS3 with a modifier", "\033O5"},
      {"OSC without its end", "\033]11;rgb:00"},
      {"DCS without its end", "\033P1$r"},
      {"SGR mouse, cut", "\033[<0;30"},
      {"X10 mouse, cut", "\033[M !"},
      {"introducer alone", "\033["},
      {"OSC introducer alone", "\033]"},
  };
  for (const char* term : {"xterm-256color", "screen", "linux"}) {
    for (const auto& c : cases) {
      InputDecoder decoder = DecoderFor(term);
      std::deque<Input> keys;
      decoder.feed("a" + c.bytes, Ms(0), keys);
      // The bytes came at 0, so the second ends at 1000 ms whatever kind of sequence was begun.
      EXPECT_EQ(decoder.due_us(), Ms(1000)) << term << " " << c.what;
      decoder.release(Ms(999), keys);
      EXPECT_EQ(Show(keys), "(97,30)") << term << " " << c.what << ": nothing yet";
      decoder.release(Ms(1000), keys);
      // The "d" tells a dropped sequence from one that is still held: it would complete ESC [ 1;5
      // as a final byte, and an open OSC would take it in as part of its string.
      decoder.feed("d", Ms(1001), keys);
      decoder.release(Ms(3000), keys);
      EXPECT_EQ(Show(keys), "(97,30) (100,32)") << term << " " << c.what;
    }
  }
}

TEST(InputDecoderOnlyKeys, ASequenceBrokenByAnotherByteGivesNothingAndTheByteCounts) {
  InputDecoder decoder = DecoderFor("screen");
  // A control byte inside a CSI ends it; an ESC inside a string ends the string and starts
  // the next sequence.
  EXPECT_EQ(Decode(decoder, "\033[1;\r"), "(13,28)");
  // An ESC inside a string may begin its ST, so the next byte decides. Here it is an O and not a
  // backslash: the colour reply is given up and ESC O A is read as Up.
  EXPECT_EQ(Decode(decoder, "\033]11;rgb\033OA"), "(0,72)");
  // Not Alt+O followed by Enter: ESC O counts as Alt+O when nothing follows it for a second, but
  // here another byte broke it off.
  EXPECT_EQ(Decode(decoder, "\033O\r"), "(13,28)");
}

TEST(InputDecoderOnlyKeys, EscBeforeAWholeSequenceIsAltWithItAndGivesNothing) {
  // rxvt sends Alt with a cursor key as ESC before the key's sequence.
  InputDecoder decoder = DecoderFor("rxvt-unicode-256color");
  // Read one after the other, the bytes would be ESC and Up, and the ESC would act as a key of its
  // own. This holds for bytes that come in one feed: under the xterm entry, a feed that ends after
  // ESC ESC has already given out the first.
  EXPECT_EQ(Decode(decoder, "a\033\033[Ad"), "(97,30) (100,32)");
  EXPECT_EQ(Decode(decoder, "a\033\033Oad"), "(97,30) (100,32)");
  EXPECT_EQ(Decode(decoder, "\033\033x"), "(27,1) (0,45)") << "ESC, then Alt+x";
}

// ---- Bracketed paste -----------------------------------------------------------------------

TEST(InputDecoderPaste, APasteIsOneInputNeverKeys) {
  const struct {
    const char* what;
    std::string bytes;
    // A paste is one Input however long it is, and its line ends are made alike: CR LF gives one
    // (13,28), not two. Characters that code page 437 lacks, such as the euro sign, and control
    // bytes other than tab and line ends leave no trace, and a paste with nothing left gives no
    // Input at all.
    const char* inputs;
  } cases[] = {
      {"Done and a line end", "\033[200~Done\r\033[201~",
       "paste[(68,32) (111,24) (110,49) (101,18) (13,28)]"},
      {"CR LF, LF and CR: one Enter each", "\033[200~a\r\nb\nc\r\033[201~",
       "paste[(97,30) (13,28) (98,48) (13,28) (99,46) (13,28)]"},
      {"a tab", "\033[200~a\tb\033[201~", "paste[(97,30) (9,15) (98,48)]"},
      {"control bytes are left out", "\033[200~a\x01\x1b\x7f\x08z\033[201~",
       "paste[(97,30) (122,44)]"},
      {"UTF-8 as code page 437", "\033[200~\xc3\xa4\xe2\x82\xac\033[201~", "paste[(132,0)]"},
      {"keys around it stay keys", "x\033[200~d\033[201~\033OA", "(120,45) paste[(100,32)] (0,72)"},
      {"an empty paste gives nothing", "\033[200~\033[201~x", "(120,45)"},
      {"only control bytes: nothing", "\033[200~\x01\x02\033[201~x", "(120,45)"},
  };
  for (const char* term : {"xterm-256color", "tmux-256color", "linux"}) {
    InputDecoder decoder = DecoderFor(term);
    for (const auto& c : cases) {
      EXPECT_EQ(Decode(decoder, c.bytes), c.inputs) << term << " " << c.what;
      // In reads of one byte, and split in two anywhere, 500 ms apart.
      std::deque<Input> inputs;
      // The inputs stay empty until the end mark is complete, so even the bytes of the two marks
      // arriving singly must not show up as text.
      for (char b : c.bytes) decoder.feed(std::string(1, b), Ms(0), inputs);
      decoder.release(Ms(2000), inputs);
      EXPECT_EQ(Show(inputs), c.inputs) << term << " " << c.what << " byte by byte";
      for (size_t split = 1; split < c.bytes.size(); ++split) {
        // A lone ESC at the end of a read counts after 25 ms.
        if (c.bytes[split - 1] == '\033') continue;
        inputs.clear();
        decoder.feed(c.bytes.substr(0, split), Ms(0), inputs);
        // 500 ms is a gap within the paste as well as within its marks, and below the second after
        // which either is given up, so the result must equal that of a single read.
        decoder.feed(c.bytes.substr(split), Ms(500), inputs);
        decoder.release(Ms(3000), inputs);
        EXPECT_EQ(Show(inputs), c.inputs) << term << " " << c.what << " split after " << split;
      }
    }
  }
}

TEST(InputDecoderPaste, APasteThatNeverEndsEndsAtAPauseAndNothingAfterIsLost) {
  InputDecoder decoder = DecoderFor("xterm-256color");
  std::deque<Input> inputs;
  decoder.feed("\033[200~ab", Ms(0), inputs);
  decoder.feed("c\033[20", Ms(400), inputs);
  EXPECT_EQ(Show(inputs), "") << "still pasting";
  // The pause counts from the last bytes, those at 400 ms, and not from the start of the paste; a
  // long paste that keeps arriving is therefore not cut.
  EXPECT_EQ(decoder.due_us(), Ms(1400));
  decoder.release(Ms(1399), inputs);
  EXPECT_EQ(Show(inputs), "");
  // No release at 1400 comes before this feed, so feed() has to close the paste itself. The cut
  // end mark ESC [ 20 is left out of the text, and the "d" becomes a key press after the paste
  // instead of its last character.
  decoder.feed("d", Ms(1400), inputs);
  decoder.release(Ms(3000), inputs);
  EXPECT_EQ(Show(inputs), "paste[(97,30) (98,48) (99,46)] (100,32)");
}

// ---- UTF-8 -------------------------------------------------------------------------------

TEST_F(InputDecoderXterm, Utf8CharactersGiveTheirCodePage437Byte) {
  const struct {
    const char* what;
    // Some strings are written in two pieces because a \x escape takes all hex digits that follow:
    // "\xac" directly followed by "a" would be read as one number too large for a char.
    std::string bytes;
    // The characters beyond ASCII have scan code 0, as no single PC key makes them; 201 is 0xC9,
    // the double-line corner. Broken or unmappable bytes give nothing, not a substitute character,
    // and the "a" after them must survive.
    const char* pairs;
  } cases[] = {
      {"a umlaut", "\xc3\xa4", "(132,0)"},
      {"degree", "\xc2\xb0", "(248,0)"},
      {"box corner", "\xe2\x95\x94", "(201,0)"},
      {"euro sign: not in code page 437",
       "\xe2\x82\xac"
       "a",
       "(97,30)"},
      {"emoji: not in code page 437",
       "\xf0\x9f\x98\x80"
       "a",
       "(97,30)"},
      {"invalid lead byte",
       "\xff"
       "ab",
       "(97,30) (98,48)"},
      {"continuation byte without lead",
       "\x80"
       "a",
       "(97,30)"},
      {"lead without continuation",
       "\xc3"
       "a",
       "(97,30)"},
      {"lead cut short by an ESC sequence", "\xe2\x95\033OA", "(0,72)"},
      {"overlong form",
       "\xe0\x80\x80"
       "a",
       "(97,30)"},
      {"surrogate",
       "\xed\xa0\x80"
       "a",
       "(97,30)"},
      {"unfinished at the end, given up", "a\xc3", "(97,30)"},
  };
  for (const auto& c : cases) {
    // The rows share the fixture's decoder, so the last row's unfinished lead byte is held until
    // the release in Decode() gives it up.
    EXPECT_EQ(Decode(decoder_, c.bytes), c.pairs) << c.what;
  }
}

TEST_F(InputDecoderXterm, AUtf8CharacterSplitAcrossReadsIsOneKey) {
  decoder_.feed("x\xe2\x95", Ms(0), keys_);
  // The x is out at once; the two bytes of the box corner are held without delaying the key before
  // them.
  EXPECT_EQ(Show(keys_), "(120,45)");
  decoder_.feed("\x94", Ms(1), keys_);
  // The list was not cleared, so it still begins with the x: the third byte adds exactly one key,
  // 0xC9.
  EXPECT_EQ(Show(keys_), "(120,45) (201,0)");
}

}  // namespace
}  // namespace aero::host
