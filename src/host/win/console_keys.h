// Console key events to PC key pairs: the same pairs a terminal's keys give, through the
// same key table (key_decoder.h).
#pragma once

#include <cstdint>
#include <span>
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
  uint16_t scan = 0;         // wVirtualScanCode
};

// The PC keys of one event: nothing for a key release, a modifier key alone or a key the PC
// lacks; the key once for each repeat otherwise. A typed character is decoded as a
// terminal's would be (Ctrl+C is the key 3, Backspace (8, 14), Enter (13, 28)); Alt with a
// letter or digit is the PC's Alt pair; the cursor block and the function keys, with their
// Shift and Ctrl forms, are taken as the xterm sequence that names them, so their pairs are
// those of the one key table; Shift+Tab is (0, 15).
std::vector<Key> PcKeysOf(const ConsoleKeyEvent& event);

// The inputs of the key events read together. A console marks pasted text by giving each of
// its characters as a key press of no key (virtual key and scan code 0, with the character);
// a run of two or more such presses is one paste, read as a terminal's paste is (PasteKeys,
// input_decoder.h: a line end is ENTER, Tab is Tab, a character with no code page 437 byte
// is left out). Every other event gives the keys PcKeysOf gives; a single such press is
// the key of its character. wine's console sends no such run.
std::vector<Input> InputsOf(std::span<const ConsoleKeyEvent> events);

}  // namespace aero::host
