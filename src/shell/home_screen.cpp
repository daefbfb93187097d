/*
 * Shows the help menu, runs the chosen item and starts over. Each pass redraws the whole screen
 * from the shared colours and banner, so it needs nothing from the pass before. A failure raised
 * in a pass goes to the error trap, which either returns for a new pass or throws ProgramExit,
 * which the loop lets through.
 */
#include "shell/home_screen.h"

#include <array>
#include <string>
#include <vector>

#include "editor/edit_file.h"
#include "memo/memo_pad.h"
#include "pc/dos_errors.h"
#include "widgets/bwindow.h"
#include "widgets/menu_bar.h"
#include "widgets/text_placement.h"

namespace aero {

namespace {

// The topics as the screen shows them, in two columns.
// clang-format off
constexpr std::array<const char*, 10> kTopicLines = {
    "A - Airport Records        L - List Records",
    "B - Backup Files           M - Menus       ",
    "C - Calculations           N - Names       ",
    "D - Delete Old Files       O - Operations  ",
    "E - Editors                P - Printer     ",
    "F - Flight Plans           R - Reports     ",
    "G - Get Records            S - System      ",
    "H - Help                   T - Time Calcs  ",
    "I - Installing             U - Utilities   ",
    "J - JEPP-Type Data         W - Windows     ",
};
// clang-format on

constexpr const char* kHelpLetters = "ABCDEFGHIJLMNOPQRSTUWX";

// Item 2: hand control back to the suite's main program.
[[noreturn]] void ReturnToMainProgram(App& app) {
  app.console.ClearScreen();
  PrintCentered(app.console, 12, "Returning To Main Menu");
  app.console.Stage();
  // Control comes back here only when XR.EXE could not be started, so what follows always raises;
  // the error trap shows the message and the menu returns.
  const int error = app.launcher.exec_in_place("XR.EXE", app.state.DataPath);
  Raise(error == dos::kNotFound ? ErrorCode::kFileNotFound : ErrorCode::kPathFileAccessError);
}

// Item 4: leave to the operating system in the usual console colours.
[[noreturn]] void LeaveToDos(App& app) {
  app.console.SetColor(7, 0);
  app.console.ClearScreen();
  throw ProgramExit{0};
}

void HomePass(App& app) {
  Console& con = app.console;
  SharedState& s = app.state;
  con.SetColor(s.ForeColor, s.BackColor);
  con.ClearScreen();
  DrawPanel(con, 5, 10, 16, 70, 0);
  con.SetColor(s.ForeColor, s.BackColor);
  PrintCentered(con, 1, "AEROSCRIBBLE HELP");
  PrintCentered(con, 2, s.BannerText);
  // Ten lines from row 6 fill rows 6 to 15; an eleventh would land on row 16, the panel's last.
  for (int i = 0; i < static_cast<int>(kTopicLines.size()); ++i)
    PrintCentered(con, 6 + i, kTopicLines[i]);
  PrintCentered(con, 23, "Q - Quit To Main Menu");

  DrawDialog(con, {19, 11, 21, 69}, {.Fore = s.ForeColor, .Back = s.BackColor, .Title = " Menu "});
  con.SetColor(s.ForeColor, s.BackColor);

  // The empty item 0 makes each label's index its case number below: " Memos" is items[3] and case
  // 3. Reorder both together.
  const std::vector<std::string> items = {"", " Help ", " Main Menu ", " Memos", " DOS "};
  const MenuBarOptions bar{
      .Row = 20, .Column = 26, .NormalAttr = ColorAttribute(s.ForeColor, s.BackColor)};
  switch (MenuBar(con, app.keyboard, items, bar)) {
    case 0:
      con.Sound(50, 2);
      break;
    case 1:
      SelectHelpTopic(app);
      break;
    case 2:
      // No break is needed: the call is noreturn, so case 2 cannot run on into the memo pad.
      ReturnToMainProgram(app);
    case 3:
      MemoPadMenu(app);
      break;
    case 4:
      LeaveToDos(app);
    default:
      break;
  }
}

}  // namespace

void HelpHomeScreen(App& app) {
  for (;;) {
    try {
      HomePass(app);
    } catch (const RaisedError& e) {
      ErrorTrap(app, e.code);
    }
  }
}

void SelectHelpTopic(App& app) {
  Console& con = app.console;
  PrintCentered(con, 20, std::string(58, ' '));
  PrintCentered(con, 24, std::string(70, ' '));
  PrintCentered(con, 20, "Enter LETTER corresponding to HELP noted above.");
  PrintCentered(con, 21, "Press Q to Quit to Help Menu");
  // Q and X are allowed beside the 20 topic letters as ways out; K, V, Y and Z have no topic and
  // are ignored.
  const std::string letter = app.keyboard.WaitAllowedKey(kHelpLetters);
  if (letter == "Q") return;
  if (letter == "X") {
    con.ClearScreen();
    throw ProgramExit{0};
  }
  // No separator is added, so DataPath must bring its own: "C:\XR\" and F give "C:\XR\FHELP.HLP",
  // an empty path gives "FHELP.HLP".
  app.state.CurrentFile = app.state.DataPath + letter + "HELP.HLP";
  EditFile(app, app.state.CurrentFile);
}

namespace {

void ShowFailure(App& app, ErrorCode code) {
  struct Handling {
    ErrorCode code;
    bool clear;
    const char* message;
    int row;
    bool tone;  // the 240 Hz tone instead of the two-second pause
  };
  static constexpr Handling kRecoverable[] = {
      {ErrorCode::kDeviceFault, false, "Turn Printer On", 12, false},
      {ErrorCode::kOutOfPaper, false, "Printer is out of paper.", 12, false},
      {ErrorCode::kBadFileNameOrNumber, false, "Path File Access Error Occurred", 12, false},
      {ErrorCode::kFileNotFound, false, "File not found...", 24, true},
      {ErrorCode::kDiskNotReady, true, "Drive is not ready", 12, false},
      {ErrorCode::kDiskMediaError, true, "Disk Media Problem", 12, false},
      {ErrorCode::kPathFileAccessError, true, "Path File Access Error Occurred", 12, false},
  };
  Console& con = app.console;
  for (const Handling& h : kRecoverable) {
    if (h.code != code) continue;
    if (h.clear) con.ClearScreen();
    PrintCentered(con, h.row, h.message);
    // The tone or pause is all that holds the message, since the next pass clears the screen.
    if (h.tone)
      con.Sound(240, 2);
    else
      app.keyboard.PauseSeconds(2);
    return;
  }
  // Codes outside the table end the program, such as kInputPastEnd from a configuration file that
  // is too short.
  con.ClearScreen();
  con.Locate(12, 35);
  con.PrintText("USER ERROR ");
  con.PrintText(NumberOf(code));
  PrintCentered(con, 13, "An error has been detected.");
  PrintCentered(con, 15, "You will have to re-start XR.EXE");
  throw ProgramExit{0};
}

}  // namespace

void ErrorTrap(App& app, ErrorCode code) {
  try {
    // ProgramExit passes this catch untouched. A RaisedError let out here would escape RunProgram
    // too, which catches only ProgramExit around this call.
    ShowFailure(app, code);
  } catch (const RaisedError&) {
    // A failure while the trap shows its message ends the program cleanly.
    throw ProgramExit{0};
  }
}

}  // namespace aero
