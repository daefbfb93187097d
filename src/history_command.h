// The command-line forms that read and restore the history (store/history.h): what
// saves replaced, what Delete removed and what editors left unsaved. NAME is a host path to a
// memo or help file, its last part matched without regard to case as the screens match it;
// a directory names the data directory whose history is listed.
#pragma once

#include <string>

namespace aero {

// --history [NAME]: every entry kept for NAME, or for each file of the directory (the current
// one when NAME is empty), newest first: the file, the entry's number, date and time, kind,
// size and first line of text. Exit status 0, or 1 with one line on stderr.
int ShowHistory(const std::string& name);

// --restore NAME [N]: entry N of NAME (1 the newest), or without N the newest that differs
// from the file now, put back as the whole file, as a save replaces it (the bytes replaced are
// kept first). A file an editor holds open is refused. 0, or 1 with one line on stderr.
int RestoreFromHistory(const std::string& name, const std::string& number);

// --text NAME --entry N: entry N of NAME as UTF-8 text, as --text shows a file.
int ShowHistoryText(const std::string& name, const std::string& number);

}  // namespace aero
