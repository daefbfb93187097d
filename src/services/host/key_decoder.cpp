#include "services/host/key_decoder.h"

#include <array>

#include "services/host/cp437.h"
#include "services/host/pc_keys.h"

namespace aero::host {

using namespace pc;

namespace {

// A key typed as the main keys type it.
constexpr Key Typed(char ch) { return Key{static_cast<uint8_t>(ch), kScanOfAscii[ch]}; }

// Extended terminfo capabilities for Ctrl+cursor keys, with the PC's Ctrl codes.
struct ExtendedCap {
  const char* name;
  Key key;
};
constexpr ExtendedCap kExtendedCaps[] = {
    {"kHOM5", Extended(scan::kCtrlHome)}, {"kEND5", Extended(scan::kCtrlEnd)},
    {"kLFT5", Extended(scan::kCtrlLeft)}, {"kRIT5", Extended(scan::kCtrlRight)},
    {"kPRV5", Extended(scan::kCtrlPgUp)}, {"kNXT5", Extended(scan::kCtrlPgDn)},
    {"kUP5", Extended(scan::kCtrlUp)},    {"kDN5", Extended(scan::kCtrlDown)},
    {"kIC5", Extended(scan::kCtrlIns)},   {"kDC5", Extended(scan::kCtrlDel)},
};

// Standard terminfo key capabilities and their PC keys. The keypad corners and the shifted
// cursor keys give the plain keys, as the PC's BIOS gives them. The Linux console's entry
// names Ctrl+Z the suspend key (kspd).
struct CapabilityKey {
  const char* name;
  Key key;
};
constexpr CapabilityKey kCapabilityKeys[] = {
    {"khome", Extended(scan::kHome)},
    {"kcuu1", Extended(scan::kUp)},
    {"kpp", Extended(scan::kPgUp)},
    {"kcub1", Extended(scan::kLeft)},
    {"kb2", Extended(scan::kCenter)},
    {"kcuf1", Extended(scan::kRight)},
    {"kend", Extended(scan::kEnd)},
    {"kcud1", Extended(scan::kDown)},
    {"knp", Extended(scan::kPgDn)},
    {"kich1", Extended(scan::kIns)},
    {"kdch1", Extended(scan::kDel)},
    {"ka1", Extended(scan::kHome)},
    {"ka3", Extended(scan::kPgUp)},
    {"kc1", Extended(scan::kEnd)},
    {"kc3", Extended(scan::kPgDn)},
    {"ka2", Extended(scan::kUp)},
    {"kb1", Extended(scan::kLeft)},
    {"kb3", Extended(scan::kRight)},
    {"kc2", Extended(scan::kDown)},
    {"kpZRO", Extended(scan::kIns)},
    {"kpDOT", Extended(scan::kDel)},
    {"kpADD", Typed('+')},
    {"kpSUB", Typed('-')},
    {"kpMUL", Typed('*')},
    {"kpDIV", Typed('/')},
    {"kpCMA", Typed(',')},
    {"kHOM", Extended(scan::kHome)},
    {"kri", Extended(scan::kUp)},
    {"kPRV", Extended(scan::kPgUp)},
    {"kLFT", Extended(scan::kLeft)},
    {"kRIT", Extended(scan::kRight)},
    {"kEND", Extended(scan::kEnd)},
    {"kind", Extended(scan::kDown)},
    {"kNXT", Extended(scan::kPgDn)},
    {"kIC", Extended(scan::kIns)},
    {"kDC", Extended(scan::kDel)},
    {"kf1", Extended(scan::kF1)},
    {"kf2", Extended(scan::kF2)},
    {"kf3", Extended(scan::kF3)},
    {"kf4", Extended(scan::kF4)},
    {"kf5", Extended(scan::kF5)},
    {"kf6", Extended(scan::kF6)},
    {"kf7", Extended(scan::kF7)},
    {"kf8", Extended(scan::kF8)},
    {"kf9", Extended(scan::kF9)},
    {"kf10", Extended(scan::kF10)},
    {"kf11", Extended(scan::kF11)},
    {"kf12", Extended(scan::kF12)},
    {"kbs", kBackspaceKey},
    {"kent", kEnterKey},
    {"kcbt", Extended(scan::kTab)},
    {"kspd", kSuspendKey},
};

// Sequences that terminals send while TERM names another one: xterm's Ctrl+Home and
// Ctrl+End (screen-256color lacks them), the normal-mode cursor keys, Home and End as
// tmux, the Linux console and rxvt send them, and the keypad in application mode (which
// smkx switches on; the screen and tmux entries name none of its keys; a terminal sends
// these only while Num Lock is off, so the digits are the PC's cursor keys).
// clang-format off
constexpr FallbackKey kFallbacks[] = {
    {"\033[1;5H", Extended(scan::kCtrlHome)}, {"\033[1;5F", Extended(scan::kCtrlEnd)},
    {"\033[H", Extended(scan::kHome)},        {"\033[F", Extended(scan::kEnd)},
    {"\033[1~", Extended(scan::kHome)},       {"\033[4~", Extended(scan::kEnd)},
    {"\033OH", Extended(scan::kHome)},        {"\033OF", Extended(scan::kEnd)},
    {"\033[7~", Extended(scan::kHome)},       {"\033[8~", Extended(scan::kEnd)},
    {"\033[A", Extended(scan::kUp)},          {"\033[B", Extended(scan::kDown)},
    {"\033[C", Extended(scan::kRight)},       {"\033[D", Extended(scan::kLeft)},
    {"\033OA", Extended(scan::kUp)},          {"\033OB", Extended(scan::kDown)},
    {"\033OC", Extended(scan::kRight)},       {"\033OD", Extended(scan::kLeft)},
    {"\033OM", Typed('\r')},                  {"\033Oj", Typed('*')},
    {"\033Ok", Typed('+')},                   {"\033Ol", Typed(',')},
    {"\033Om", Typed('-')},                   {"\033Oo", Typed('/')},
    {"\033On", Extended(scan::kDel)},         {"\033Op", Extended(scan::kIns)},
    {"\033Oq", Extended(scan::kEnd)},         {"\033Or", Extended(scan::kDown)},
    {"\033Os", Extended(scan::kPgDn)},        {"\033Ot", Extended(scan::kLeft)},
    {"\033Ou", Extended(scan::kCenter)},      {"\033OE", Extended(scan::kCenter)},
    {"\033Ov", Extended(scan::kRight)},       {"\033Ow", Extended(scan::kHome)},
    {"\033Ox", Extended(scan::kUp)},          {"\033Oy", Extended(scan::kPgUp)},
};
// clang-format on

}  // namespace

std::optional<Key> KeyDecoder::decode(uint32_t value) const {
  if (value < 128) {
    uint8_t ch = static_cast<uint8_t>(value);
    // Terminals send 10 or 13 for Enter and 8 or 127 for Backspace; the PC has one of each.
    if (ch == kLineFeed) ch = kEnter;
    if (ch == kRubout) ch = kBackspace;
    return Key{ch, kScanOfAscii[value]};
  }
  if (auto byte = Cp437FromUnicode(static_cast<char32_t>(value))) return Key{*byte, 0};
  return std::nullopt;
}

std::optional<Key> AltKey(char ch) {
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  if (ch >= 'a' && ch <= 'z') return Extended(kScanOfAscii[static_cast<uint8_t>(ch)]);
  if (ch >= '1' && ch <= '9') return Extended(static_cast<uint8_t>(scan::kAlt1 + (ch - '1')));
  if (ch == '0') return Extended(scan::kAlt0);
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
