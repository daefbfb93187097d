// The menu bar: a row of items with a highlight bar moved by TAB, SPACE, BACKSPACE and
// Delete, chosen with ENTER, "?" or a hot letter.
//
// Failure channel: none of its own. The terminal's hang-up (host::HangUp) passes through its
// key reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/console.h"
#include "services/keyboard.h"

namespace aero {

// Items[1..n] are the item texts (Items[0] is not used). On return Row holds 0 for ESC or
// the number of the chosen item; Column is written back (1 becomes 2; a prompt adds its
// length). The help line goes on row 24 in the current console colours.
void MenuBar(Console& console, Keyboard& keyboard, const std::vector<std::string>& Items,
             const std::string& Prompt, int16_t& Row, int16_t& Column, int PerRow,
             uint8_t NormalAttr, uint8_t HighlightAttr, uint8_t PromptAttr, int Page = 0,
             int DirectWrite = 0);

// The menu bar of the main screens: Items[1..n] all on one row from Row, Column, in Fore on
// Back with the bar black on light grey. Returns 0 for ESC or the number of the chosen item.
int ChooseFromMenuBar(Console& console, Keyboard& keyboard, const std::vector<std::string>& Items,
                      int Row, int Column, int Fore, int Back);

}  // namespace aero
