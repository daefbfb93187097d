// Text placement through the console cursor and the current colours.
//
// Failure channel: the console's. A row outside the screen is a RaisedError (5), caught only
// by the error trap; nothing else fails, and nothing waits.
#pragma once

#include <string_view>

#include "services/console.h"

namespace aero {

// Writes Text centred on row TextRow, at column (80 - length) / 2. A text of 79 or 80
// characters starts at column 1, and a longer one is cut to the 80 columns. The cursor
// is left just after the text.
void PrintCentered(Console& console, int TextRow, std::string_view Text);

// A double-line box whose frame lies on the given rows and columns; the interior is not
// written. Dividers > 0 adds divider lines on rows TopRow + 3 and BottomRow - 2.
void DrawPanel(Console& console, int TopRow, int LeftCol, int BottomRow, int RightCol,
               int Dividers);

}  // namespace aero
