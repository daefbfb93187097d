// Typing into the text image: overtype, and the word wrap when a character fills column 70.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/text_image.h"

namespace aero {

// Types ch (32-126) at CursorPos and advances the cursor; ignored on position 1260, whose
// cell never takes a typed character. A character that fills column 70 of lines 1-17 wraps
// the word it ends onto the next line. Appends the positions written to written, in order
// (a position may repeat); each is redrawn in full, character and attribute.
void TypeCharacter(TextImage& image, int& CursorPos, uint8_t ch, std::vector<int>& written);

// The word wrap for the character just typed at position P, column 70 of lines 1-17. The
// walk back from P collects characters up to and including the first space (a NUL does not
// end a word, and the walk goes on into the lines above; without any space it ends after
// position 1), blanking each cell it takes; the run is then written back from P on, so
// the space lands on column 70 and the word starts the next line over what stood there.
// A run longer than the room left writes on into the overflow line and stops at its end;
// the cursor, after the run, is kept on 1260 at most. Appends the positions written.
void WrapWord(TextImage& image, int P, int& CursorPos, std::vector<int>& written);

}  // namespace aero
