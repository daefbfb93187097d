// The memo pad: its menu and the memo operations. They pass their results on through
// the shared state: CurrentFile, SelectionCancelled, SkipEditor, WindowTitle, FileError.
#pragma once

#include "app/app.h"

namespace aero {

// The memo pad menu; returns to the home screen on ESC or " Quit ".
void MemoPadMenu(App& app);

// The " System Operating Notes " screen: CurrentFile = the chosen memo's full name, or
// SelectionCancelled = 1 after ESC.
void SelectMemo(App& app);
// Asks for a memo name: CurrentFile = DataPath + name + ".MEM"; SkipEditor = 1 when the
// name is empty.
void EnterMemoName(App& app);
void CreateMemo(App& app);
void DeleteMemo(App& app);
void RenameMemo(App& app);
// Selects a memo and opens it in the editor.
void OpenSelectedMemo(App& app);

}  // namespace aero
