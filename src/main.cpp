// AeroScribble: wires the real host into the shell and runs it.
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "services/console.h"
#include "services/files.h"
#include "services/host/clock.h"
#include "services/host/host_printer.h"
#include "services/host/tty_terminal.h"
#include "services/host/posix_file_system.h"
#include "services/host/posix_launcher.h"
#include "services/keyboard.h"
#include "services/printer.h"
#include "services/speaker.h"
#include "shell/startup.h"

int main() {
  using namespace aero;
  if (!host::TtyTerminal::IsTerminal()) {
    std::fputs("aeroscribble: needs a terminal\n", stderr);
    return 1;
  }
  // The character type is all the program takes from the locale: UTF-8 or not.
  std::setlocale(LC_CTYPE, "");
  host::SystemClock clock;
  std::unique_ptr<host::TtyTerminal> tty;
  try {
    tty = std::make_unique<host::TtyTerminal>();
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "aeroscribble: %s\n", e.what());
    return 1;
  }
  host::TtyTerminal& terminal = *tty;
  TerminalSpeaker speaker(terminal);
  host::PosixFileSystem fs(".");
  auto printer = host::MakeHostPrinter();
  host::PosixLauncher launcher(terminal, std::filesystem::current_path());
  Console console(terminal, speaker);
  Keyboard keyboard(console, terminal, clock);
  Files files(fs);
  PrinterService printer_service(*printer);
  App app{console, keyboard, files, printer_service, launcher, {}};
  try {
    return RunProgram(app);
  } catch (const host::HangUp&) {
    return 0;
  }
}
