// The line input field: one line typed at the cursor, echoed, at most MaxLen characters.
//
// Failure channel: none of its own. The terminal's hang-up (HangUp) passes through its
// key reads.
#pragma once

#include <string>

#include "services/console.h"
#include "services/keyboard.h"

namespace aero {

// How long a line InputField takes; the memo name dialog's 8 unless given.
struct InputFieldOptions {
  int MaxLen = 8;
};

// Gives the text exactly as typed when ENTER, ESC or a key without a character ends the
// input. The cursor is shown while the field waits.
std::string InputField(Console& console, Keyboard& keyboard, const InputFieldOptions& options = {});

}  // namespace aero
