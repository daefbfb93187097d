#include "widgets/input_field.h"

#include "pc/pc_keys.h"

namespace aero {

namespace {

// Blanks the last echoed character and puts the cursor on its cell.
void EraseLast(Console& console) {
  auto [row, col] = console.EraseBack();
  console.Locate(row, col);
}

}  // namespace

std::string InputField(Console& console, Keyboard& keyboard, const InputFieldOptions& options) {
  const int max_len = options.MaxLen;
  std::string text;
  // A character typed at the end, echoed; the field sounds when it is full.
  auto type = [&](uint8_t ch) {
    if (static_cast<int>(text.size()) >= max_len) return;
    text.push_back(static_cast<char>(ch));
    console.PrintText(std::string_view(&text.back(), 1));
    if (static_cast<int>(text.size()) == max_len) console.Beep();
  };
  for (;;) {
    console.ShowCursor(true);
    const Input input = keyboard.WaitInput();
    if (input.is_paste()) {
      // A paste types its characters; its line ends and tabs do nothing: ENTER comes from
      // the user.
      for (const Key& pasted : input.paste) {
        if (pasted.ch >= pc::kSpace) type(pasted.ch);
      }
      continue;
    }
    const Key key = input.key;
    if (key.ch == pc::kEnter) {
      console.PrintLine("");
      break;
    }
    const bool backspace = key.ch == pc::kBackspace || key.scan == pc::scan::kLeft ||
                           key.scan == pc::scan::kDel || key.ch == pc::Ctrl('S');
    if (!backspace && key.ch == 0 && key.scan != 0) break;
    if (backspace) {
      if (text.empty()) continue;
      EraseLast(console);
      text.pop_back();
    } else if (key.ch == pc::kEsc) {
      break;
    } else if (key.ch == pc::Ctrl('X')) {
      for (size_t i = 0; i < text.size(); ++i) EraseLast(console);
      text.clear();
    } else if (key.ch < pc::kSpace) {
      // TAB and the other control keys change nothing: the text and its echo stay.
      continue;
    } else {
      type(key.ch);
    }
  }
  return text;
}

}  // namespace aero
