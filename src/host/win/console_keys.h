// Console key events to PC key pairs: the same pairs a terminal's keys give, through the
// same key table (key_decoder.h).
#pragma once

#include <cstdint>
#include <vector>

#include "pc/pc_types.h"

namespace aero::host {

// What the program uses of a console key event (KEY_EVENT_RECORD).
struct ConsoleKeyEvent {
  bool down = true;
  uint16_t repeat = 1;
  uint16_t virtual_key = 0;  // VK_*
  char16_t character = 0;    // the UTF-16 unit the key types, 0 for none
  uint32_t modifiers = 0;    // dwControlKeyState: the *_PRESSED bits
};

// The PC keys of one event: nothing for a key release, a modifier key alone or a key the PC
// lacks; the key once for each repeat otherwise. A typed character is decoded as a
// terminal's would be (Ctrl+C is the key 3, Backspace (8, 14), Enter (13, 28)); Alt with a
// letter or digit is the PC's Alt pair; the cursor block and the function keys, with their
// Shift and Ctrl forms, are taken as the xterm sequence that names them, so their pairs are
// those of the one key table; Shift+Tab is (0, 15).
std::vector<Key> PcKeysOf(const ConsoleKeyEvent& event);

}  // namespace aero::host
