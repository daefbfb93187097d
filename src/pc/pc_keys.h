// The PC's key pairs by name: the character codes and the scan codes a key press carries,
// as the PC keyboard and its BIOS give them. The input decoder makes them out of what the
// terminal sends; every screen compares with these names.
#pragma once

#include <array>
#include <cstdint>

#include "pc/pc_types.h"

namespace aero::pc {

// Character codes.
inline constexpr uint8_t kBackspace = 8;
inline constexpr uint8_t kTab = 9;
inline constexpr uint8_t kLineFeed = 10;  // what some terminals send for Enter
inline constexpr uint8_t kEnter = 13;
inline constexpr uint8_t kEsc = 27;
inline constexpr uint8_t kSpace = 32;
inline constexpr uint8_t kRubout = 127;  // what most terminals send for Backspace

// The character code of Ctrl with a letter (either case): Ctrl('Q') is 17.
constexpr uint8_t Ctrl(char letter) { return static_cast<uint8_t>(letter & 0x1F); }
// Whether ch is a letter, and the Ctrl code a typed letter stands for (after the ^Q prefix,
// "s", "S" and Ctrl+S are one key); other characters as they are.
constexpr uint8_t CtrlOfLetter(uint8_t ch) {
  const bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
  return letter ? Ctrl(static_cast<char>(ch)) : ch;
}

// Scan codes. An extended key (cursor block, function keys, Alt and Ctrl combinations)
// comes with character code 0.
namespace scan {
inline constexpr uint8_t kBackspace = 14;
inline constexpr uint8_t kTab = 15;  // also Shift+Tab, as (0, 15)
inline constexpr uint8_t kEnter = 28;
inline constexpr uint8_t kZ = 44;  // the Z key, Ctrl+Z the suspend key
inline constexpr uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65,
                         kF8 = 66, kF9 = 67, kF10 = 68, kF11 = 133, kF12 = 134;
inline constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kCenter = 76, kRight = 77,
                         kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
inline constexpr uint8_t kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117, kCtrlPgDn = 118,
                         kCtrlHome = 119, kCtrlPgUp = 132, kCtrlUp = 141, kCtrlDown = 145,
                         kCtrlIns = 146, kCtrlDel = 147;
// Alt+1 .. Alt+9, Alt+0.
inline constexpr uint8_t kAlt1 = 120, kAlt0 = 129;
}  // namespace scan

// Key pairs of the keys that come as a pair whatever the terminal sends.
inline constexpr Key kEnterKey{kEnter, scan::kEnter};
inline constexpr Key kBackspaceKey{kBackspace, scan::kBackspace};
inline constexpr Key kSuspendKey{Ctrl('Z'), scan::kZ};
// An extended key: character code 0 and its scan code.
constexpr Key Extended(uint8_t scan_code) { return Key{0, scan_code}; }

// Scan code of the US PC key that types each ASCII code (control codes: the letter's key;
// Ctrl+@ is Ctrl+2). The Alt key of a letter has its letter's scan code.
inline constexpr std::array<uint8_t, 128> kScanOfAscii = {
    // clang-format off
     3, 30, 48, 46, 32, 18, 33, 34, 14, 15, 28, 37, 38, 28, 49, 24,  // 0x00 ^@ ^A..^O
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  1, 43, 27,  7, 12,  // 0x10 ^P..^Z ESC ^\ ^] ^^ ^_
    57,  2, 40,  4,  5,  6,  8, 40, 10, 11,  9, 13, 51, 12, 52, 53,  // 0x20  !"#$%&'()*+,-./
    11,  2,  3,  4,  5,  6,  7,  8,  9, 10, 39, 39, 51, 13, 52, 53,  // 0x30 0123456789:;<=>?
     3, 30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // 0x40 @ABCDEFGHIJKLMNO
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27,  7, 12,  // 0x50 PQRSTUVWXYZ[\]^_
    41, 30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // 0x60 `abcdefghijklmno
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 41, 14,  // 0x70 pqrstuvwxyz{|}~ DEL
    // clang-format on
};

}  // namespace aero::pc
