#include "editor/edit_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/edit_loop.h"
#include "editor/memo_file.h"
#include "editor/screen_map.h"
#include "editor/text_image.h"
#include "pc/dos_errors.h"
#include "pc/names.h"
#include "seams/terminal.h"
#include "widgets/bwindow.h"
#include "widgets/text_placement.h"

namespace aero {

namespace {

constexpr int kSaveToneHz = 350;
constexpr double kSaveToneTicks = 2;
constexpr int kMessageRow = 24;

// Why a save failed, as row 24 says it.
std::string_view SaveFailure(int16_t code) {
  switch (code) {
    case kNotRead:
      return "the file could not be read";
    case dos::kAccessDenied:
      return "the file is read-only";
    case dos::kInUse:
      return "it is in use elsewhere";
    case dos::kChanged:
      return "it was changed elsewhere";
    case dos::kNotKept:
      return "the old text could not be kept";
    default:
      return FileFailureWords(code);
  }
}

// A message on row 24, over the window's shadow there.
void ShowMessage(Console& console, std::string_view message) {
  console.WriteText(std::string(kScreenCols, ' '), kMessageRow, 1, console.current_attr());
  PrintCentered(console, kMessageRow, message);
}

}  // namespace

void EditFile(App& app) {
  SharedState& s = app.state;
  Console& console = app.console;
  console.ClearScreen();
  PrintCentered(console, 1, "AEROSCRIBBLE NOTES EDITOR");
  PrintCentered(console, 2, s.BannerText);
  const int screen_cells = RegionSize(1, 1, kScreenRows, kScreenCols);
  std::vector<uint16_t> saved(screen_cells);
  console.SaveRegion(saved, 1, 1, kScreenRows, kScreenCols);

  const std::string name = s.CurrentFile;
  EditState state;
  LoadedFile loaded =
      LoadMemoFile(app.files, name, state.image.FileBytes(), s.FileError, LoadFor::kEditing);
  std::array<uint8_t, ImageSize> original{};
  std::ranges::copy(state.image.FileBytes(), original.begin());
  auto changed = [&] { return !std::ranges::equal(state.image.FileBytes(), original); };
  // A crash while the editor is open keeps the text as the file's unsaved record.
  struct TextHold {
    Files& files;
    bool held;
    ~TextHold() {
      if (held) files.FileReleaseText();
    }
  } const hold{app.files, loaded.ok};
  if (loaded.ok) app.files.FileHoldText(name, state.image.FileBytes(), original);
  // The unsaved record: the text it holds (the file's while there is none). It is written after
  // a key or in the wait the clock makes, when the text changed since and the second of the
  // day is another than the last record's (so at most once a second, even while typing goes
  // on), so that a kill or a power cut leaves at most the last second or two of typing
  // unrecorded. When no place can take it, row 24 says so once.
  std::array<uint8_t, ImageSize> recorded = original;
  bool has_record = false;
  bool told_unkept = false;
  std::optional<host::TimeOfDay> recorded_at;
  auto record = [&] {
    if (!loaded.ok || std::ranges::equal(state.image.FileBytes(), recorded)) return;
    const host::TimeOfDay now = app.keyboard.TimeOfDay();
    if (recorded_at && recorded_at->second == now.second && recorded_at->minute == now.minute &&
        recorded_at->hour == now.hour) {
      return;
    }
    recorded_at = now;
    if (changed()) {
      int16_t error = 0;
      app.files.FileKeepUnsaved(name, state.image.FileBytes(), error);
      if (error != 0) {
        if (!told_unkept) ShowMessage(console, "No place to keep unsaved text: ESC saves it.");
        told_unkept = true;
        return;
      }
      has_record = true;
    } else if (has_record) {
      app.files.FileDropUnsaved(name);
      has_record = false;
    }
    std::ranges::copy(state.image.FileBytes(), recorded.begin());
  };
  // Whoever wrote it (the wait above, or a crash handler that was called and did not end the
  // program), a record of a text that was saved or given up goes.
  auto drop_record = [&] {
    if (loaded.ok) app.files.FileDropUnsaved(name);
    has_record = false;
  };

  DrawDialog(console, {EditTop, EditLeft, EditBottom, EditRight},
             {.Fore = s.ForeColor, .Back = s.BackColor});
  PrintCentered(console, EditBottom + 1, " ESCape to Exit ");
  if (loaded.in_use) {
    ShowMessage(console, "In use elsewhere: changes here cannot be saved.");
  }
  const EditorScreen screen(console, ColorAttribute(s.ForeColor, s.BackColor),
                            ColorAttribute(0, 7));
  screen.DrawAllText(state.image);
  screen.MarkCursor(state.CursorPos);

  // Row 24 as the editor shows it, to put back over a save failure's message.
  std::vector<uint16_t> message_row(RegionSize(kMessageRow, 1, kMessageRow, kScreenCols));
  console.SaveRegion(message_row, kMessageRow, 1, kMessageRow, kScreenCols);
  std::vector<uint16_t> editor(screen_cells);
  auto leave = [&] {
    console.RestoreRegion(saved, 1, 1, kScreenRows, kScreenCols);
    app.files.FileUnlock(loaded.lock);
  };

  bool failed = false;  // the last save failed and its message is on row 24
  bool keep_record = false;
  try {
    for (;;) {
      const int keys = EditLoop(
          app, state, screen,
          [&] {
            if (failed)
              console.RestoreRegion(message_row, kMessageRow, 1, kMessageRow, kScreenCols);
          },
          record);
      // ESC at once after a failed save leaves without saving, as its message says; the text
      // stays in the history as the file's unsaved text, which the program names as it ends.
      if (failed && keys == 0) {
        if (changed()) {
          std::string where;
          int16_t error = 0;
          app.files.FileKeepCopy(s.CurrentFile, state.image.FileBytes(), where, error);
          // Where it could not be kept, the last record is all there is: it stays.
          keep_record = error != 0;
        }
        break;
      }
      failed = false;
      console.SaveRegion(editor, 1, 1, kScreenRows, kScreenCols);
      console.RestoreRegion(saved, 1, 1, kScreenRows, kScreenCols);
      const int16_t why =
          SaveMemoFile(app.files, name, state.image.FileBytes(), loaded, s.FileError);
      if (why == 0) break;
      console.Sound(kSaveToneHz, kSaveToneTicks);
      // Nothing typed is lost by leaving: an unchanged text leaves at once.
      if (!changed()) break;
      // The editor comes back with its text and cursor, and says why on row 24.
      console.RestoreRegion(editor, 1, 1, kScreenRows, kScreenCols);
      std::string message = "Not saved: ";
      message += SaveFailure(why);
      message += ". ESC again leaves without saving.";
      if (why == dos::kWriteFault) {
        // The file is this editor's own half-written one now: the next try may write over it,
        // and the history holds what it was.
        message = "Not saved, memo may be mixed: aeroscribble --restore " +
                  host::RecoveryBaseName(s.CurrentFile) + ". ESC leaves.";
        int16_t handle = 0, error = 0;
        app.files.FileOpen(name, 0, 0, handle, error);
        if (error == 0) app.files.FileGetStamp(handle, loaded.stamp, error);
        if (handle != 0) app.files.FileClose(handle);
      }
      ShowMessage(console, message);
      failed = true;
    }
  } catch (const host::HangUp&) {
    // Nobody is there to answer: save as ESC would, and keep a changed text that cannot be
    // saved in a recovery copy; the program names it when it ends.
    console.RestoreRegion(saved, 1, 1, kScreenRows, kScreenCols);
    if (SaveMemoFile(app.files, name, state.image.FileBytes(), loaded, s.FileError) != 0 &&
        changed()) {
      std::string where;
      int16_t error = 0;
      app.files.FileKeepCopy(s.CurrentFile, state.image.FileBytes(), where, error);
    } else {
      drop_record();
    }
    app.files.FileUnlock(loaded.lock);
    throw;
  }
  // Saved, or given up by the user.
  if (!keep_record) drop_record();
  leave();
}

}  // namespace aero
