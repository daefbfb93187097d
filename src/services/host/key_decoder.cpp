#include "services/host/key_decoder.h"

#include <curses.h>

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

struct CursesKey {
  int code;
  Key key;
};

// ncurses' own key codes. The keypad corners and the shifted cursor keys give the plain
// keys, as the PC's BIOS gives them. The Linux console's terminfo names Ctrl+Z the suspend
// key, so it arrives as KEY_SUSPEND.
constexpr CursesKey kCursesKeys[] = {
    {KEY_HOME, {0, 71}},     {KEY_UP, {0, 72}},        {KEY_PPAGE, {0, 73}},  {KEY_LEFT, {0, 75}},
    {KEY_B2, {0, 76}},       {KEY_RIGHT, {0, 77}},     {KEY_END, {0, 79}},    {KEY_DOWN, {0, 80}},
    {KEY_NPAGE, {0, 81}},    {KEY_IC, {0, 82}},        {KEY_DC, {0, 83}},     {KEY_A1, {0, 71}},
    {KEY_A3, {0, 73}},       {KEY_C1, {0, 79}},        {KEY_C3, {0, 81}},     {KEY_SHOME, {0, 71}},
    {KEY_SR, {0, 72}},       {KEY_SPREVIOUS, {0, 73}}, {KEY_SLEFT, {0, 75}},  {KEY_SRIGHT, {0, 77}},
    {KEY_SEND, {0, 79}},     {KEY_SF, {0, 80}},        {KEY_SNEXT, {0, 81}},  {KEY_SIC, {0, 82}},
    {KEY_SDC, {0, 83}},      {KEY_F(1), {0, 59}},      {KEY_F(2), {0, 60}},   {KEY_F(3), {0, 61}},
    {KEY_F(4), {0, 62}},     {KEY_F(5), {0, 63}},      {KEY_F(6), {0, 64}},   {KEY_F(7), {0, 65}},
    {KEY_F(8), {0, 66}},     {KEY_F(9), {0, 67}},      {KEY_F(10), {0, 68}},  {KEY_F(11), {0, 133}},
    {KEY_F(12), {0, 134}},   {KEY_BACKSPACE, {8, 14}}, {KEY_ENTER, {13, 28}}, {KEY_BTAB, {0, 15}},
    {KEY_SUSPEND, {26, 44}},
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

// Standard terminfo key capabilities and the ncurses codes they are bound to; the PC key of
// each is then the one kCursesKeys gives that code.
struct CapabilityCode {
  const char* name;
  int code;
};
constexpr CapabilityCode kCapabilityCodes[] = {
    {"khome", KEY_HOME},   {"kcuu1", KEY_UP},       {"kpp", KEY_PPAGE},  {"kcub1", KEY_LEFT},
    {"kb2", KEY_B2},       {"kcuf1", KEY_RIGHT},    {"kend", KEY_END},   {"kcud1", KEY_DOWN},
    {"knp", KEY_NPAGE},    {"kich1", KEY_IC},       {"kdch1", KEY_DC},   {"ka1", KEY_A1},
    {"ka3", KEY_A3},       {"kc1", KEY_C1},         {"kc3", KEY_C3},     {"kHOM", KEY_SHOME},
    {"kri", KEY_SR},       {"kPRV", KEY_SPREVIOUS}, {"kLFT", KEY_SLEFT}, {"kRIT", KEY_SRIGHT},
    {"kEND", KEY_SEND},    {"kind", KEY_SF},        {"kNXT", KEY_SNEXT}, {"kIC", KEY_SIC},
    {"kDC", KEY_SDC},      {"kf1", KEY_F(1)},       {"kf2", KEY_F(2)},   {"kf3", KEY_F(3)},
    {"kf4", KEY_F(4)},     {"kf5", KEY_F(5)},       {"kf6", KEY_F(6)},   {"kf7", KEY_F(7)},
    {"kf8", KEY_F(8)},     {"kf9", KEY_F(9)},       {"kf10", KEY_F(10)}, {"kf11", KEY_F(11)},
    {"kf12", KEY_F(12)},   {"kbs", KEY_BACKSPACE},  {"kent", KEY_ENTER}, {"kcbt", KEY_BTAB},
    {"kspd", KEY_SUSPEND},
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

std::optional<Key> KeyDecoder::decode(bool key_code, uint32_t value) const {
  if (key_code) {
    for (const CursesKey& k : kCursesKeys) {
      if (static_cast<uint32_t>(k.code) == value) return k.key;
    }
    return std::nullopt;
  }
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

std::optional<Key> KeyOfCapability(std::string_view name) {
  for (const CapabilityCode& cap : kCapabilityCodes) {
    if (name == cap.name) return KeyDecoder().decode(true, static_cast<uint32_t>(cap.code));
  }
  for (const ExtendedCap& cap : kExtendedCaps) {
    if (name == cap.name) return cap.key;
  }
  return std::nullopt;
}

std::span<const FallbackKey> FallbackKeys() { return kFallbacks; }

}  // namespace aero::host
