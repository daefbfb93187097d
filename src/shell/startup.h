// The program's start-up: the shared state, the error trap, the configuration and the
// main loop.
//
// Failure channels. ReadConfiguration raises (RaisedError) and leaves the catching to its
// caller; RunProgram catches that and every ProgramExit, and gives the exit status as its
// return value. The terminal's hang-up (HangUp) passes through RunProgram to its
// caller, which ends the program.
#pragma once

#include <string>

#include "app/app.h"

namespace aero {

// Reads the eight items of XRPARM.OVL (current directory) into the shared state.
// Raises 53 when the file is missing, 62 when it holds fewer than eight items. When the
// colour items could not be read the colours are 7 on 0, light grey on black.
void ReadConfiguration(App& app);

// The data path a run in the current directory takes from XRPARM.OVL, its first item: ""
// when the file is missing or cannot be read, as the screens then go on with it. Reads the
// file only.
std::string ReadDataPath(Files& files);

// What the start found, for the program to tell once the screens have ended.
struct StartReport {
  // XRPARM.OVL could not be opened or read (not merely too short), and the help and memo
  // files are the current directory's.
  bool no_configuration = false;
};

// Runs the program from its start until one of its exits; returns the exit status. When
// report is given, it says what the start found.
int RunProgram(App& app, StartReport* report = nullptr);

}  // namespace aero
