// ncurses key codes and characters to PC key pairs: the codes of the terminfo key
// capabilities, as seen with xterm 379, tmux 3.3a and the Linux console's terminfo on
// ncurses 6.4.
#define NCURSES_WIDECHAR 1
#include "services/host/key_decoder.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace aero::host {
namespace {

std::string Show(std::optional<Key> key) {
  if (!key) return "none";
  return "(" + std::to_string(key->ch) + "," + std::to_string(key->scan) + ")";
}

std::string Show(Key key) { return Show(std::optional<Key>(key)); }

// What get_wch returned: a KEY_ code or a character.
struct Input {
  bool key_code;
  uint32_t value;
  std::string what;
};
Input Code(int code, std::string what) { return {true, static_cast<uint32_t>(code), what}; }
Input Char(uint32_t ch, std::string what) { return {false, ch, what}; }

// ---- Printable and control keys ----------------------------------------------------------

// The US PC keyboard, row by row: the characters of each key row and the scan code of its
// first key, unshifted and shifted.
struct KeyRow {
  const char* plain;
  const char* shifted;
  int first_scan;
};
constexpr KeyRow kKeyRows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 2},
    {"qwertyuiop[]", "QWERTYUIOP{}", 16},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 43},
};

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
      for (char ch : {row.plain[i], row.shifted[i]}) {
        const Key expected{static_cast<uint8_t>(ch), static_cast<uint8_t>(row.first_scan + i)};
        EXPECT_EQ(Show(decoder.decode(false, static_cast<uint8_t>(ch))), Show(expected))
            << "'" << ch << "'";
      }
    }
  }
  EXPECT_EQ(Show(decoder.decode(false, ' ')), "(32,57)") << "space";
}

TEST(KeyDecoderControl, CtrlLettersCarryTheLetterKey) {
  const KeyDecoder decoder;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    // Ctrl+H, I, J and M are the codes of Backspace, Tab and Enter: checked below.
    if (letter == 'h' || letter == 'i' || letter == 'j' || letter == 'm') continue;
    const uint8_t code = static_cast<uint8_t>(letter - 'a' + 1);
    const Key expected{code, static_cast<uint8_t>(ScanOfLetter(letter))};
    EXPECT_EQ(Show(decoder.decode(false, code)), Show(expected)) << "Ctrl+" << char(letter - 32);
  }
}

