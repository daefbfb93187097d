// The file pick list: a framed, scrolling list of the entries matching a pattern.
//
// Failure channel: none of its own. A search that finds nothing, or fails, lists nothing;
// the directory search's status never leaves the call. Like every key read, it lets the
// terminal's hang-up (HangUp) pass through, with the screen under the window not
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

// Which entries PickFile lists, and where and how. Left as they are, the fields give the
// memo list's search and place, untitled, in light grey on black with the bar black on light
// grey.
struct PickFileOptions {
  // The attribute mask of the directory search.
  int SearchAttr = 30;
  // The window's interior: rows TopRow..BottomRow, columns LeftCol..LeftCol + 13.
  int TopRow = 4;
  int LeftCol = 4;
  int BottomRow = 20;
  // The colour pair of the frame and the interior, as an attribute byte.
  uint8_t FrameAttr = 0x07;
  uint8_t NormalAttr = 0x07;
  uint8_t HighlightAttr = 0x70;
  // "" for none; the title's text is white on the frame's background.
  std::string_view Title = {};
  // When given, called once with the number of entries the list has no room for, after the
  // list is drawn and before the first key is read.
  std::function<void(int)> ShowLeftOut = {};
};

// Lists the entries that match Pattern (the search pattern with its directory) and the
// options' SearchAttr, and gives the name of the one chosen with ENTER, without trailing
// blanks (a directory with its "\" mark), or "" after ESC. The screen under the window is
// saved and restored. The list holds at most 2000 entries: when more match, it holds the 2000
// that come first in the order it shows.
std::string PickFile(Console& console, Keyboard& keyboard, Files& files, std::string_view Pattern,
                     const PickFileOptions& options = {});

}  // namespace aero
