// Characters and terminfo key capabilities to PC key pairs, as seen with xterm 379, tmux
// 3.3a and the Linux console's terminfo.
#include "host/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace aero::host {
namespace {

// Turns a result into text, so a failed expectation prints both numbers of the pair: Key{8, 14}
// reads "(8,14)" and an empty optional reads "none". The expected strings in the tables below
// depend on this exact format.
std::string Show(std::optional<Key> key) {
  if (!key) return "none";
  return "(" + std::to_string(key->ch) + "," + std::to_string(key->scan) + ")";
}

// The explicit std::optional<Key> picks the overload above. A bare Show(key) here would call
// itself without end.
std::string Show(Key key) { return Show(std::optional<Key>(key)); }

// A character the terminal sent, or a key capability of its entry.
struct Input {
  const char* capability;  // nullptr: a character
  uint32_t value;
  std::string what;
};
Input Code(const char* capability, std::string what) { return {capability, 0, what}; }
Input Char(uint32_t ch, std::string what) { return {nullptr, ch, what}; }

// A null capability is the only sign that value counts, so character 0 (Ctrl+@) is still a real
// input. Each character gets a fresh KeyDecoder, so no case can depend on the one before it.
std::optional<Key> Decode(const Input& input) {
  if (input.capability != nullptr) return KeyOfCapability(input.capability);
  return KeyDecoder().decode(input.value);
}

// ---- Printable and control keys ----------------------------------------------------------

// The US PC keyboard, row by row: the characters of each key row and the scan code of its
// first key, unshifted and shifted.
struct KeyRow {
  const char* plain;
  const char* shifted;
  // Scan codes run on without gaps along a row: 'e' is at index 2 of the row that starts at 16, so
  // its key is 18.
  int first_scan;
};
// Both strings of a row must have the same length and order, because the loops stop at the end of
// plain and use the same index into shifted.
constexpr KeyRow kKeyRows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 2},
    {"qwertyuiop[]", "QWERTYUIOP{}", 16},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 43},
};

// Searches the unshifted strings only, so the letter must be lower case: 'c' is at index 3 of the
// row from 43 and gives 46. Anything not found gives -1.
int ScanOfLetter(char letter) {
  for (const KeyRow& row : kKeyRows) {
    for (int i = 0; row.plain[i] != '\0'; ++i) {
      if (row.plain[i] == letter) return row.first_scan + i;
    }
  }
  return -1;
}

TEST(KeyDecoderPrintable, EveryCharacterCarriesTheScanCodeOfItsKey) {
  const KeyDecoder decoder;
  for (const KeyRow& row : kKeyRows) {
    for (int i = 0; row.plain[i] != '\0'; ++i) {
      // Shift changes the character but not the key: '1' and '!' must both come back with scan
      // code 2.
      for (char ch : {row.plain[i], row.shifted[i]}) {
        const Key expected{static_cast<uint8_t>(ch), static_cast<uint8_t>(row.first_scan + i)};
        EXPECT_EQ(Show(decoder.decode(static_cast<uint8_t>(ch))), Show(expected))
            << "'" << ch << "'";
      }
    }
  }
  EXPECT_EQ(Show(decoder.decode(' ')), "(32,57)") << "space";
}

TEST(KeyDecoderControl, CtrlLettersCarryTheLetterKey) {
  const KeyDecoder decoder;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    // Ctrl+H, I, J and M are the codes of Backspace, Tab and Enter: checked below.
    if (letter == 'h' || letter == 'i' || letter == 'j' || letter == 'm') continue;
    // Control codes count from 1 at 'a', so 's' gives 19, and its key at index 1 of the row from
    // 30 gives scan code 31.
    const uint8_t code = static_cast<uint8_t>(letter - 'a' + 1);
    const Key expected{code, static_cast<uint8_t>(ScanOfLetter(letter))};
    EXPECT_EQ(Show(decoder.decode(code)), Show(expected)) << "Ctrl+" << char(letter - 32);
  }
}

