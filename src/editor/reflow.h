// The commands that shift text instead of overtyping it: insert a blank, delete at the
// cursor and backspace. They work on whole lines: a line is read, changed as a string and
// written back padded with spaces to 70 bytes. Each returns the lines it rewrote, in the
// order written; line 19, the overflow line, has no place on the screen.
#pragma once

#include <vector>

#include "editor/text_image.h"

namespace aero {

// Inserts a blank at CursorPos. Words pushed past column 70 go, with one space after them,
// to the front of the next line, and so on down to the overflow line, which keeps at most
// 70 bytes. A line with no space in columns 1-70 is cut hard after column 70. The cursor
// stays, on the inserted blank.
std::vector<int> InsertBlank(TextImage& image, int CursorPos);

// Removes the character at CursorPos; the rest of its line moves one column left and
// column 70 becomes a space. No other line changes.
std::vector<int> DeleteAtCursor(TextImage& image, int CursorPos);

// Removes the character left of the cursor within the line. From column 1 of a line the
// cursor goes to column 70 of the line above: a character there (a NUL included) becomes a
// space; a space there joins the lines, the cursor going just after the upper line's text
// and the lines below giving up as many whole words as fit, line by line, until a line of
// spaces, a first word that does not fit, or the overflow line. Nothing at position 1.
std::vector<int> Backspace(TextImage& image, int& CursorPos);

}  // namespace aero
