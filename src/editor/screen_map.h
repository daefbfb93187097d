// Where each text position stands on the screen, and the drawing of the text and of the
// cursor cell. The cursor is not the console's cursor (which stays hidden) but one text
// cell painted in CursorAttr; every other text cell is in TextAttr.
#pragma once

#include <array>
#include <cstdint>

#include "editor/text_image.h"
#include "services/console.h"

namespace aero {

// The editor window: its frame's corners.
inline constexpr int EditTop = 5, EditLeft = 5, EditBottom = 22, EditRight = 75;

// Screen row and column of every text position 1-1260; entry 0 is unused. Line n takes
// row EditTop + n - 1 and column c takes column EditLeft + c, so column 5 of the window
// belongs to no position and stays blank.
struct ScreenMap {
  std::array<int16_t, CellCount + 1> CellRow{};
  std::array<int16_t, CellCount + 1> CellCol{};
};

constexpr ScreenMap BuildScreenMap() {
  ScreenMap map;
  int k = 0;
  for (int n = 1; n <= LineCount; ++n) {
    for (int x = EditLeft + 1; x <= EditRight; ++x) {
      ++k;
      map.CellRow[k] = static_cast<int16_t>(n + EditTop - 1);
      map.CellCol[k] = static_cast<int16_t>(x);
    }
  }
  return map;
}

inline constexpr ScreenMap kScreenMap = BuildScreenMap();

// Positions past 1260 (the overflow line) have no cell.
constexpr bool HasCell(int p) { return p >= 1 && p <= CellCount; }
constexpr int CellRow(int p) { return kScreenMap.CellRow[p]; }
constexpr int CellCol(int p) { return kScreenMap.CellCol[p]; }

// The editor's drawing through the screen map, page 0 and retrace-waiting writes.
class EditorScreen {
 public:
  EditorScreen(Console& console, uint8_t TextAttr, uint8_t CursorAttr)
      : console_(console), TextAttr_(TextAttr), CursorAttr_(CursorAttr) {}

  // Every position 1-1260 as stored, in TextAttr; a NUL shows as a blank.
  void DrawAllText(const TextImage& image) const;
  // Paints the attribute of the cell of CursorPos; its character stays.
  void MarkCursor(int CursorPos) const;
  void UnmarkCursor(int CursorPos) const;
  // Character and TextAttr of position p, as typing writes it; nothing for p past 1260.
  void WriteCell(const TextImage& image, int p) const;
  // The characters of line n, attributes kept, as the reflow writes it; nothing for line 19.
  void WriteLine(const TextImage& image, int n) const;

 private:
  Console& console_;
  uint8_t TextAttr_;
  uint8_t CursorAttr_;
};

}  // namespace aero
