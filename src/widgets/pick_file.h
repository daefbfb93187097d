// The file pick list: a framed, scrolling list of the entries matching a pattern.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "services/console.h"
#include "services/files.h"
#include "services/keyboard.h"

namespace aero {

// Pattern in: the search pattern with its directory; out: the chosen entry's name without
// trailing blanks, or "" after ESC. The window's interior is rows TopRow..BottomRow,
// columns LeftCol..LeftCol + 13; the screen under it is saved and restored. Title is
// handed to DrawWindow, which clears it. The list holds at most 2000 entries: when more
// match, it holds the 2000 that come first in the order it shows, and ShowLeftOut, when
// given, is called once with the number left out, after the list is drawn and before the
// first key is read.
void PickFile(Console& console, Keyboard& keyboard, Files& files, std::string& Pattern,
              int SearchAttr, int TopRow, int LeftCol, int BottomRow, uint8_t FrameAttr,
              uint8_t NormalAttr, uint8_t HighlightAttr, std::string& Title, int Page = 0,
              int DirectWrite = 0, const std::function<void(int)>& ShowLeftOut = {});

}  // namespace aero
