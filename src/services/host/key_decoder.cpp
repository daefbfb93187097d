#include "services/host/key_decoder.h"

#include <array>

#include "services/host/cp437.h"

namespace aero::host {

namespace {

// Scan code of the US PC key that types each ASCII code (control codes: the letter's key;
// Ctrl+@ is Ctrl+2, whose BIOS code is (0, 3)).
constexpr std::array<uint8_t, 128> kScanOfAscii = {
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

// Extended terminfo capabilities for Ctrl+cursor keys, with the PC's Ctrl codes.
struct ExtendedCap {
  const char* name;
  Key key;
};
constexpr ExtendedCap kExtendedCaps[] = {
    {"kHOM5", {0, 119}}, {"kEND5", {0, 117}}, {"kLFT5", {0, 115}}, {"kRIT5", {0, 116}},
    {"kPRV5", {0, 132}}, {"kNXT5", {0, 118}}, {"kUP5", {0, 141}},  {"kDN5", {0, 145}},
    {"kIC5", {0, 146}},  {"kDC5", {0, 147}},
};

// Standard terminfo key capabilities and their PC keys. The keypad corners and the shifted
// cursor keys give the plain keys, as the PC's BIOS gives them. The Linux console's entry
// names Ctrl+Z the suspend key (kspd).
struct CapabilityKey {
  const char* name;
  Key key;
};
constexpr CapabilityKey kCapabilityKeys[] = {
    {"khome", {0, 71}}, {"kcuu1", {0, 72}}, {"kpp", {0, 73}},    {"kcub1", {0, 75}},
    {"kb2", {0, 76}},   {"kcuf1", {0, 77}}, {"kend", {0, 79}},   {"kcud1", {0, 80}},
    {"knp", {0, 81}},   {"kich1", {0, 82}}, {"kdch1", {0, 83}},  {"ka1", {0, 71}},
    {"ka3", {0, 73}},   {"kc1", {0, 79}},   {"kc3", {0, 81}},    {"kHOM", {0, 71}},
    {"kri", {0, 72}},   {"kPRV", {0, 73}},  {"kLFT", {0, 75}},   {"kRIT", {0, 77}},
    {"kEND", {0, 79}},  {"kind", {0, 80}},  {"kNXT", {0, 81}},   {"kIC", {0, 82}},
    {"kDC", {0, 83}},   {"kf1", {0, 59}},   {"kf2", {0, 60}},    {"kf3", {0, 61}},
    {"kf4", {0, 62}},   {"kf5", {0, 63}},   {"kf6", {0, 64}},    {"kf7", {0, 65}},
    {"kf8", {0, 66}},   {"kf9", {0, 67}},   {"kf10", {0, 68}},   {"kf11", {0, 133}},
    {"kf12", {0, 134}}, {"kbs", {8, 14}},   {"kent", {13, 28}},  {"kcbt", {0, 15}},
    {"kspd", {26, 44}},
};

// Sequences that terminals send while TERM names another one: xterm's Ctrl+Home and
// Ctrl+End (screen-256color lacks them), the normal-mode cursor keys, Home and End as
// tmux, the Linux console and rxvt send them.
constexpr FallbackKey kFallbacks[] = {
    {"\033[1;5H", {0, 119}}, {"\033[1;5F", {0, 117}}, {"\033[H", {0, 71}}, {"\033[F", {0, 79}},
    {"\033[1~", {0, 71}},    {"\033[4~", {0, 79}},    {"\033OH", {0, 71}}, {"\033OF", {0, 79}},
    {"\033[7~", {0, 71}},    {"\033[8~", {0, 79}},    {"\033[A", {0, 72}}, {"\033[B", {0, 80}},
    {"\033[C", {0, 77}},     {"\033[D", {0, 75}},     {"\033OA", {0, 72}}, {"\033OB", {0, 80}},
    {"\033OC", {0, 77}},     {"\033OD", {0, 75}},
};

}  // namespace

std::optional<Key> KeyDecoder::decode(uint32_t value) const {
  if (value < 128) {
    uint8_t ch = static_cast<uint8_t>(value);
    // Terminals send 10 or 13 for Enter and 8 or 127 for Backspace; the PC has one of each.
    if (ch == 10) ch = 13;
    if (ch == 127) ch = 8;
    return Key{ch, kScanOfAscii[value]};
  }
  if (auto byte = Cp437FromUnicode(static_cast<char32_t>(value))) return Key{*byte, 0};
  return std::nullopt;
}

std::optional<Key> AltKey(char ch) {
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  if (ch >= 'a' && ch <= 'z') return Key{0, kScanOfAscii[static_cast<uint8_t>(ch)]};
  // Alt+1 .. Alt+9, Alt+0: 120 .. 129.
  if (ch >= '1' && ch <= '9') return Key{0, static_cast<uint8_t>(120 + (ch - '1'))};
  if (ch == '0') return Key{0, 129};
  return std::nullopt;
}

std::optional<Key> KeyOfCapability(std::string_view name) {
  for (const CapabilityKey& cap : kCapabilityKeys) {
    if (name == cap.name) return cap.key;
  }
  for (const ExtendedCap& cap : kExtendedCaps) {
    if (name == cap.name) return cap.key;
  }
  return std::nullopt;
}

std::span<const FallbackKey> FallbackKeys() { return kFallbacks; }

}  // namespace aero::host