TEST(KeyDecoderControl, EditingKeysWhateverTheTerminalSends) {
  const KeyDecoder decoder;
  const struct {
    Input input;
    const char* pair;
  } cases[] = {
      {Char(8, "BS 8 (Ctrl+H)"), "(8,14)"},
      {Char(127, "DEL 127"), "(8,14)"},
      {Code(KEY_BACKSPACE, "KEY_BACKSPACE"), "(8,14)"},
      {Char(13, "CR 13"), "(13,28)"},
      {Char(10, "LF 10"), "(13,28)"},
      {Code(KEY_ENTER, "KEY_ENTER"), "(13,28)"},
      {Char(9, "Tab"), "(9,15)"},
      {Code(KEY_BTAB, "Shift+Tab"), "(0,15)"},
      {Char(27, "ESC"), "(27,1)"},
      {Char(0, "Ctrl+@"), "(0,3)"},
      {Char(28, "Ctrl+\\"), "(28,43)"},
      {Char(29, "Ctrl+]"), "(29,27)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(decoder.decode(c.input.key_code, c.input.value)), c.pair) << c.input.what;
  }
}

// ---- Extended keys -----------------------------------------------------------------------

TEST(KeyDecoderExtended, CursorAndFunctionKeysGiveCharacterZero) {
  const KeyDecoder decoder;
  const struct {
    Input input;
    const char* pair;
  } cases[] = {
      {Code(KEY_HOME, "Home"), "(0,71)"},        {Code(KEY_UP, "Up"), "(0,72)"},
      {Code(KEY_PPAGE, "PgUp"), "(0,73)"},       {Code(KEY_LEFT, "Left"), "(0,75)"},
      {Code(KEY_RIGHT, "Right"), "(0,77)"},      {Code(KEY_END, "End"), "(0,79)"},
      {Code(KEY_DOWN, "Down"), "(0,80)"},        {Code(KEY_NPAGE, "PgDn"), "(0,81)"},
      {Code(KEY_IC, "Ins"), "(0,82)"},           {Code(KEY_DC, "Del"), "(0,83)"},
      {Code(KEY_A1, "keypad Home"), "(0,71)"},   {Code(KEY_C3, "keypad PgDn"), "(0,81)"},
      {Code(KEY_SLEFT, "Shift+Left"), "(0,75)"}, {Code(KEY_F(11), "F11"), "(0,133)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(decoder.decode(c.input.key_code, c.input.value)), c.pair) << c.input.what;
  }
  for (int n = 1; n <= 10; ++n) {
    EXPECT_EQ(Show(decoder.decode(true, KEY_F(n))), Show(Key{0, static_cast<uint8_t>(58 + n)}))
        << "F" << n;
  }
}

TEST(KeyDecoderExtended, InputThatIsNoPcKeyIsDropped) {
  const KeyDecoder decoder;
  for (const Input& input :
       {Code(KEY_RESIZE, "KEY_RESIZE"), Code(KEY_MOUSE, "KEY_MOUSE"),
        Code(540, "kHOM5 code unknown to this decoder"), Char(0x20AC, "euro sign"),
        Char(0x263A, "picture of byte 1"), Char(0x9B, "C1 control")}) {
    EXPECT_EQ(Show(decoder.decode(input.key_code, input.value)), "none") << input.what;
  }
}

TEST(KeyDecoderUnicode, CharactersOfCodePage437GiveTheirByte) {
  const KeyDecoder decoder;
  EXPECT_EQ(Show(decoder.decode(false, 0xE4)), "(132,0)") << "a umlaut";
  EXPECT_EQ(Show(decoder.decode(false, 0xC9)), "(144,0)") << "E acute";
  EXPECT_EQ(Show(decoder.decode(false, 0x2554)), "(201,0)") << "box corner";
  EXPECT_EQ(Show(decoder.decode(false, 0xB0)), "(248,0)") << "degree";
}

// ---- The keys every terminal shares -----------------------------------------------------

TEST(KeyDecoderCodes, GiveThePcKeys) {
  const std::vector<std::pair<Input, const char*>> keys = {
      {Code(331, "Ins"), "(0,82)"},          {Code(330, "Del"), "(0,83)"},
      {Code(339, "PgUp"), "(0,73)"},         {Code(338, "PgDn"), "(0,81)"},
      {Code(263, "Backspace 7f"), "(8,14)"}, {Char(8, "Ctrl+H"), "(8,14)"},
      {Char(13, "Enter"), "(13,28)"},        {Char(9, "Tab"), "(9,15)"},
      {Code(353, "Shift+Tab"), "(0,15)"},    {Code(265, "F1"), "(0,59)"},
      {Code(259, "Up"), "(0,72)"},           {Code(258, "Down"), "(0,80)"},
      {Code(260, "Left"), "(0,75)"},         {Code(261, "Right"), "(0,77)"},
      {Code(262, "Home"), "(0,71)"},         {Code(360, "End"), "(0,79)"},
      {Char(19, "Ctrl+S"), "(19,31)"},       {Char(17, "Ctrl+Q"), "(17,16)"},
      {Char(3, "Ctrl+C"), "(3,46)"},         {Char(22, "Ctrl+V"), "(22,47)"},
      {Char(15, "Ctrl+O"), "(15,24)"},       {Char(27, "ESC alone"), "(27,1)"},
      {Code(343, "keypad Enter"), "(13,28)"}, {Char(26, "Ctrl+Z"), "(26,44)"},
      {Code(KEY_SUSPEND, "Ctrl+Z (kspd=^Z)"), "(26,44)"},
  };
  const KeyDecoder decoder;
  for (const auto& [input, pair] : keys)
    EXPECT_EQ(Show(decoder.decode(input.key_code, input.value)), pair) << input.what;
}

TEST(KeyDecoderCodes, ExtendedCapabilitiesGiveTheirPcKeys) {
  EXPECT_EQ(Show(KeyOfCapability("kHOM5")), "(0,119)");
  EXPECT_EQ(Show(KeyOfCapability("kEND5")), "(0,117)");
  EXPECT_EQ(Show(KeyOfCapability("kcuu1")), "(0,72)");
  EXPECT_EQ(Show(KeyOfCapability("kmous")), "none");
}

}  // namespace
}  // namespace aero::host
