#include "shell/startup.h"

#include "shell/home_screen.h"

namespace aero {

int RunProgram(App& app) {
  try {
    try {
      ReadConfiguration(app);
    } catch (const RaisedError& e) {
      ErrorTrap(app, e.code);
    }
    HelpHomeScreen(app);
  } catch (const ProgramExit& exit) {
    // What was drawn last stays on the terminal.
    app.console.Present();
    return exit.status;
  }
}

}  // namespace aero
