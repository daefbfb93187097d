#include "memo/memo_pad.h"

#include <optional>
#include <string>
#include <string_view>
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

// A memo's full name, stripped at both ends of every character of code 32 or less.
std::string MemoFile(const SharedState& s, std::string_view name) {
  std::string file = s.DataPath + std::string(name) + ".MEM";
  file.resize(TrimLength(file, 3));
  return file;
}

// A typed memo name is a bare name: its separators become a character that no file name
// may hold, so such a name reaches no file outside the data directory.
std::string BareName(std::string typed) {
  for (char& ch : typed)
    if (ch == '\\' || ch == '/' || ch == ':') ch = '|';
  return typed;
}

}  // namespace

std::optional<std::string> SelectMemo(App& app, std::string_view title) {
  Console& con = app.console;
  const SharedState& s = app.state;
  con.ClearScreen();
  DrawDialog(con, {10, 24, 19, 70},
             {.Fore = s.ForeColor, .Back = s.BackColor, .Title = title, .Explode = true});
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

  const auto fore = static_cast<uint8_t>(s.ForeColor);
  // Row 24, blank on this screen, tells of memos the list has no room for while it is open.
  std::vector<uint16_t> row24(RegionSize(kNoticeRow, 1, kNoticeRow, kScreenCols));
  con.SaveRegion(row24, kNoticeRow, 1, kNoticeRow, kScreenCols);
  bool noticed = false;
  // The memo list's place and search are the list's own defaults. Its window is untitled: an
  // operation's title is for the window above only.
  const PickFileOptions list{.FrameAttr = fore,
                             .NormalAttr = ColorAttribute(s.ForeColor, s.BackColor),
                             .HighlightAttr = fore,
                             .ShowLeftOut = [&](int left_out) {
                               PrintCentered(con, kNoticeRow, LeftOutNotice(left_out));
                               noticed = true;
                             }};
  const std::string chosen = PickFile(con, app.keyboard, app.files, s.DataPath + "*.MEM", list);
  if (noticed) con.RestoreRegion(row24, kNoticeRow, 1, kNoticeRow, kScreenCols);
  if (chosen.empty()) return std::nullopt;
  int position = 1, length = 0;
  FieldPosition(chosen, ".", 1, position, length);
  return MemoFile(s, std::string_view(chosen).substr(position - 1, length));
}

MemoName EnterMemoName(App& app, std::string_view title) {
  Console& con = app.console;
  const SharedState& s = app.state;
  DrawDialog(con, {19, 10, 21, 70}, {.Fore = s.ForeColor, .Back = s.BackColor, .Title = title});
  con.SetColor(s.ForeColor, s.BackColor);
  PrintCentered(con, 20, "Please enter a new name. It can only be");
  PrintCentered(con, 21, "eight (8) characters long.");
  con.Locate(21, 54);
  const std::string typed = InputField(con, app.keyboard, {.MaxLen = 8});
  return {MemoFile(s, BareName(typed)), typed.empty()};
}

void CreateMemo(App& app) {
  const MemoName name = EnterMemoName(app, " Create New Memo ");
  app.state.CurrentFile = name.file;
  if (name.empty) return;  // nothing to edit, and nothing is created
  EditFile(app, app.state.CurrentFile);
}

void DeleteMemo(App& app) {
  SharedState& s = app.state;
  const std::optional<std::string> chosen = SelectMemo(app, "Delete a File");
  if (!chosen) return;
  s.CurrentFile = *chosen;
  app.files.FileDelete(s.CurrentFile, s.FileError);
  if (s.FileError != 0) app.console.Sound(100, 2);
}

void RenameMemo(App& app) {
  SharedState& s = app.state;
  const std::optional<std::string> old_name = SelectMemo(app, "Rename a Memo");
  if (!old_name) return;
  s.CurrentFile = *old_name;
  // Drawn over the selection screen and untitled: the rename's title went to the selection
  // window. An empty name is tried as it stands (DataPath + ".MEM").
  const MemoName new_name = EnterMemoName(app);
  s.CurrentFile = new_name.file;
  app.files.FileRename(*old_name, new_name.file, s.FileError);
  if (s.FileError != 0) app.console.Sound(100, 2);
}

void OpenSelectedMemo(App& app) {
  const std::optional<std::string> chosen = SelectMemo(app);
  if (!chosen) return;
  app.state.CurrentFile = *chosen;
  EditFile(app, app.state.CurrentFile);
}

void MemoPadMenu(App& app) {
  Console& con = app.console;
  SharedState& s = app.state;
  for (;;) {
    con.ClearScreen();
    PrintCentered(con, 1, "AEROSCRIBBLE");
    PrintCentered(con, 2, s.BannerText);
    DrawDialog(con, {5, 4, 15, 78},
               {.Fore = s.ForeColor, .Back = s.BackColor, .Title = " Introduction "});
    for (int i = 0; i < static_cast<int>(std::size(kIntroduction)); ++i)
      if (*kIntroduction[i] != '\0') PrintCentered(con, 5 + i, kIntroduction[i]);
    DrawDialog(con, {19, 10, 21, 70},
               {.Fore = s.ForeColor, .Back = s.BackColor, .Title = " Menu "});
    con.SetColor(s.ForeColor, s.BackColor);

    const std::vector<std::string> items = {"",         " Create ", " Print ", " Delete ",
                                            " Rename ", " Quit ",   " Select"};
    const MenuBarOptions bar{
        .Row = 20, .Column = 16, .NormalAttr = ColorAttribute(s.ForeColor, s.BackColor)};
    switch (MenuBar(con, app.keyboard, items, bar)) {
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
