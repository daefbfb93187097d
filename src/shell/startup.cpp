#include "shell/startup.h"

#include "shell/home_screen.h"

namespace aero {

int RunProgram(App& app, StartReport* report) {
  try {
    try {
      ReadConfiguration(app);
    } catch (const RaisedError& e) {
      // A file too short ends on its own screen; any other failure starts without data.
      if (report != nullptr) {
        report->no_configuration = e.code != ErrorCode::kInputPastEnd && app.state.DataPath.empty();
      }
      ErrorTrap(app, e.code);
    }
    HelpHomeScreen(app);
  } catch (const ProgramExit& exit) {
    // What was drawn last stays on the terminal.
    app.console.Stage();
    return exit.status;
  }
}

}  // namespace aero
