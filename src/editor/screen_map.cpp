/*
 * Draws the text and cursor mark through the screen map; WriteCell and DrawAllText repaint cells
 * in TextAttr, erasing a mark there, so MarkCursor must follow them.
 */
#include "editor/screen_map.h"

#include <string>

namespace aero {

void EditorScreen::DrawAllText(const TextImage& image) const {
  for (int p = 1; p <= CellCount; ++p) WriteCell(image, p);
}

void EditorScreen::MarkCursor(int CursorPos) const {
  console_.PaintBox(CellRow(CursorPos), CellCol(CursorPos), CellRow(CursorPos), CellCol(CursorPos),
                    CursorAttr_);
  console_.SetFocus(CellRow(CursorPos), CellCol(CursorPos));
}

void EditorScreen::UnmarkCursor(int CursorPos) const {
  console_.PaintBox(CellRow(CursorPos), CellCol(CursorPos), CellRow(CursorPos), CellCol(CursorPos),
                    TextAttr_);
}

void EditorScreen::WriteCell(const TextImage& image, int p) const {
  // CellRow and CellCol index the map without a bounds test.
  if (!HasCell(p)) return;
  console_.WriteText(std::string(1, static_cast<char>(image.At(p))), CellRow(p), CellCol(p),
                     TextAttr_);
}

void EditorScreen::WriteLine(const TextImage& image, int n) const {
  if (n > LineCount) return;
  const int first = FirstOfLine(n);
  console_.WriteChars(image.Line(n), CellRow(first), CellCol(first));
}

}  // namespace aero
