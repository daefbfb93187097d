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

// The frame style, shadow and title colour values a window takes.
inline constexpr int16_t kDoubleFrame = 2;
inline constexpr int16_t kShadowBlack = -1;  // the shadow in attribute 0
inline constexpr int16_t kTitleInFrameColours = -1;

// How DrawWindow draws a window. Left as they are, the fields give the double frame in light
// grey on black, drawn at once, with no shadow and no title.
struct WindowOptions {
  // 1 single, 2 double, 3 double sides, 4 double top and bottom, 5 (and 0) a blank box.
  int FrameStyle = kDoubleFrame;
  // The colours of the frame, the interior and a title's brackets: Fore on Back.
  int Fore = 7;
  int Back = 0;
  // Grows the window open from its centre instead of drawing it once.
  bool Explode = false;
  // 0 none, kShadowBlack attribute 0, else that attribute byte.
  int Shadow = 0;
  // kTitleInFrameColours keeps the title in the frame colours, else it is its text's
  // foreground on Back.
  int TitleFore = kTitleInFrameColours;
  // "" shows none, and a title too long for the frame is not shown.
  std::string_view Title = {};
};

// Draws the window whose interior is the rectangle given; the frame lies one cell outside it.
// The window is complete when the call returns; the cursor is hidden. A call draws only what
// its own options say: a caller that wants a title, a shadow or an explode for one window
// passes it for that window only.
void DrawWindow(Console& console, const WindowRect& interior, const WindowOptions& options = {});

// How a dialog window appears: its colours, its title ("" for none), and whether it grows
// open from its centre.
struct DialogOptions {
  int Fore = 7;
  int Back = 0;
  std::string_view Title = {};
  bool Explode = false;
};

// The dialog window of every screen: the interior given, in Fore on Back with the double
// frame, the title in Fore and the black shadow.
void DrawDialog(Console& console, const WindowRect& interior, const DialogOptions& options);

}  // namespace aero
