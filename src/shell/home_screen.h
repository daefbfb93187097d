// The main help menu, the help topic prompt and the error trap.
#pragma once

#include <cstdint>

#include "app/app.h"

namespace aero {

// The home screen and main loop: the topic panel, the " Menu " window and its menu bar.
// Never returns; the program leaves through ProgramExit or the hand-over.
[[noreturn]] void HelpHomeScreen(App& app);

// Replaces the menu bar with the topic prompt and opens the chosen topic's help file.
void SelectHelpTopic(App& app);

// Shows the message of a raised failure. Returns for the codes after which the home
// screen restarts; ends the program (ProgramExit 0) after the "USER ERROR" screen.
void ErrorTrap(App& app, ErrorCode code);

}  // namespace aero
