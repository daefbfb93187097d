// Geometry of memo and help files: 18 lines of 70 bytes and 18 trailing bytes.
#pragma once

namespace aero {

inline constexpr int LineCount = 18, LineWidth = 70, CellCount = 1260, ImageSize = 1278;

}  // namespace aero