// One key may arrive in several forms, and all must end in one pair: 8, 127 and kbs are all
// (8,14). The Ctrl codes that are not letters carry the key they are typed with: Ctrl+] is 29 with
// scan code 16 + 11 = 27.
TEST(KeyDecoderControl, EditingKeysWhateverTheTerminalSends) {
  const struct {
    Input input;
    const char* pair;
  } cases[] = {
      {Char(8, "BS 8 (Ctrl+H)"), "(8,14)"}, {Char(127, "DEL 127"), "(8,14)"},
      {Code("kbs", "kbs"), "(8,14)"},       {Char(13, "CR 13"), "(13,28)"},
      {Char(10, "LF 10"), "(13,28)"},       {Code("kent", "kent"), "(13,28)"},
      {Char(9, "Tab"), "(9,15)"},           {Code("kcbt", "Shift+Tab"), "(0,15)"},
      {Char(27, "ESC"), "(27,1)"},          {Char(0, "Ctrl+@"), "(0,3)"},
      {Char(28, "Ctrl+\\"), "(28,43)"},     {Char(29, "Ctrl+]"), "(29,27)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(Decode(c.input)), c.pair) << c.input.what;
  }
}

// ---- Extended keys -----------------------------------------------------------------------

TEST(KeyDecoderExtended, CursorAndFunctionKeysGiveCharacterZero) {
  // Keypad names give the same pair as the cursor keys, and kLFT gives plain Left.
  const struct {
    Input input;
    const char* pair;
  } cases[] = {
      {Code("khome", "Home"), "(0,71)"},      {Code("kcuu1", "Up"), "(0,72)"},
      {Code("kpp", "PgUp"), "(0,73)"},        {Code("kcub1", "Left"), "(0,75)"},
      {Code("kcuf1", "Right"), "(0,77)"},     {Code("kend", "End"), "(0,79)"},
      {Code("kcud1", "Down"), "(0,80)"},      {Code("knp", "PgDn"), "(0,81)"},
      {Code("kich1", "Ins"), "(0,82)"},       {Code("kdch1", "Del"), "(0,83)"},
      {Code("ka1", "keypad Home"), "(0,71)"}, {Code("kc3", "keypad PgDn"), "(0,81)"},
      {Code("kLFT", "Shift+Left"), "(0,75)"}, {Code("kf11", "F11"), "(0,133)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(Decode(c.input)), c.pair) << c.input.what;
  }
  // F1 to F10 have consecutive scan codes, 59 to 68. F11 breaks the run with 133, so it stands in
  // the table above.
  for (int n = 1; n <= 10; ++n) {
    const std::string name = "kf" + std::to_string(n);
    EXPECT_EQ(Show(KeyOfCapability(name)), Show(Key{0, static_cast<uint8_t>(58 + n)})) << "F" << n;
  }
}

TEST(KeyDecoderExtended, InputThatIsNoPcKeyIsDropped) {
  // Char values are code points, not code page bytes, so 0x9B is a control character here and is
  // dropped.
  for (const Input& input :
       {Code("kmous", "mouse"), Code("kf13", "F13"), Code("kUP", "Shift+Up"),
        Char(0x20AC, "euro sign"), Char(0x263A, "picture of byte 1"), Char(0x9B, "C1 control")}) {
    EXPECT_EQ(Show(Decode(input)), "none") << input.what;
  }
}

TEST(KeyDecoderUnicode, CharactersOfCodePage437GiveTheirByte) {
  // These characters have no key of their own, so the scan code is 0. Code point and byte must not
  // be mixed up: code point 0xC9 gives byte 144, while byte 201 (0xC9) belongs to code point
  // 0x2554.
  const KeyDecoder decoder;
  EXPECT_EQ(Show(decoder.decode(0xE4)), "(132,0)") << "a umlaut";
  EXPECT_EQ(Show(decoder.decode(0xC9)), "(144,0)") << "E acute";
  EXPECT_EQ(Show(decoder.decode(0x2554)), "(201,0)") << "box corner";
  EXPECT_EQ(Show(decoder.decode(0xB0)), "(248,0)") << "degree";
}

// ---- The keys every terminal shares -----------------------------------------------------

TEST(KeyDecoderCodes, GiveThePcKeys) {
  const std::vector<std::pair<Input, const char*>> keys = {
      {Char(8, "Ctrl+H"), "(8,14)"},
      {Char(13, "Enter"), "(13,28)"},
      {Char(9, "Tab"), "(9,15)"},
      {Char(19, "Ctrl+S"), "(19,31)"},
      {Char(17, "Ctrl+Q"), "(17,16)"},
      {Char(3, "Ctrl+C"), "(3,46)"},
      {Char(22, "Ctrl+V"), "(22,47)"},
      {Char(15, "Ctrl+O"), "(15,24)"},
      {Char(27, "ESC alone"), "(27,1)"},
      {Char(26, "Ctrl+Z"), "(26,44)"},
      {Code("kspd", "Ctrl+Z (kspd=^Z)"), "(26,44)"},
  };
  for (const auto& [input, pair] : keys) EXPECT_EQ(Show(Decode(input)), pair) << input.what;
}

TEST(KeyDecoderAlt, LettersAndDigitsGiveThePcAltPair) {
  // Alt pairs have character 0, and case makes no difference. Letters keep their key's scan code,
  // but digits have a range of their own: '1' is 120, '9' is 128 and '0' follows as 129. The entry
  // 'O' + 32 is just 'o'.
  const struct {
    char ch;
    const char* pair;
  } cases[] = {
      {'d', "(0,32)"},      {'D', "(0,32)"},  {'a', "(0,30)"},  {'q', "(0,16)"},  {'x', "(0,45)"},
      {'m', "(0,50)"},      {'1', "(0,120)"}, {'9', "(0,128)"}, {'0', "(0,129)"}, {'[', "none"},
      {'O' + 32, "(0,24)"}, {' ', "none"},    {'-', "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(AltKey(c.ch)), c.pair) << "Alt+" << c.ch;
}

TEST(KeyDecoderCodes, ExtendedCapabilitiesGiveTheirPcKeys) {
  // These two must differ from the plain khome (0,71) and kend (0,79).
  EXPECT_EQ(Show(KeyOfCapability("kHOM5")), "(0,119)");
  EXPECT_EQ(Show(KeyOfCapability("kEND5")), "(0,117)");
  EXPECT_EQ(Show(KeyOfCapability("kcuu1")), "(0,72)");
  EXPECT_EQ(Show(KeyOfCapability("kmous")), "none");
}

}  // namespace
}  // namespace aero::host
