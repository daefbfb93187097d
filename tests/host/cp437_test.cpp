// The code page table and its fallbacks: shape checked once, then the glyphs that screens
// depend on and the promise that no byte reaches the terminal as a control code.
#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <cctype>

#include <clocale>
#include <cstdio>
#include <set>
#include <string>

namespace aero::host {
namespace {

// Checks the lookup tables and conversions that carry screen bytes to Unicode, to line-drawing
// letters or to plain ASCII, and typed characters back to bytes. Table tests walk the byte values
// to hold general rules, then pin chosen rows by hand, so a wrong entry that still obeys a rule
// can be caught. Round-trip tests feed the Unicode table's own glyphs into the reverse lookups,
// which ties the two directions together. The last test covers UTF-8 decoding on its own. Code
// points go through one formatter, so a failure prints U+2554 and not a bare number.
std::string Hex(char32_t cp) {
  char buf[16];
  // The width is a minimum: U+1F600 prints five digits. Even eight hex digits with the prefix and
  // the terminator take 11 of the 16 bytes.
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

// The loops in the other tests index up to 255 with no bounds check of their own, so they rely on
// this size.
TEST(Cp437Table, HasOneEntryPerByteInEveryTable) {
  EXPECT_EQ(pc::kCp437ToUnicode.size(), 256u);
  EXPECT_EQ(pc::kCp437LineDrawing.size(), 256u);
  EXPECT_EQ(pc::kCp437AsciiStandIn.size(), 256u);
}

TEST(Cp437Table, NoByteBecomesAControlCode) {
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t cp = pc::kCp437ToUnicode[byte];
    // Refuses both control ranges and DEL: 0x00 to 0x1F, and 0x7F to 0x9F. Byte 27 passes because
    // its entry is U+2190, not 0x1B.
    EXPECT_TRUE(cp >= 0x20 && !(cp >= 0x7F && cp <= 0x9F)) << "byte " << byte << " -> " << Hex(cp);
  }
}

TEST(Cp437Table, GlyphsTheScreensRelyOn) {
  struct Case {
    int byte;
    char32_t cp;
    const char* what;
  };
  const Case cases[] = {
      {0, U' ', "0 is a blank"},
      {255, U' ', "255 is a blank"},
      {1, U'\u263A', "smiling face"},
      {27, U'\u2190', "ESC shows as a left arrow"},
      {127, U'\u2302', "house"},
      {32, U' ', "space"},
      {'A', U'A', "ASCII stays"},
      {'~', U'~', "ASCII stays"},
      {176, U'\u2591', "light shade"},
      {186, U'\u2551', "double vertical"},
      {187, U'\u2557', "double top right"},
      {188, U'\u255D', "double bottom right"},
      {200, U'\u255A', "double bottom left"},
      {201, U'\u2554', "double top left"},
      {205, U'\u2550', "double horizontal"},
      {204, U'\u2560', "double left tee"},
      {185, U'\u2563', "double right tee"},
      {196, U'\u2500', "single horizontal"},
      {219, U'\u2588', "full block"},
      {132, U'\u00E4', "a umlaut"},
      {225, U'\u00DF', "sharp s"},
      {248, U'\u00B0', "degree"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(pc::kCp437ToUnicode[c.byte]), Hex(c.cp)) << "byte " << c.byte << ": " << c.what;
  }
}

// 255 is left out because it shows as a plain space, which could not lead back to it. If two bytes
// shared a glyph, the lookup could return only one of them and the other would fail here.
TEST(Cp437Table, EveryGlyphAbove127IsTypedBackAsItsByte) {
  for (int byte = 128; byte <= 254; ++byte) {
    auto back = pc::Cp437FromUnicode(pc::kCp437ToUnicode[byte]);
    // ASSERT leaves the test on an empty result, so the dereference below is not reached without a
    // value.
    ASSERT_TRUE(back.has_value()) << "byte " << byte;
    EXPECT_EQ(*back, byte) << Hex(pc::kCp437ToUnicode[byte]) << " appears twice in the table";
  }
}

// This lookup covers the upper half only: the pictures of 1 and 27 are refused here, though
// Cp437FromGlyph accepts them.
TEST(Cp437Table, CharactersOutsideTheUpperHalfAreNotTyped) {
  const char32_t cases[] = {U'a',
                            U'\u263A' /* picture of 1 */,
                            U'\u2190' /* of 27 */,
                            U'\u20AC' /* euro */,
                            U'\u00A0',
                            U'\u0080',
                            U'\U0001F600'};
  for (char32_t cp : cases) EXPECT_FALSE(pc::Cp437FromUnicode(cp).has_value()) << Hex(cp);
}

// ---- Without Unicode ---------------------------------------------------------------------

TEST(Cp437Fallback, StandInsArePrintableAscii) {
  for (int byte = 0; byte < 256; ++byte) {
    // Plain char may be signed; the cast makes a stray high byte print as 128 to 255 and not as a
    // negative number.
    const unsigned char ch = static_cast<unsigned char>(pc::kCp437AsciiStandIn[byte]);
    EXPECT_TRUE(ch >= 0x20 && ch <= 0x7E) << "byte " << byte << " -> " << int{ch};
  }
  for (int byte = 32; byte <= 126; ++byte) {
    EXPECT_EQ(pc::kCp437AsciiStandIn[byte], static_cast<char>(byte)) << "ASCII stands for itself";
  }
}

// In a locale without the glyph a stand-in never reads as another character: the plain letter
// a letter with a mark is a form of, else "?" (a box part keeps a frame character).
TEST(Cp437Fallback, AStandInNeverReadsAsAnotherCharacter) {
  const struct {
    uint8_t byte;
    char ascii;
    const char* what;
  } cases[] = {
      {0xAB, '?', "one half, not %"},     {0xAC, '?', "one quarter"},
      {0xF8, '?', "degree, not o"},       {0xF1, '?', "plus-minus, not +"},
      {0xF7, '?', "almost equal, not ~"}, {0x9C, '?', "pound sign, not L"},
      {0xE3, '?', "pi, not p"},           {0xE1, '?', "sharp s, not B"},
      {0x01, '?', "a face, not o"},       {0x07, '?', "a bullet, not *"},
      {0xFE, '?', "a square, not #"},     {0x7F, '?', "the house, not ^"},
      {0x82, 'e', "e with acute"},        {0x8E, 'A', "A with diaeresis"},
      {0xA4, 'n', "n with tilde"},        {0xFD, '2', "superscript two"},
  };
  for (const auto& c : cases) EXPECT_EQ(pc::kCp437AsciiStandIn[c.byte], c.ascii) << c.what;
  // Outside ASCII, the boxes and the arrows, no stand-in is a mark that means something else.
  for (int byte = 0x7F; byte < 256; ++byte) {
    // Skips 176 to 223, which is four bytes more than the 176 to 219 that have line-drawing
    // letters; 220 to 223 are half blocks.
    if (byte >= 0xB0 && byte <= 0xDF) continue;
    const char ch = pc::kCp437AsciiStandIn[byte];
    // isalnum is defined only for unsigned char values and EOF, hence the cast.
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) || ch == '?' || ch == '!' || ch == ' ')
        << "byte " << byte << " -> " << ch;
  }
}

