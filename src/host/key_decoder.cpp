#include "host/key_decoder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "pc/cp437.h"
#include "pc/pc_keys.h"

namespace aero::host {

using namespace pc;

namespace {

// A key typed as the main keys type it.
constexpr Key Typed(char ch) { return Key{static_cast<uint8_t>(ch), kScanOfAscii[ch]}; }

// The one table of the terminal's keys: each row a way a terminal sends a key, and its PC
// key. KeyOfCapability reads the capability rows, FallbackKeys the fallback rows and XtermKey
// the rows of xterm's forms.
enum class Form : uint8_t {
  kCapability,  // a terminfo key capability, by name
  kFallback,    // bytes of other terminals that are not of xterm's forms
  kFinal,       // xterm's "ESC [ final" or "ESC O final", by its final byte
  kTilde,       // xterm's "ESC [ n ~", by n
  kKeypad,      // the keypad's "ESC O final", by its final byte
};
struct KeyRow {
  Form form;
  const char* text;  // the capability's name or the fallback's bytes; nullptr for a form
  int code;          // the final byte or the number of a form; 0 otherwise
  Key key;
};
constexpr KeyRow Capability(const char* name, Key key) { return {Form::kCapability, name, 0, key}; }
constexpr KeyRow Fallback(const char* bytes, Key key) { return {Form::kFallback, bytes, 0, key}; }
constexpr KeyRow Final(int code, Key key) { return {Form::kFinal, nullptr, code, key}; }
constexpr KeyRow Tilde(int code, Key key) { return {Form::kTilde, nullptr, code, key}; }
constexpr KeyRow Keypad(int code, Key key) { return {Form::kKeypad, nullptr, code, key}; }

// clang-format off
constexpr KeyRow kKeys[] = {
    // Standard terminfo key capabilities. The keypad corners and the shifted cursor keys give
    // the plain keys, as the PC's BIOS gives them. The Linux console's entry names Ctrl+Z
    // the suspend key (kspd).
    Capability("khome", Extended(scan::kHome)),
    Capability("kcuu1", Extended(scan::kUp)),
    Capability("kpp", Extended(scan::kPgUp)),
    Capability("kcub1", Extended(scan::kLeft)),
    Capability("kb2", Extended(scan::kCenter)),
    Capability("kcuf1", Extended(scan::kRight)),
    Capability("kend", Extended(scan::kEnd)),
    Capability("kcud1", Extended(scan::kDown)),
    Capability("knp", Extended(scan::kPgDn)),
    Capability("kich1", Extended(scan::kIns)),
    Capability("kdch1", Extended(scan::kDel)),
    Capability("ka1", Extended(scan::kHome)),
    Capability("ka3", Extended(scan::kPgUp)),
    Capability("kc1", Extended(scan::kEnd)),
    Capability("kc3", Extended(scan::kPgDn)),
    Capability("ka2", Extended(scan::kUp)),
    Capability("kb1", Extended(scan::kLeft)),
    Capability("kb3", Extended(scan::kRight)),
    Capability("kc2", Extended(scan::kDown)),
    Capability("kpZRO", Extended(scan::kIns)),
    Capability("kpDOT", Extended(scan::kDel)),
    Capability("kpADD", Typed('+')),
    Capability("kpSUB", Typed('-')),
    Capability("kpMUL", Typed('*')),
    Capability("kpDIV", Typed('/')),
    Capability("kpCMA", Typed(',')),
    Capability("kHOM", Extended(scan::kHome)),
    Capability("kri", Extended(scan::kUp)),
    Capability("kPRV", Extended(scan::kPgUp)),
    Capability("kLFT", Extended(scan::kLeft)),
    Capability("kRIT", Extended(scan::kRight)),
    Capability("kEND", Extended(scan::kEnd)),
    Capability("kind", Extended(scan::kDown)),
    Capability("kNXT", Extended(scan::kPgDn)),
    Capability("kIC", Extended(scan::kIns)),
    Capability("kDC", Extended(scan::kDel)),
    Capability("kf1", Extended(scan::kF1)),
    Capability("kf2", Extended(scan::kF2)),
    Capability("kf3", Extended(scan::kF3)),
    Capability("kf4", Extended(scan::kF4)),
    Capability("kf5", Extended(scan::kF5)),
    Capability("kf6", Extended(scan::kF6)),
    Capability("kf7", Extended(scan::kF7)),
    Capability("kf8", Extended(scan::kF8)),
    Capability("kf9", Extended(scan::kF9)),
    Capability("kf10", Extended(scan::kF10)),
    Capability("kf11", Extended(scan::kF11)),
    Capability("kf12", Extended(scan::kF12)),
    Capability("kbs", kBackspaceKey),
    Capability("kent", kEnterKey),
    Capability("kcbt", Extended(scan::kTab)),
    Capability("kspd", kSuspendKey),
    // Extended terminfo capabilities for Ctrl+cursor keys, with the PC's Ctrl codes.
    Capability("kHOM5", Extended(scan::kCtrlHome)),
    Capability("kEND5", Extended(scan::kCtrlEnd)),
    Capability("kLFT5", Extended(scan::kCtrlLeft)),
    Capability("kRIT5", Extended(scan::kCtrlRight)),
    Capability("kPRV5", Extended(scan::kCtrlPgUp)),
    Capability("kNXT5", Extended(scan::kCtrlPgDn)),
    Capability("kUP5", Extended(scan::kCtrlUp)),
    Capability("kDN5", Extended(scan::kCtrlDown)),
    Capability("kIC5", Extended(scan::kCtrlIns)),
    Capability("kDC5", Extended(scan::kCtrlDel)),
    // Sequences of other terminals that are not of xterm's forms: the Linux console's F1-F5,
    // and rxvt's Shift and Ctrl forms of the cursor block, which end in "$" (an intermediate
    // byte, so the shape of a control sequence alone would wait for one more byte) and "^".
    Fallback("\033[[A", Extended(scan::kF1)),
    Fallback("\033[[B", Extended(scan::kF2)),
    Fallback("\033[[C", Extended(scan::kF3)),
    Fallback("\033[[D", Extended(scan::kF4)),
    Fallback("\033[[E", Extended(scan::kF5)),
    Fallback("\033[2$", Extended(scan::kIns)),
    Fallback("\033[3$", Extended(scan::kDel)),
    Fallback("\033[5$", Extended(scan::kPgUp)),
    Fallback("\033[6$", Extended(scan::kPgDn)),
    Fallback("\033[7$", Extended(scan::kHome)),
    Fallback("\033[8$", Extended(scan::kEnd)),
    Fallback("\033[2^", Extended(scan::kCtrlIns)),
    Fallback("\033[3^", Extended(scan::kCtrlDel)),
    Fallback("\033[5^", Extended(scan::kCtrlPgUp)),
    Fallback("\033[6^", Extended(scan::kCtrlPgDn)),
    Fallback("\033[7^", Extended(scan::kCtrlHome)),
    Fallback("\033[8^", Extended(scan::kCtrlEnd)),
    Fallback("\033Oa", Extended(scan::kCtrlUp)),
    Fallback("\033Ob", Extended(scan::kCtrlDown)),
    Fallback("\033Oc", Extended(scan::kCtrlRight)),
    Fallback("\033Od", Extended(scan::kCtrlLeft)),
    // xterm's final bytes: the cursor block and F1-F4.
    Final('A', Extended(scan::kUp)),
    Final('B', Extended(scan::kDown)),
    Final('C', Extended(scan::kRight)),
    Final('D', Extended(scan::kLeft)),
    Final('E', Extended(scan::kCenter)),
    Final('H', Extended(scan::kHome)),
    Final('F', Extended(scan::kEnd)),
    Final('P', Extended(scan::kF1)),
    Final('Q', Extended(scan::kF2)),
    Final('R', Extended(scan::kF3)),
    Final('S', Extended(scan::kF4)),
    // xterm's "ESC [ n ~" numbers.
    Tilde(1, Extended(scan::kHome)),
    Tilde(2, Extended(scan::kIns)),
    Tilde(3, Extended(scan::kDel)),
    Tilde(4, Extended(scan::kEnd)),
    Tilde(5, Extended(scan::kPgUp)),
    Tilde(6, Extended(scan::kPgDn)),
    Tilde(7, Extended(scan::kHome)),
    Tilde(8, Extended(scan::kEnd)),
    Tilde(11, Extended(scan::kF1)),
    Tilde(12, Extended(scan::kF2)),
    Tilde(13, Extended(scan::kF3)),
    Tilde(14, Extended(scan::kF4)),
    Tilde(15, Extended(scan::kF5)),
    Tilde(17, Extended(scan::kF6)),
    Tilde(18, Extended(scan::kF7)),
    Tilde(19, Extended(scan::kF8)),
    Tilde(20, Extended(scan::kF9)),
    Tilde(21, Extended(scan::kF10)),
    Tilde(23, Extended(scan::kF11)),
    Tilde(24, Extended(scan::kF12)),
    // The keypad in application mode (which smkx switches on; a terminal sends these only
    // while Num Lock is off, so the digits are the PC's cursor keys).
    Keypad('M', Typed('\r')),
    Keypad('j', Typed('*')),
    Keypad('k', Typed('+')),
    Keypad('l', Typed(',')),
    Keypad('m', Typed('-')),
    Keypad('o', Typed('/')),
    Keypad('X', Typed('=')),
    Keypad('n', Extended(scan::kDel)),
    Keypad('p', Extended(scan::kIns)),
    Keypad('q', Extended(scan::kEnd)),
    Keypad('r', Extended(scan::kDown)),
    Keypad('s', Extended(scan::kPgDn)),
    Keypad('t', Extended(scan::kLeft)),
    Keypad('u', Extended(scan::kCenter)),
    Keypad('v', Extended(scan::kRight)),
    Keypad('w', Extended(scan::kHome)),
    Keypad('x', Extended(scan::kUp)),
    Keypad('y', Extended(scan::kPgUp)),
};
// clang-format on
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

std::optional<Key> Find(Form form, int code) {
  for (const KeyRow& row : kKeys) {
    if (row.form == form && row.code == code) return row.key;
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
  if (auto byte = pc::Cp437FromUnicode(static_cast<char32_t>(value))) return Key{*byte, 0};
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
  for (const KeyRow& row : kKeys) {
    if (row.form == Form::kCapability && name == row.text) return row.key;
  }
  return std::nullopt;
}

std::span<const FallbackKey> FallbackKeys() {
  static const std::vector<FallbackKey> fallbacks = [] {
    std::vector<FallbackKey> out;
    for (const KeyRow& row : kKeys) {
      if (row.form == Form::kFallback) out.push_back({row.text, row.key});
    }
    return out;
  }();
  return fallbacks;
}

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
    key = Find(Form::kTilde, key_number);
  } else if (key_number == 1) {
    key = Find(Form::kFinal, final);
    if (!key && ss3) key = Find(Form::kKeypad, final);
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
