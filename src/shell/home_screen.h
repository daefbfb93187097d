// The main help menu, the help topic prompt and the error trap.
//
// Failure channels. The home screen is where a RaisedError ends: HelpHomeScreen catches
// every one that a pass raises, hands it to ErrorTrap and starts a new pass. The program's
// own ends are exceptions that pass through it to RunProgram: ProgramExit (" DOS ", X at
// the topic prompt, the "USER ERROR" screen) and the terminal's hang-up (HangUp); a
// hand-over to XR.EXE that works never returns. No DOS status leaves these calls.
#pragma once

#include <cstdint>

#include "app/app.h"

namespace aero {

// The home screen and main loop: the topic panel, the " Menu " window and its menu bar.
// Never returns; the program leaves through ProgramExit or the hand-over.
[[noreturn]] void HelpHomeScreen(App& app);

// Replaces the menu bar with the topic prompt and opens the chosen topic's help file
// (CurrentFile = DataPath + letter + "HELP.HLP"); returns after Q or the editor, throws
// ProgramExit 0 after X.
void SelectHelpTopic(App& app);

// Shows the message of a raised failure. Returns for the codes after which the home
// screen restarts; ends the program (ProgramExit 0) after the "USER ERROR" screen, and when
// showing the message itself raises.
void ErrorTrap(App& app, ErrorCode code);

}  // namespace aero