TEST(Cp437Fallback, BoxBytesUseTheLineDrawingSetAndNothingElseDoes) {
  // The VT100 line-drawing letters ncurses knows (ACS_ULCORNER is 'l', and so on).
  const std::set<char> letters = {'l', 'k', 'm', 'j', 't', 'u', 'v', 'w', 'q', 'x', 'n', 'a', '0'};
  for (int byte = 0; byte < 256; ++byte) {
    // A space in this table means the byte has no line-drawing letter, so a new entry outside 176
    // to 219 fails the else branch.
    const char acs = pc::kCp437LineDrawing[byte];
    const bool box = byte >= 176 && byte <= 219;
    if (box) {
      EXPECT_TRUE(letters.count(acs)) << "byte " << byte << " has no line-drawing letter";
    } else {
      EXPECT_EQ(acs, ' ') << "byte " << byte << " is no box character";
    }
  }
}

TEST(Cp437Fallback, FramesKeepTheirShape) {
  struct Case {
    int byte;
    char acs;
    char ascii;
  };
  // Single and double frames share letters, since the set has one line style: 201 and 218 are both
  // 'l'. Only the ASCII column tells them apart, 205 giving '=' and 196 '-'.
  const Case cases[] = {{201, 'l', '+'}, {187, 'k', '+'}, {200, 'm', '+'}, {188, 'j', '+'},
                        {205, 'q', '='}, {186, 'x', '|'}, {196, 'q', '-'}, {179, 'x', '|'},
                        {218, 'l', '+'}, {191, 'k', '+'}, {192, 'm', '+'}, {217, 'j', '+'},
                        {204, 't', '+'}, {185, 'u', '+'}, {197, 'n', '+'}, {176, 'a', '#'}};
  for (const Case& c : cases) {
    EXPECT_EQ(pc::kCp437LineDrawing[c.byte], c.acs) << "byte " << c.byte;
    EXPECT_EQ(pc::kCp437AsciiStandIn[c.byte], c.ascii) << "byte " << c.byte;
  }
  EXPECT_EQ(pc::kCp437AsciiStandIn[27], '<');
}

