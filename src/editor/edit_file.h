// The notes editor: one call edits a file (the screens name it in CurrentFile first) and
// writes it back.
//
// Failure channels. The file services' DOS status is left in FileError; a save that fails
// is answered on the screen (the 350 Hz tone and row 24), never by the call, which returns
// nothing. A RaisedError (a service's fault) leaves the editor without saving and goes to
// the error trap. The terminal's hang-up (HangUp) is caught, the text saved as ESC
// would save it, and thrown on.
#pragma once

#include <string>

#include "app/app.h"

namespace aero {

// Edits the file named file: loads its first 1278 bytes (creating a file that does not exist as
// 1278 NUL bytes; a file that cannot be read is left alone and never saved over), runs the
// key loop until ESC and saves the 1278 bytes over the file's first ones, all or nothing.
// A changed text whose save fails keeps the editor open with the reason on row 24; ESC at
// once then leaves without saving. While open, the file holds an advisory lock (another
// editor's lock makes every save fail), and a text that differs from the file is kept as the
// file's unsaved record: written at most once a second while it changes, written by a crash,
// and removed when the text is saved or left unchanged; a text left after a failed save stays
// in the history. A hang-up while editing
// saves the text as ESC would, leaves a changed text that cannot be saved in its record, and
// passes the hang-up on.
void EditFile(App& app, const std::string& file);

}  // namespace aero
