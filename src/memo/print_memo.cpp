#include "memo/print_memo.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "editor/memo_file.h"
#include "editor/text_image.h"
#include "memo/memo_pad.h"
#include "services/strings.h"
#include "widgets/bwindow.h"
#include "widgets/text_placement.h"

namespace aero {

namespace {

void ShowNotReady(App& app) {
  const SharedState& s = app.state;
  DrawDialog(app.console, {11, 12, 13, 65},
             {.Fore = s.ForeColor, .Back = s.BackColor, .Title = " Boo Boo ", .Explode = true});
  PrintCentered(app.console, 12, "Your printer isn't ready!");
  app.console.Sound(50, 2);
  app.console.Sound(40, 4);
  app.keyboard.PauseSeconds(1);
}

}  // namespace

std::string BuildPrintText(std::span<const uint8_t> image) {
  std::string text;
  std::string line(LineWidth, ' ');
  for (int n = 1; n <= LineCount; ++n) {
    GetRecord(image, n, line);
    // A line of "AB" and 68 blanks adds just "AB"; a blank one adds no text but keeps its line
    // end.
    text.append(line, 0, TrimLength(line, 2));
    text += "\r\n";
  }
  text.resize(RemoveChar(text, "\n"));
  return text;
}

void PrintMemo(App& app) {
  SharedState& s = app.state;
  const std::optional<std::string> chosen = SelectMemo(app);
  if (!chosen) return;
  s.CurrentFile = *chosen;
  app.console.ClearScreen();
  PrintCentered(app.console, 12, "Printing " + s.CurrentFile);
  if (app.printer.PrinterReady(1) == 0) {
    ShowNotReady(app);
    return;
  }
  // Printing never creates or changes a file: a missing memo, or one that cannot be opened
  // or read, prints as 18 empty lines and is left as it is.
  std::array<uint8_t, ImageSize> image{};
  LoadMemoFile(app.files, s.CurrentFile, image, s.FileError, LoadFor::kPrinting);
  PrinterService& lpt = app.printer;
  lpt.SetWidth(80);
  lpt.PrintLine("Memo File " + s.CurrentFile);
  lpt.PrintLine(std::string(61, '-'));
  lpt.PrintLine(BuildPrintText(image));
  // The job is named by the memo alone, without the data path in front of it.
  const size_t folder = s.CurrentFile.find_last_of("\\/:");
  lpt.EndJob(folder == std::string::npos ? s.CurrentFile : s.CurrentFile.substr(folder + 1));
}

}  // namespace aero
