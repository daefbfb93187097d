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

// Items[1..n] are the item texts (Items[0] is not used), PerRow of them on each row from
// Row on. Prompt, when given, stands in PromptAttr just before the first item, which starts
// at Column + its length (a Column of 1 counts as 2). Returns 0 for ESC or the number of the
// chosen item. The help line goes on row 24 in the current console colours.
int MenuBar(Console& console, Keyboard& keyboard, const std::vector<std::string>& Items,
            const std::string& Prompt, int Row, int Column, int PerRow, uint8_t NormalAttr,
            uint8_t HighlightAttr, uint8_t PromptAttr, int Page = 0, int DirectWrite = 0);

// The menu bar of the main screens: Items[1..n] all on one row from Row, Column, in Fore on
// Back with the bar black on light grey. Returns 0 for ESC or the number of the chosen item.
int ChooseFromMenuBar(Console& console, Keyboard& keyboard, const std::vector<std::string>& Items,
                      int Row, int Column, int Fore, int Back);

}  // namespace aero
