// The notes editor: one call edits the file named by CurrentFile and writes it back.
#pragma once

#include "shell/app.h"

namespace aero {

// Geometry of the editor window and of memo and help files.
inline constexpr int EditTop = 5, EditLeft = 5, EditBottom = 22, EditRight = 75;
inline constexpr int LineCount = 18, LineWidth = 70, CellCount = 1260, ImageSize = 1278;
// The text image: 18 lines and the overflow line 19.
inline constexpr int ImageLines = 19, ImageBytes = ImageLines * LineWidth;

// Edits CurrentFile: loads its first 1278 bytes (creating a missing file as 1278 NUL
// bytes), runs the key loop until ESC and writes the 1278 bytes back at offset 0 without
// truncating. With SkipEditor set it only clears it. A hang-up while editing saves the
// text as ESC would and passes the hang-up on.
void EditFile(App& app);

}  // namespace aero
