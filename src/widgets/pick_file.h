// The file pick list: a framed, scrolling list of the entries matching a pattern.
//
// Failure channel: none of its own. A search that finds nothing, or fails, lists nothing;
// the directory search's status never leaves the call. Like every key read, it lets the
// terminal's hang-up (host::HangUp) pass through, with the screen under the window not
// restored.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "services/console.h"
#include "services/files.h"
#include "services/keyboard.h"

namespace aero {

// Lists the entries that match Pattern (the search pattern with its directory) and
// SearchAttr, and gives the name of the one chosen with ENTER, without trailing blanks (a
// directory with its "\" mark), or "" after ESC. The window's interior is rows
// TopRow..BottomRow, columns LeftCol..LeftCol + 13, titled with Title ("" for none); the
// screen under it is saved and restored. The list holds at most 2000 entries: when more
// match, it holds the 2000 that come first in the order it shows, and ShowLeftOut, when
// given, is called once with the number left out, after the list is drawn and before the
// first key is read.
std::string PickFile(Console& console, Keyboard& keyboard, Files& files, std::string_view Pattern,
                     int SearchAttr, int TopRow, int LeftCol, int BottomRow, uint8_t FrameAttr,
                     uint8_t NormalAttr, uint8_t HighlightAttr, std::string_view Title,
                     int Page = 0, int DirectWrite = 0,
                     const std::function<void(int)>& ShowLeftOut = {});

}  // namespace aero
