/*
 * Translates between code page 437 bytes, Unicode code points and UTF-8 with one glyph table. The
 * two reverse lookups scan that table and differ in which bytes they may answer with. DecodeUtf8
 * wraps DecodeUtf8Char and folds invalid and unfinished into one failure, since whole text has no
 * more bytes to wait for.
 */
#include "pc/cp437.h"

#include "pc/memo_geometry.h"

namespace aero::pc {

std::optional<uint8_t> Cp437FromUnicode(char32_t cp) {
  if (cp < 128) return std::nullopt;
  for (int byte = 128; byte <= 254; ++byte) {
    if (kCp437ToUnicode[byte] == cp) return static_cast<uint8_t>(byte);
  }
  return std::nullopt;
}

std::optional<uint8_t> Cp437FromGlyph(char32_t cp) {
  if (cp == U' ') return uint8_t{32};
  // Starting at 1 lets the control pictures answer: ♥ gives byte 3 here but nullopt from
  // Cp437FromUnicode. A real tab (code point 9) finds nothing, because the table holds ○ at 9.
  for (int byte = 1; byte <= 254; ++byte) {
    if (kCp437ToUnicode[byte] == cp) return static_cast<uint8_t>(byte);
  }
  return std::nullopt;
}

Utf8Char DecodeUtf8Char(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {Utf8Status::kCharacter, lead, 1};
  // The well-formed sequences: a lead byte gives the length, and only the second byte has a
  // narrower range than 0x80-0xBF (which keeps out overlong forms, surrogates and code
  // points beyond U+10FFFF).
  size_t length = 0;
  char32_t cp = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {Utf8Status::kInvalid};
  }
  // Bytes are checked in order, so a bad second byte is invalid even when the third has yet to
  // come: E0 80 is invalid, E0 A0 unfinished. E2 82 AC builds up as 0x2, 0x82, 0x20AC.
  for (size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {Utf8Status::kUnfinished};
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return {Utf8Status::kInvalid};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {Utf8Status::kCharacter, cp, length};
}

std::optional<std::pair<char32_t, size_t>> DecodeUtf8(std::string_view utf8) {
  const Utf8Char ch = DecodeUtf8Char(utf8);
  if (ch.status != Utf8Status::kCharacter) return std::nullopt;
  return std::pair<char32_t, size_t>{ch.code_point, ch.length};
}

std::string ImageAsText(std::string_view image) {
  std::string out;
  out.reserve(LineCount * (LineWidth + 1));
  for (int line = 0; line < LineCount; ++line) {
    const size_t start = out.size();
    size_t kept = start;  // the end of the line without its trailing blanks
    for (int col = 0; col < LineWidth; ++col) {
      const size_t at = static_cast<size_t>(line * LineWidth + col);
      const auto byte = at < image.size() ? static_cast<uint8_t>(image[at]) : uint8_t{0};
      const char32_t glyph = kCp437ToUnicode[byte];
      AppendUtf8(out, glyph);
      // Counted in bytes of out, not columns, because a glyph can take up to three bytes; the
      // resize then cuts between characters.
      if (glyph != U' ') kept = out.size();
    }
    out.resize(kept);
    out.push_back('\n');
  }
  return out;
}

}  // namespace aero::pc
