#include "host/win/console_keys.h"

#include <windows.h>

#include <optional>
#include <string>

#include "host/input_decoder.h"
#include "host/key_decoder.h"
#include "host/win/win_text.h"

namespace aero::host {

namespace {

// A key of the cursor block or a function key, as xterm names it: "ESC [ final" or
// "ESC [ n ~".
struct XtermName {
  uint16_t virtual_key;
  char final;  // 0 for a "~" key
  int number;
};
constexpr XtermName kXtermNames[] = {
    {VK_UP, 'A', 0},   {VK_DOWN, 'B', 0}, {VK_RIGHT, 'C', 0}, {VK_LEFT, 'D', 0}, {VK_CLEAR, 'E', 0},
    {VK_HOME, 'H', 0}, {VK_END, 'F', 0},  {VK_F1, 'P', 0},    {VK_F2, 'Q', 0},   {VK_F3, 'R', 0},
    {VK_F4, 'S', 0},   {VK_INSERT, 0, 2}, {VK_DELETE, 0, 3},  {VK_PRIOR, 0, 5},  {VK_NEXT, 0, 6},
    {VK_F5, 0, 15},    {VK_F6, 0, 17},    {VK_F7, 0, 18},     {VK_F8, 0, 19},    {VK_F9, 0, 20},
    {VK_F10, 0, 21},   {VK_F11, 0, 23},   {VK_F12, 0, 24},
};

struct ControlKey {
  uint16_t virtual_key;
  char16_t character;
};
constexpr ControlKey kControlKeys[] = {
    {VK_ESCAPE, 27}, {VK_RETURN, u'\r'}, {VK_BACK, u'\b'}, {VK_TAB, u'\t'}};

constexpr uint32_t kAlt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr uint32_t kCtrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

std::optional<Key> KeyOf(const ConsoleKeyEvent& e) {
  const bool shift = (e.modifiers & SHIFT_PRESSED) != 0;
  const bool alt = (e.modifiers & kAlt) != 0;
  const bool ctrl = (e.modifiers & kCtrl) != 0;
  for (const XtermName& name : kXtermNames) {
    if (name.virtual_key != e.virtual_key) continue;
    const int modifier = 1 + (shift ? 1 : 0) + (alt ? 2 : 0) + (ctrl ? 4 : 0);
    std::string sequence = "\033[";
    if (name.final == 0) sequence += std::to_string(name.number);
    if (modifier > 1) sequence += (name.final == 0 ? ";" : "1;") + std::to_string(modifier);
    sequence += name.final == 0 ? '~' : name.final;
    return XtermKey(sequence);
  }
  // Alt with a letter or digit, but not AltGr (Ctrl and Alt at once), which types a
  // character of the layout.
  if (alt && !ctrl) {
    const uint16_t vk = e.virtual_key;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return AltKey(static_cast<char>(vk));
    return std::nullopt;
  }
  // The keys of a control character, also when a console gives no character with them.
  char16_t character = e.character;
  if (character == 0) {
    for (auto [vk, ch] : kControlKeys) {
      if (vk == e.virtual_key) character = ch;
    }
  }
  if (character == u'\t' && shift) return XtermKey("\033[Z");
  // Ctrl+2 (Ctrl+@) types the character 0.
  if (character == 0 && ctrl && e.virtual_key == '2') return KeyDecoder().decode(0);
  if (character == 0 || (character >= 0xD800 && character <= 0xDFFF)) return std::nullopt;
  return KeyDecoder().decode(character);
}

// A key event of pasted text: a character that came from no key.
bool IsPasted(const ConsoleKeyEvent& e) {
  return e.virtual_key == 0 && e.scan == 0 && e.character != 0;
}

}  // namespace

std::vector<Key> PcKeysOf(const ConsoleKeyEvent& event) {
  if (!event.down) return {};
  const std::optional<Key> key = KeyOf(event);
  if (!key) return {};
  return std::vector<Key>(event.repeat > 0 ? event.repeat : 1, *key);
}

std::vector<Input> InputsOf(std::span<const ConsoleKeyEvent> events) {
  std::vector<Input> inputs;
  for (size_t i = 0; i < events.size();) {
    std::wstring text;
    int presses = 0;
    size_t end = i;
    for (; end < events.size() && IsPasted(events[end]); ++end) {
      if (!events[end].down) continue;
      text.append(events[end].repeat > 1 ? events[end].repeat : 1,
                  static_cast<wchar_t>(events[end].character));
      ++presses;
    }
    if (presses >= 2) {
      std::vector<Key> keys = PasteKeys(Utf8Of(text));
      if (!keys.empty()) inputs.push_back(Input{Key{}, std::move(keys)});
      i = end;
      continue;
    }
    for (const Key& key : PcKeysOf(events[i])) inputs.push_back(Input{key, {}});
    ++i;
  }
  return inputs;
}

}  // namespace aero::host
