#include "host/key_decoder.h"

#include <algorithm>
#include <array>

#include "pc/cp437.h"
#include "pc/pc_keys.h"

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

// Sequences of other terminals that are not of xterm's forms: the Linux console's F1-F5,
// and rxvt's Shift and Ctrl forms of the cursor block, which end in "$" (an intermediate
// byte, so the shape of a control sequence alone would wait for one more byte) and "^".
// clang-format off
constexpr FallbackKey kFallbacks[] = {
    {"\033[[A", Extended(scan::kF1)},  {"\033[[B", Extended(scan::kF2)},
    {"\033[[C", Extended(scan::kF3)},  {"\033[[D", Extended(scan::kF4)},
    {"\033[[E", Extended(scan::kF5)},
    {"\033[2$", Extended(scan::kIns)}, {"\033[3$", Extended(scan::kDel)},
    {"\033[5$", Extended(scan::kPgUp)}, {"\033[6$", Extended(scan::kPgDn)},
    {"\033[7$", Extended(scan::kHome)}, {"\033[8$", Extended(scan::kEnd)},
    {"\033[2^", Extended(scan::kCtrlIns)}, {"\033[3^", Extended(scan::kCtrlDel)},
    {"\033[5^", Extended(scan::kCtrlPgUp)}, {"\033[6^", Extended(scan::kCtrlPgDn)},
    {"\033[7^", Extended(scan::kCtrlHome)}, {"\033[8^", Extended(scan::kCtrlEnd)},
    {"\033Oa", Extended(scan::kCtrlUp)},  {"\033Ob", Extended(scan::kCtrlDown)},
    {"\033Oc", Extended(scan::kCtrlRight)}, {"\033Od", Extended(scan::kCtrlLeft)},
};
// clang-format on

// The keys of xterm's final bytes (the cursor block, F1-F4) and of its "ESC [ n ~" numbers.
struct FormKey {
  int code;  // the final byte, or the number before "~"
  Key key;
};
constexpr FormKey kFinals[] = {
    {'A', Extended(scan::kUp)},   {'B', Extended(scan::kDown)},   {'C', Extended(scan::kRight)},
    {'D', Extended(scan::kLeft)}, {'E', Extended(scan::kCenter)}, {'H', Extended(scan::kHome)},
    {'F', Extended(scan::kEnd)},  {'P', Extended(scan::kF1)},     {'Q', Extended(scan::kF2)},
    {'R', Extended(scan::kF3)},   {'S', Extended(scan::kF4)},
};
constexpr FormKey kTildes[] = {
    {1, Extended(scan::kHome)}, {2, Extended(scan::kIns)},  {3, Extended(scan::kDel)},
    {4, Extended(scan::kEnd)},  {5, Extended(scan::kPgUp)}, {6, Extended(scan::kPgDn)},
    {7, Extended(scan::kHome)}, {8, Extended(scan::kEnd)},  {11, Extended(scan::kF1)},
    {12, Extended(scan::kF2)},  {13, Extended(scan::kF3)},  {14, Extended(scan::kF4)},
    {15, Extended(scan::kF5)},  {17, Extended(scan::kF6)},  {18, Extended(scan::kF7)},
    {19, Extended(scan::kF8)},  {20, Extended(scan::kF9)},  {21, Extended(scan::kF10)},
    {23, Extended(scan::kF11)}, {24, Extended(scan::kF12)},
};
// The keypad in application mode (which smkx switches on; a terminal sends these only while
// Num Lock is off, so the digits are the PC's cursor keys).
constexpr FormKey kKeypad[] = {
    {'M', Typed('\r')},
    {'j', Typed('*')},
    {'k', Typed('+')},
    {'l', Typed(',')},
    {'m', Typed('-')},
    {'o', Typed('/')},
    {'X', Typed('=')},
    {'n', Extended(scan::kDel)},
    {'p', Extended(scan::kIns)},
    {'q', Extended(scan::kEnd)},
    {'r', Extended(scan::kDown)},
    {'s', Extended(scan::kPgDn)},
    {'t', Extended(scan::kLeft)},
    {'u', Extended(scan::kCenter)},
    {'v', Extended(scan::kRight)},
    {'w', Extended(scan::kHome)},
    {'x', Extended(scan::kUp)},
    {'y', Extended(scan::kPgUp)},
};
// The PC's Ctrl form of a cursor-block key.
struct CtrlForm {
  uint8_t plain;
  uint8_t ctrl;
};
constexpr CtrlForm kCtrlForms[] = {
    {scan::kHome, scan::kCtrlHome}, {scan::kEnd, scan::kCtrlEnd},
    {scan::kLeft, scan::kCtrlLeft}, {scan::kRight, scan::kCtrlRight},
    {scan::kPgUp, scan::kCtrlPgUp}, {scan::kPgDn, scan::kCtrlPgDn},
    {scan::kUp, scan::kCtrlUp},     {scan::kDown, scan::kCtrlDown},
    {scan::kIns, scan::kCtrlIns},   {scan::kDel, scan::kCtrlDel},
};

std::optional<Key> Find(std::span<const FormKey> forms, int code) {
  for (const FormKey& form : forms) {
    if (form.code == code) return form.key;
  }
  return std::nullopt;
}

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

std::optional<Key> XtermKey(std::string_view sequence) {
  if (sequence.size() < 3 || sequence[0] != '\033') return std::nullopt;
  const bool ss3 = sequence[1] == 'O';
  if (!ss3 && sequence[1] != '[') return std::nullopt;
  const char final = sequence.back();
  // Up to two numbers: the key's number and xterm's modifier (1 + Shift 1, Alt 2, Ctrl 4,
  // Meta 8). An SS3 form's one number is the modifier, as older xterms send it.
  int numbers[2] = {0, 0};
  int count = 0;
  for (const char c : sequence.substr(2, sequence.size() - 3)) {
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      numbers[count - 1] = std::min(numbers[count - 1] * 10 + (c - '0'), 1000);
    } else if (c == ';' && count < 2) {
      count = 2;
    } else {
      // Other parameter bytes ("<", "?", ...) and intermediates: reports, not keys.
      return std::nullopt;
    }
  }
  // An empty number counts as 1.
  int modifier = count == 2 ? numbers[1] : (ss3 && count == 1 ? numbers[0] : 1);
  if (modifier == 0) modifier = 1;
  const int key_number = ss3 || numbers[0] == 0 ? 1 : numbers[0];
  const int mods = modifier - 1;
  if (mods < 0 || mods > 15 || (mods & ~(1 | 4)) != 0) return std::nullopt;  // Alt, Meta
  const bool ctrl = (mods & 4) != 0;

  std::optional<Key> key;
  if (final == '~' && !ss3) {
    key = Find(kTildes, key_number);
  } else if (key_number == 1) {
    key = Find(kFinals, final);
    if (!key && ss3) key = Find(kKeypad, final);
    if (!key && final == 'Z' && !ss3 && mods == 0) key = Extended(scan::kTab);
  }
  if (!key || mods == 0) return key;
  // With Shift or Ctrl: the cursor block gives its plain or its Ctrl key; a function key or
  // a keypad character with a modifier is no PC key.
  for (const CtrlForm& form : kCtrlForms) {
    if (key->ch == 0 && key->scan == form.plain) return ctrl ? Extended(form.ctrl) : *key;
  }
  return std::nullopt;
}

}  // namespace aero::host
