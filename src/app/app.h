// The shared state of the run and the services every screen reaches through it.
#pragma once

#include <cstdint>
#include <string>

#include "seams/launcher.h"
#include "services/console.h"
#include "services/files.h"
#include "services/keyboard.h"
#include "services/printer.h"

namespace aero {

// The variables the subsystems share, created with their start values and kept for the
// whole run: the configuration, the file the editor or memo printing works on next, and
// the status of the last file service. Nothing else passes between screens through them: a
// memo selection or name window gives what it found as its return value.
struct SharedState {
  std::string DataPath;    // prefix of every help and memo file name, no separator added
  std::string BannerText;  // shown centred on row 2 of the main screens
  int16_t ForeColor = 0;   // colours of every screen and window
  int16_t BackColor = 0;
  std::string CurrentFile;  // file the editor or memo printing works on next
  int16_t FileError = 0;    // status of the last file service
};

// What a screen works with: the services and the shared state.
struct App {
  Console& console;
  Keyboard& keyboard;
  Files& files;
  PrinterService& printer;
  Launcher& launcher;
  SharedState state;
};

}  // namespace aero
