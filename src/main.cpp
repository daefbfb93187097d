// AeroScribble: wires the real host into the shell and runs it.
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_line.h"
#include "host/host_adapters.h"
#include "host/program_host.h"
#include "host/system_clock.h"
#include "services/console.h"
#include "services/files.h"
#include "services/keyboard.h"
#include "services/printer.h"
#include "services/speaker.h"
#include "shell/startup.h"

namespace {

// Nothing from a file name reaches the terminal as a control byte.
std::string Printable(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return text;
}

// After the screens, on the terminal the user started from: a text that could not be saved
// when the terminal went away, and unsaved texts that runs which ended without saving left
// (this one's included), each with the command that brings it back.
void NameKeptTexts(aero::host::HostFileSystem& fs) {
  for (const std::string& lost : aero::host::CopiesLost(fs)) {
    std::fprintf(stderr,
                 "aeroscribble: a text that could not be saved could not be kept either: %s\n",
                 Printable(lost).c_str());
  }
  for (const auto& left : aero::host::TextsLeft(fs)) {
    const std::string file = Printable(aero::host::QuotedForShell(aero::host::PathText(left.file)));
    std::fprintf(stderr,
                 "aeroscribble: unsaved text of %s is kept; aeroscribble --restore %s %s brings it "
                 "back\n",
                 file.c_str(), file.c_str(), left.stamp.c_str());
  }
  for (const std::string& line : fs.notes()) {
    std::fprintf(stderr, "aeroscribble: %s\n", Printable(line).c_str());
  }
}

// A first start outside the data: the user hears where the files went and how to start
// on the demo or on the data they have.
void NameWhereTheFilesWent(const std::filesystem::path& dir) {
  std::fprintf(stderr,
               "aeroscribble: XRPARM.OVL could not be read, so memos and help files went to %s; "
               "try aeroscribble --demo, or aeroscribble DIR with the directory that holds "
               "XRPARM.OVL\n",
               aero::host::PathText(dir).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace aero;
  // A full disk, a file-size limit or a closed pipe come back from the call as errors, and
  // the bytes written are the bytes meant.
  host::SetUpStandardStreams();
  std::vector<std::string> arguments = host::ProgramArguments(argc, argv);
  std::vector<char*> args;
  for (std::string& argument : arguments) args.push_back(argument.data());
  args.push_back(nullptr);
  // --help, --version, --text, --find, --import and usage errors end here; DIR and --demo
  // choose the directory.
  // Made first, so that it is destroyed last: after a demo run, when the terminal is back.
  CommandLine command_line(static_cast<int>(arguments.size()), args.data());
  if (command_line.finished()) return command_line.status();
  std::error_code cwd_error;
  const std::filesystem::path cwd = std::filesystem::current_path(cwd_error);
  if (cwd_error) {
    std::fprintf(stderr, "aeroscribble: the current directory cannot be used: %s\n",
                 cwd_error.message().c_str());
    return 1;
  }
  if (!host::HasTerminal()) {
    std::fputs("aeroscribble: needs a terminal\n", stderr);
    return 1;
  }
  // The character type is all the program takes from the locale: UTF-8 or not.
  std::setlocale(LC_CTYPE, "");
  host::SystemClock clock;
  std::unique_ptr<host::HostTerminal> tty;
  try {
    tty = std::make_unique<host::HostTerminal>();
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "aeroscribble: %s\n", e.what());
    return 1;
  }
  host::HostTerminal& terminal = *tty;
  // A crash writes the open editor's text as its unsaved record and names it on the way out.
  host::KeepHeldTextOnCrash();
  TerminalSpeaker speaker(terminal);
  host::HostFileSystem fs(".");
  auto printer = host::MakeHostPrinter();
  host::HostLauncher launcher(terminal, cwd);
  Console console(terminal, speaker);
  Keyboard keyboard(console, terminal, clock);
  Files files(fs);
  PrinterService printer_service(*printer);
  App app{console, keyboard, files, printer_service, launcher, {}};
  int status = 0;
  StartReport start;
  try {
    status = RunProgram(app, &start);
  } catch (const HangUp&) {
    status = 0;
  }
  tty.reset();
  if (launcher.missing()) {
    std::fprintf(stderr, "aeroscribble: %s\n", Printable(*launcher.missing()).c_str());
  }
  NameKeptTexts(fs);
  if (start.no_configuration) NameWhereTheFilesWent(cwd);
  return status;
}
