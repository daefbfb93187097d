/*
 * Draws framed windows by writing rows of characters to the console. DrawDialog fills in the
 * options and calls DrawWindow, which draws one frame, or one for each rectangle ExplodeSteps
 * gives. Rectangles name the interior, so the frame and shadow fall outside it. The recolour flag
 * belongs to the whole DrawWindow call, because the frames of an explode share it.
 */
#include "widgets/bwindow.h"

#include <algorithm>
#include <string>

namespace aero {

namespace {

struct FrameChars {
  uint8_t top_left, top_fill, top_right;
  uint8_t side_left, side_right;
  uint8_t bottom_left, bottom_fill, bottom_right;
};

// Styles 1-5, code page 437.
constexpr FrameChars kFrames[] = {
    {218, 196, 191, 179, 179, 192, 196, 217},  // 1 single line
    {201, 205, 187, 186, 186, 200, 205, 188},  // 2 double line
    {214, 196, 183, 186, 186, 211, 196, 189},  // 3 double sides
    {213, 205, 184, 179, 179, 212, 205, 190},  // 4 double top and bottom
    {32, 32, 32, 32, 32, 32, 32, 32},          // 5 no visible frame
};

constexpr char kShadowChar = static_cast<char>(176);

// Gives w + 2 characters: the two ends and w of the fill between them.
std::string Line(uint8_t left, uint8_t fill, uint8_t right, int w) {
  std::string s(1, static_cast<char>(left));
  s.append(w, static_cast<char>(fill));
  s.push_back(static_cast<char>(right));
  return s;
}

// Draws one frame of the window for the current rectangle.
void DrawFrame(Console& console, const WindowRect& r, const WindowOptions& o, bool& recolour) {
  const uint8_t attr = ColorAttribute(o.Fore, o.Back);
  // Keeps the table index in range: a style of 0 or 9 becomes 5, the blank box at index 4.
  const int style = o.FrameStyle >= 1 && o.FrameStyle <= 5 ? o.FrameStyle : 5;
  const FrameChars& f = kFrames[style - 1];
  const int w = r.right - r.left + 1;
  std::string top = Line(f.top_left, f.top_fill, f.top_right, w);
  const std::string_view title = o.Title;
  // The brackets, both corners and at least one fill character must fit beside the title: an
  // interior 20 wide has a top line of 22, which takes titles of up to 17 characters.
  if (!title.empty() && static_cast<int>(title.size()) <= static_cast<int>(top.size()) - 5) {
    // As many characters go in as come out, so the line keeps its width. The "[" lands in column
    // r.left, which is why the recoloured title starts at r.left + 1.
    top.replace(1, title.size() + 2, "[" + std::string(title) + "]");
    if (o.TitleFore != kTitleInFrameColours) recolour = true;
  }
  console.WriteText(top, r.top - 1, r.left - 1, attr);
  // Once set in an explode step the flag stays set: later frames are only wider.
  if (recolour)
    console.WriteText(title, r.top - 1, r.left + 1, ColorAttribute(o.TitleFore, o.Back));
  const std::string interior = Line(f.side_left, ' ', f.side_right, w);
  for (int row = r.top; row <= r.bottom; ++row) console.WriteText(interior, row, r.left - 1, attr);
  console.WriteText(Line(f.bottom_left, f.bottom_fill, f.bottom_right, w), r.bottom + 1, r.left - 1,
                    attr);
  // The shadow falls to the left and below: two columns beside the frame from one row under its
  // top, and a last row that ends two cells short of the frame's right edge.
  if (o.Shadow != 0) {
    // 0 already means no shadow, so attribute 0 has to be asked for by a value of its own.
    const uint8_t shadow_attr = o.Shadow == kShadowBlack ? 0 : static_cast<uint8_t>(o.Shadow);
    for (int row = r.top; row <= r.bottom + 1; ++row)
      console.WriteText(std::string(2, kShadowChar), row, r.left - 3, shadow_attr);
    console.WriteText(std::string(w + 2, kShadowChar), r.bottom + 2, r.left - 3, shadow_attr);
  }
}

}  // namespace

std::vector<WindowRect> ExplodeSteps(int TopRow, int LeftCol, int BottomRow, int RightCol) {
  // Rows 5 to 9 and columns 10 to 19 start at row 7 with left 15 and right 14. The first step
  // gives rows 6 to 8, columns 12 to 17; the second is the full interior.
  const int w = RightCol - LeftCol + 1, h = BottomRow - TopRow + 1;
  // For an even extent the start is inverted by one cell; it is never drawn.
  WindowRect r{TopRow + h / 2, LeftCol + w / 2, BottomRow - h / 2, RightCol - w / 2};
  std::vector<WindowRect> steps;
  for (;;) {
    if (r.left > LeftCol) r.left = std::max(r.left - 3, LeftCol);
    if (r.right < RightCol) r.right = std::min(r.right + 3, RightCol);
    if (r.top > TopRow) --r.top;
    if (r.bottom < BottomRow) ++r.bottom;
    // Stored before the test for the end, so even a window of one cell gets one step.
    steps.push_back(r);
    if (r.left == LeftCol && r.right == RightCol && r.top == TopRow && r.bottom == BottomRow)
      return steps;
  }
}

void DrawWindow(Console& console, const WindowRect& interior, const WindowOptions& options) {
  bool recolour = false;
  console.ShowCursor(false);
  if (options.Explode) {
    for (const WindowRect& r :
         ExplodeSteps(interior.top, interior.left, interior.bottom, interior.right))
      DrawFrame(console, r, options, recolour);
  } else {
    DrawFrame(console, interior, options, recolour);
  }
}

// With TitleFore equal to Fore the title is written a second time in the same colours, which
// changes nothing on the screen.
void DrawDialog(Console& console, const WindowRect& interior, const DialogOptions& options) {
  DrawWindow(console, interior,
             {.FrameStyle = kDoubleFrame,
              .Fore = options.Fore,
              .Back = options.Back,
              .Explode = options.Explode,
              .Shadow = kShadowBlack,
              .TitleFore = options.Fore,
              .Title = options.Title});
}

}  // namespace aero
