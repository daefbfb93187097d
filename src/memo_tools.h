// Memos outside the screens: a search through the memos and help files of the data directory,
// and a text file taken in as a memo. Both are command-line forms that need no terminal.
#pragma once

#include <string>

namespace aero {

// --find TEXT [DIR]: every line of the help files and memos (*.MEM) of the data directory
// that holds TEXT, without regard to case, as "NAME:LINE: text" in UTF-8 on standard output.
// A line is what the screens show: 70 columns of code page 437 glyphs, NUL a blank; it is
// written without its trailing blanks. The data directory is that of a run started in DIR
// (or here): the folder DataPath names when XRPARM.OVL gives one, else DIR itself. Reads
// only. Returns 0 when a line matched, 1 when none did, 2 after an error (as grep does).
int FindInMemos(const std::string& text, const std::string& dir);

// --import FILE NAME: makes memo NAME (a bare name, or NAME.MEM) of the data directory from
// the UTF-8 text in FILE ("-": standard input), one memo line per line of text, written as the
// editor saves a memo. A text that does not fit (a line longer than 70 columns, more than 18
// lines, a character code page 437 lacks) writes nothing: each problem is one line on
// standard error with its line number. Returns 0 when the memo was written, else 1.
int ImportMemo(const std::string& file, const std::string& name);

}  // namespace aero
