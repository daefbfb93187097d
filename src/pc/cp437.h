// Code page 437, the PC's character set, and how its glyphs reach a terminal. Every byte has a
// printable glyph: no byte of a file, a name or a key reaches the terminal as a control code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace aero::pc {

// The glyph of each byte as a Unicode code point, laid out like the code page chart. 0 and
// 255 are blanks; 1-31 and 127 are the PC's pictures for the control codes.
inline constexpr std::u32string_view kCp437ToUnicode =
    // clang-format off
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"  // 0x00
    U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼"  // 0x10
    U" !\"#$%&'()*+,-./"  // 0x20
    U"0123456789:;<=>?"  // 0x30
    U"@ABCDEFGHIJKLMNO"  // 0x40
    U"PQRSTUVWXYZ[\\]^_"  // 0x50
    U"`abcdefghijklmno"  // 0x60
    U"pqrstuvwxyz{|}~⌂"  // 0x70
    U"ÇüéâäàåçêëèïîìÄÅ"  // 0x80
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"  // 0x90
    U"áíóúñÑªº¿⌐¬½¼¡«»"  // 0xA0
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"  // 0xB0
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"  // 0xC0
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"  // 0xD0
    U"αßΓπΣσµτΦΘΩδ∞φε∩"  // 0xE0
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ";  // 0xF0
// clang-format on
static_assert(kCp437ToUnicode.size() == 256);

// For terminals without Unicode: the letter of the terminal's line-drawing set (the
// VT100 alternate character set that ncurses' ACS_ names stand for) showing each box,
// shade and block byte; a blank means the byte has none and uses its ASCII stand-in.
inline constexpr std::string_view kCp437LineDrawing =
    // clang-format off
    "                "  // 0x00
    "                "  // 0x10
    "                "  // 0x20
    "                "  // 0x30
    "                "  // 0x40
    "                "  // 0x50
    "                "  // 0x60
    "                "  // 0x70
    "                "  // 0x80
    "                "  // 0x90
    "                "  // 0xA0
    "aaaxuuukkuxkjjjk"  // 0xB0
    "mvwtqnttmlvwtqnv"  // 0xC0
    "vwwmmllnnjl0    "  // 0xD0
    "                "  // 0xE0
    "                ";  // 0xF0
// clang-format on

// For terminals without Unicode: a printable ASCII character that stands in for each glyph
// (and for the line-drawing letters above when the terminal has no such set). A stand-in never
// reads as another character: a letter with a mark is the plain letter (é is e), a box part a
// frame character, an arrow the ASCII one that points its way, and every other glyph a "?"
// (½ is not a %, ° not an o).
inline constexpr std::string_view kCp437AsciiStandIn =
    // clang-format off
    " ???????????????"  // 0x00
    "><|!???|^v><+-^v"  // 0x10
    " !\"#$%&'()*+,-./"  // 0x20
    "0123456789:;<=>?"  // 0x30
    "@ABCDEFGHIJKLMNO"  // 0x40
    "PQRSTUVWXYZ[\\]^_"  // 0x50
    "`abcdefghijklmno"  // 0x60
    "pqrstuvwxyz{|}~?"  // 0x70
    "CueaaaaceeeiiiAA"  // 0x80
    "E??ooouuyOU????f"  // 0x90
    "aiounNao????\?!??"  // 0xA0 (\? keeps "??!" from reading as a trigraph)
    "###|++++++|+++++"  // 0xB0
    "++++-++++++++=++"  // 0xC0
    "+++++++++++#####"  // 0xD0
    "????????????????"  // 0xE0
    "????????????n2? ";  // 0xF0
// clang-format on

// Appends code point cp to out in UTF-8.
inline void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The byte whose glyph is code point cp, for characters typed on a Unicode keyboard. Only the
// bytes 128-254 answer: the pictures of the control codes are never typed as characters.
std::optional<uint8_t> Cp437FromUnicode(char32_t cp);

// The byte a text taken in from elsewhere stores for code point cp: the byte that the screens
// show as that glyph, so that text written out with the glyphs comes back as the same bytes.
// The blank is byte 32 (0 and 255, which look the same, are never chosen); nullopt for a
// character no byte shows, a tab or a line end among them.
std::optional<uint8_t> Cp437FromGlyph(char32_t cp);

// What the UTF-8 decoder finds at the front of some bytes.
enum class Utf8Status {
  kCharacter,   // a whole character
  kInvalid,     // a byte that starts no valid character
  kUnfinished,  // the bytes end inside a character that the next bytes may complete
};
struct Utf8Char {
  Utf8Status status;
  char32_t code_point = 0;  // kCharacter only
  size_t length = 0;        // the bytes it took; kCharacter only
};

// The UTF-8 character at the front of bytes (not empty). Overlong forms, surrogates and
// code points beyond U+10FFFF are invalid; bytes that end early are unfinished, so that a
// reader of bytes as they arrive can wait for the rest.
Utf8Char DecodeUtf8Char(std::string_view bytes);

// The same for text that is whole: one code point from the front of utf8 (not empty), with
// the number of bytes it took; nullopt for a malformed, overlong, surrogate, out-of-range
// or cut-off sequence.
std::optional<std::pair<char32_t, size_t>> DecodeUtf8(std::string_view utf8);

// The 18 text lines of a memo or help file image as UTF-8: each byte its code page 437 glyph,
// NUL a blank, trailing blanks dropped, every line ending in '\n'. A shorter image reads as
// if padded with NUL bytes; bytes past the 18 lines are not shown.
std::string ImageAsText(std::string_view image);

}  // namespace aero::pc
