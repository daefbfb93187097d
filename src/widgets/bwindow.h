// The framed window: a blank rectangle in one colour pair, a frame in one of five
// styles, an optional title in the top frame line, an optional shadow, and an optional
// explode (the window grows open from its centre).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/console.h"

namespace aero {

// TopRow..BottomRow, LeftCol..RightCol are the interior; the frame lies one cell outside.
// FrameStyle 1 single, 2 double, 3 double sides, 4 double top and bottom, 5 blank box;
// 0 is replaced by 5 (written back). Explode -1 grows the window open. Shadow 0 none,
// -1 attribute 0, else that attribute byte. TitleFore -1 keeps the title in the frame
// colours. Title, Explode and Shadow are reset to "", 0, 0 on return. The cursor is hidden.
// An interior rectangle: rows top..bottom, columns left..right.
struct WindowRect {
  int top, left, bottom, right;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// The interiors an exploding window is drawn with, in order: from one step larger than the
// centre, growing 3 columns and 1 row per side per step with each side stopping at its
// target, to the full interior as the last.
std::vector<WindowRect> ExplodeSteps(int TopRow, int LeftCol, int BottomRow, int RightCol);

void DrawWindow(Console& console, int TopRow, int LeftCol, int BottomRow, int RightCol,
                int16_t& FrameStyle, int Fore, int Back, int16_t& Explode, int16_t& Shadow,
                int TitleFore, std::string& Title, int Page = 0, int DirectWrite = 0);

// The frame style, explode and shadow values DrawWindow takes.
inline constexpr int16_t kDoubleFrame = 2;
inline constexpr int16_t kExplodeOpen = -1;
inline constexpr int16_t kShadowBlack = -1;  // the shadow in attribute 0

// How a dialog window appears: at once, or growing open from its centre.
enum class Opening { kAtOnce, kExplode };

// The dialog window of every screen: interior top..bottom, left..right, in Fore on Back with
// the double frame, the title in Fore and the black shadow. Title is cleared on return, as
// DrawWindow clears it.
void DrawDialog(Console& console, int top, int left, int bottom, int right, int Fore, int Back,
                std::string& Title, Opening opening = Opening::kAtOnce);

}  // namespace aero
