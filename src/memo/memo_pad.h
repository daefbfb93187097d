// The memo pad: its menu and the memo operations.
//
// Failure channels. A delete or rename the file system refuses is a DOS status, left in
// FileError and answered here with the 100 Hz tone; nothing else is said. A failure of a
// service (a screen position, a colour, the printer's output) is a RaisedError, which only
// the error trap catches: it abandons the operation and the memo pad. The terminal's
// hang-up (HangUp) passes through every call that reads a key. The operations leave
// the name they worked on in CurrentFile (after a rename the new one, whether or not the
// rename succeeded), for the editor and memo printing, which work on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"

namespace aero {

// The memo pad menu; returns to the home screen on ESC or " Quit ".
void MemoPadMenu(App& app);

// The " System Operating Notes " screen, its window titled title ("" for none): the chosen
// memo's full name (DataPath + the part of the listed name before its first dot + ".MEM",
// stripped at both ends), or nullopt after ESC.
std::optional<std::string> SelectMemo(App& app, std::string_view title = "");

// What the name window gives.
struct MemoName {
  std::string file;    // DataPath + the name as typed + ".MEM", stripped at both ends
  bool empty = false;  // nothing was typed
};
// Asks for a memo name in a window titled title ("" for none).
MemoName EnterMemoName(App& app, std::string_view title = "");

// Asks for a name and edits that memo; an empty name edits nothing and creates nothing.
void CreateMemo(App& app);
// Selects a memo and deletes it, without asking again.
void DeleteMemo(App& app);
// Selects a memo and asks for its new name; an empty one names it DataPath + ".MEM".
void RenameMemo(App& app);
// Selects a memo and opens it in the editor.
void OpenSelectedMemo(App& app);

}  // namespace aero
