#include "memo/memo_pad.h"

#include <string>
#include <vector>

#include "editor/edit_file.h"
#include "memo/print_memo.h"
#include "services/strings.h"
#include "widgets/bwindow.h"
#include "widgets/input_field.h"
#include "widgets/menu_bar.h"
#include "widgets/pick_file.h"
#include "widgets/text_placement.h"

namespace aero {

namespace {

constexpr const char* kIntroduction[] = {
    "MEMO PAD",
    "",
    "This mini-wordprocessor can be used to keep any text you wish.",
    "When you create a new memo and enter a name, do not use an extension.",
    "One is added for you automatically.",
    "You can Create a new memo or Select an existing one.",
    "You can Rename, Delete and Print memos.",
    "",
    "GOOD example names: 08-23-89   MANU1   MARY9-29   MEMO23-A",
    "Names can NOT be longer than 8 characters and periods may NOT be used",
    "BAD example names : 08.23.89   TOM.TXT   MEMO.TXT",
};

constexpr int kNoticeRow = 24;

// What row 24 of the selection screen says when more memos match than the list holds.
std::string LeftOutNotice(int left_out) {
  return std::to_string(left_out) + (left_out == 1 ? " more memo" : " more memos") +
         " not listed (2000 at most): use --find, or another folder";
}

// The name is stripped at both ends of every character of code 32 or less.
void StripCurrentFile(SharedState& s) { s.CurrentFile.resize(TrimLength(s.CurrentFile, 3)); }

// A typed memo name is a bare name: its separators become a character that no file name
// may hold, so such a name reaches no file outside the data directory.
std::string BareName(std::string typed) {
  for (char& ch : typed)
    if (ch == '\\' || ch == '/' || ch == ':') ch = '|';
  return typed;
}

}  // namespace

void SelectMemo(App& app) {
  Console& con = app.console;
  SharedState& s = app.state;
  con.ClearScreen();
  DrawDialog(con, 10, 24, 19, 70, s.ForeColor, s.BackColor, s.WindowTitle, Opening::kExplode);
  s.WindowTitle.clear();  // the title of one window only
  con.SetColor(s.ForeColor, s.BackColor);
  PrintCentered(con, 1, " System Operating Notes ");
  PrintCentered(con, 2, s.BannerText);
  static constexpr const char* kInstructions[] = {
      "Please use the arrow keys to position the",
      "highlight BAR over your MEMO file name.  ",
      "Then press RETurn to select the file to  ",
      "read or edit.                            ",
  };
  for (int i = 0; i < 4; ++i) {
    con.Locate(11 + i, 26);
    con.PrintLine(kInstructions[i]);
  }
  con.Locate(20, 39);
  con.PrintLine(" ESCape to EXIT ");

  std::string pattern = s.DataPath + "*.MEM";
  const auto fore = static_cast<uint8_t>(s.ForeColor);
  // Row 24, blank on this screen, tells of memos the list has no room for while it is open.
  std::vector<uint16_t> row24(RegionSize(kNoticeRow, 1, kNoticeRow, kScreenCols));
  con.SaveRegion(row24, kNoticeRow, 1, kNoticeRow, kScreenCols);
  bool noticed = false;
  pattern = PickFile(con, app.keyboard, app.files, pattern, 30, 4, 4, 20, fore,
                     ColorAttribute(s.ForeColor, s.BackColor), fore, s.WindowTitle, 0, 0,
                     [&](int left_out) {
                       PrintCentered(con, kNoticeRow, LeftOutNotice(left_out));
                       noticed = true;
                     });
  if (noticed) con.RestoreRegion(row24, kNoticeRow, 1, kNoticeRow, kScreenCols);
  if (pattern.empty()) {
    s.SelectionCancelled = 1;
    return;
  }
  int position = 1, length = 0;
  FieldPosition(pattern, ".", 1, position, length);
  s.CurrentFile = s.DataPath + pattern.substr(position - 1, length) + ".MEM";
  StripCurrentFile(s);
}

void EnterMemoName(App& app) {
  Console& con = app.console;
  SharedState& s = app.state;
  DrawDialog(con, 19, 10, 21, 70, s.ForeColor, s.BackColor, s.WindowTitle);
  s.WindowTitle.clear();  // the title of one window only
  con.SetColor(s.ForeColor, s.BackColor);
  PrintCentered(con, 20, "Please enter a new name. It can only be");
  PrintCentered(con, 21, "eight (8) characters long.");
  con.Locate(21, 54);
  std::string typed;
  InputField(con, app.keyboard, 8, typed);
  s.CurrentFile = BareName(typed) + ".MEM";
  if (typed.empty()) s.SkipEditor = 1;
  s.CurrentFile = s.DataPath + s.CurrentFile;
  StripCurrentFile(s);
}

void CreateMemo(App& app) {
  app.state.WindowTitle = " Create New Memo ";
  EnterMemoName(app);
  EditFile(app);
}

void DeleteMemo(App& app) {
  SharedState& s = app.state;
  s.WindowTitle = "Delete a File";
  SelectMemo(app);
  if (s.SelectionCancelled != 0) return;
  app.files.FileDelete(s.CurrentFile + '\0', s.FileError);
  if (s.FileError != 0) app.console.Sound(100, 2);
}

void RenameMemo(App& app) {
  SharedState& s = app.state;
  s.WindowTitle = "Rename a Memo";
  SelectMemo(app);
  if (s.SelectionCancelled != 0) return;
  const std::string old_name = s.CurrentFile;
  EnterMemoName(app);
  const std::string new_name = s.CurrentFile;
  // An empty new name concerns this rename only, never a later editor run.
  s.SkipEditor = 0;
  app.files.FileRename(old_name + '\0', new_name + '\0', s.FileError);
  if (s.FileError != 0) app.console.Sound(100, 2);
}

void OpenSelectedMemo(App& app) {
  SelectMemo(app);
  if (app.state.SelectionCancelled != 0) return;
  EditFile(app);
}

void MemoPadMenu(App& app) {
  Console& con = app.console;
  SharedState& s = app.state;
  for (;;) {
    con.ClearScreen();
    s.SelectionCancelled = 0;
    PrintCentered(con, 1, "AEROSCRIBBLE");
    PrintCentered(con, 2, s.BannerText);
    DrawDialog(con, 5, 4, 15, 78, s.ForeColor, s.BackColor, " Introduction ");
    for (int i = 0; i < static_cast<int>(std::size(kIntroduction)); ++i)
      if (*kIntroduction[i] != '\0') PrintCentered(con, 5 + i, kIntroduction[i]);
    DrawDialog(con, 19, 10, 21, 70, s.ForeColor, s.BackColor, " Menu ");
    con.SetColor(s.ForeColor, s.BackColor);

    const std::vector<std::string> items = {"",         " Create ", " Print ", " Delete ",
                                            " Rename ", " Quit ",   " Select"};
    switch (ChooseFromMenuBar(con, app.keyboard, items, 20, 16, s.ForeColor, s.BackColor)) {
      case 1:
        CreateMemo(app);
        break;
      case 2:
        PrintMemo(app);
        break;
      case 3:
        DeleteMemo(app);
        break;
      case 4:
        RenameMemo(app);
        break;
      case 6:
        OpenSelectedMemo(app);
        break;
      default:
        return;  // ESC or " Quit "
    }
  }
}

}  // namespace aero