// Unlike Cp437FromUnicode, this lookup also takes the low pictures, so the loop starts at 1. Bytes
// 0 and 255 stay out because they share the blank with 32.
TEST(Cp437FromGlyph, EveryGlyphShownComesBackAsItsByte) {
  for (int byte = 1; byte <= 254; ++byte)
    EXPECT_EQ(pc::Cp437FromGlyph(pc::kCp437ToUnicode[byte]), byte) << "byte " << byte;
  // The blank is the space, never NUL or 255; what no byte shows has no byte.
  EXPECT_EQ(pc::Cp437FromGlyph(U' '), 32);
  // Control characters must not fall through to the byte of the same number: byte 127 is reached
  // by U+2302, not by U+007F.
  for (char32_t cp : {U'\t', U'\n', U'\r', U'\0', U'€', U'γ', U'\x7F'})
    EXPECT_EQ(pc::Cp437FromGlyph(cp), std::nullopt) << Hex(cp);
}

TEST(DecodeUtf8, TakesOneCodePointAndRefusesMalformedSequences) {
  using Decoded = std::optional<std::pair<char32_t, size_t>>;
  EXPECT_EQ(pc::DecodeUtf8("a"), (Decoded{{U'a', 1}}));
  // The count is the bytes consumed, not the length of the input: the trailing x is left for the
  // next call.
  EXPECT_EQ(pc::DecodeUtf8("\xC2\xB0x"), (Decoded{{U'°', 2}}));
  EXPECT_EQ(pc::DecodeUtf8("\xE2\x95\x94"), (Decoded{{U'╔', 3}}));
  EXPECT_EQ(pc::DecodeUtf8("\xF0\x9F\x98\x80"), (Decoded{{U'\U0001F600', 4}}));
  // In order: a lone continuation byte, a sequence cut short, an overlong slash, the surrogate
  // U+D800, U+110000 just past the last code point, a byte UTF-8 never uses, and a lead byte
  // followed by a non-continuation.
  for (std::string_view bad :
       {"\x80", "\xC2", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "\xE2\x28\xA1"})
    EXPECT_EQ(pc::DecodeUtf8(bad), std::nullopt) << bad.size();
}

}  // namespace
}  // namespace aero::host
