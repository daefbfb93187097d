// The framed window: a blank rectangle in one colour pair, a frame in one of five
// styles, an optional title in the top frame line, an optional shadow, and an optional
// explode (the window grows open from its centre).
//
// Failure channel: none. These calls report nothing and return nothing; they only write
// cells (a caller keeps the window, its frame and its shadow on the screen). The terminal's
// hang-up cannot come out of them: they read no keys and do not wait.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "services/console.h"

namespace aero {

// An interior rectangle: rows top..bottom, columns left..right.
struct WindowRect {
  int top, left, bottom, right;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// The interiors an exploding window is drawn with, in order: from one step larger than the
// centre, growing 3 columns and 1 row per side per step with each side stopping at its
// target, to the full interior as the last.
std::vector<WindowRect> ExplodeSteps(int TopRow, int LeftCol, int BottomRow, int RightCol);

// Draws the window whose interior is TopRow..BottomRow, LeftCol..RightCol; the frame lies
// one cell outside it. FrameStyle 1 single, 2 double, 3 double sides, 4 double top and
// bottom, 5 (and 0) a blank box. Fore on Back colours the frame and the interior. Explode -1
// grows the window open, any other value draws it once. Shadow 0 none, -1 attribute 0, else
// that attribute byte. Title "" shows none, and a title too long for the frame is not shown;
// TitleFore -1 keeps it in the frame colours, else it is its text's foreground on Back.
// Page and DirectWrite go to every cell write unchanged. The window is complete when the
// call returns; the cursor is hidden. A caller that wants a title, a shadow or an explode
// for one window only passes it for that window only.
void DrawWindow(Console& console, int TopRow, int LeftCol, int BottomRow, int RightCol,
                int FrameStyle, int Fore, int Back, int Explode, int Shadow, int TitleFore,
                std::string_view Title, int Page = 0, int DirectWrite = 0);

// The frame style, explode and shadow values DrawWindow takes.
inline constexpr int16_t kDoubleFrame = 2;
inline constexpr int16_t kExplodeOpen = -1;
inline constexpr int16_t kShadowBlack = -1;  // the shadow in attribute 0

// How a dialog window appears: at once, or growing open from its centre.
enum class Opening { kAtOnce, kExplode };

// The dialog window of every screen: interior top..bottom, left..right, in Fore on Back with
// the double frame, the title in Fore and the black shadow.
void DrawDialog(Console& console, int top, int left, int bottom, int right, int Fore, int Back,
                std::string_view Title, Opening opening = Opening::kAtOnce);

}  // namespace aero
