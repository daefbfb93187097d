// The menu bar: a row of items with a highlight bar moved by TAB, SPACE, BACKSPACE and
// Delete, chosen with ENTER, "?" or a hot letter.
//
// Failure channel: none of its own. The terminal's hang-up (HangUp) passes through its
// key reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/console.h"
#include "services/keyboard.h"

namespace aero {

// Where and how MenuBar shows its items. Left as they are, the fields give a bar with no
// prompt, all of its items on one row, in light grey on black with the bar black on light
// grey.
struct MenuBarOptions {
  // Stands in PromptAttr just before the first item; "" for none.
  std::string_view Prompt = {};
  // The first item starts at Column + the prompt's length on Row (a Column of 1 counts as 2).
  int Row = 20;
  int Column = 2;
  // The number of items on Row; the others go on the row below. None: all of them.
  std::optional<int> PerRow = std::nullopt;
  uint8_t NormalAttr = 0x07;
  uint8_t HighlightAttr = 0x70;
  uint8_t PromptAttr = 0x07;
};

// Items[1..n] are the item texts (Items[0] is not used). Returns 0 for ESC or the number of
// the chosen item. The help line goes on row 24 in the current console colours.
int MenuBar(Console& console, Keyboard& keyboard, const std::vector<std::string>& Items,
            const MenuBarOptions& options = {});

}  // namespace aero
