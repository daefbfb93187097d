#include "editor/edit_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/edit_loop.h"
#include "editor/memo_file.h"
#include "editor/screen_map.h"
#include "editor/text_image.h"
#include "pc/dos_errors.h"
#include "pc/failure_words.h"
#include "pc/names.h"
#include "seams/terminal.h"
#include "widgets/bwindow.h"
#include "widgets/text_placement.h"

namespace aero {

namespace {

constexpr int kSaveToneHz = 350;
constexpr double kSaveToneTicks = 2;
constexpr int kMessageRow = 24;

// A message on row 24, over the window's shadow there.
void ShowMessage(Console& console, std::string_view message) {
  console.WriteText(std::string(kScreenCols, ' '), kMessageRow, 1, console.current_attr());
  PrintCentered(console, kMessageRow, message);
}

// The text an open editor holds beside the file: the original bytes, the unsaved record of a
// text that differs from them, and the crash hold. The record holds the text it was last
// written with (the file's while there is none). It is written after a key or in the wait the
// clock makes, when the text changed since and the second of the day is another than the last
// record's (so at most once a second, even while typing goes on), so that a kill or a power cut
// leaves at most the last second or two of typing unrecorded. When no place can take it, row
// 24 says so once.
class Keeper {
 public:
  Keeper(App& app, const std::string& name, std::span<const uint8_t> text, bool loaded)
      : app_(app), name_(name), text_(text), loaded_(loaded) {
    std::ranges::copy(text, original_.begin());
    recorded_ = original_;
    // A crash while the editor is open keeps the text as the file's unsaved record.
    if (loaded_) app_.files.FileHoldText(name_, text_, original_);
  }
  ~Keeper() {
    if (loaded_) app_.files.FileReleaseText();
  }
  Keeper(const Keeper&) = delete;
  Keeper& operator=(const Keeper&) = delete;

  bool changed() const { return !std::ranges::equal(text_, original_); }

  void record() {
    if (!loaded_ || std::ranges::equal(text_, recorded_)) return;
    const TimeOfDay now = app_.keyboard.TimeOfDay();
    if (recorded_at_ && recorded_at_->second == now.second && recorded_at_->minute == now.minute &&
        recorded_at_->hour == now.hour) {
      return;
    }
    recorded_at_ = now;
    if (changed()) {
      int16_t error = 0;
      app_.files.FileKeepUnsaved(name_, text_, error);
      if (error != 0) {
        if (!told_unkept_)
          ShowMessage(app_.console, "No place to keep unsaved text: ESC saves it.");
        told_unkept_ = true;
        return;
      }
    } else {
      app_.files.FileDropUnsaved(name_);
    }
    std::ranges::copy(text_, recorded_.begin());
  }

  // The text could not be saved and the user leaves it: it stays in the history as the file's
  // unsaved text, or where that cannot take it, the last record stays.
  void keep_left_text() {
    if (!changed()) return;
    std::string where;
    int16_t error = 0;
    app_.files.FileKeepCopy(name_, text_, where, error);
    keep_record_ = error != 0;
  }

  // The text was saved or given up: whoever wrote it (a key, the clock's wait, or a crash
  // handler that was called and did not end the program), its record goes.
  void done() {
    if (loaded_ && !keep_record_) app_.files.FileDropUnsaved(name_);
  }

 private:
  App& app_;
  const std::string& name_;
  std::span<const uint8_t> text_;
  bool loaded_;
  std::array<uint8_t, ImageSize> original_{};
  std::array<uint8_t, ImageSize> recorded_{};
  std::optional<TimeOfDay> recorded_at_;
  bool told_unkept_ = false;
  bool keep_record_ = false;
};

// The editor's screen: its title, frame and text, as the file was loaded.
EditorScreen DrawEditor(App& app, const EditState& state, const LoadedFile& loaded) {
  const SharedState& s = app.state;
  Console& console = app.console;
  DrawDialog(console, {EditTop, EditLeft, EditBottom, EditRight},
             {.Fore = s.ForeColor, .Back = s.BackColor});
  PrintCentered(console, EditBottom + 1, " ESCape to Exit ");
  if (loaded.in_use) ShowMessage(console, "In use elsewhere: changes here cannot be saved.");
  const EditorScreen screen(console, ColorAttribute(s.ForeColor, s.BackColor),
                            ColorAttribute(0, 7));
  screen.DrawAllText(state.image);
  screen.MarkCursor(state.CursorPos);
  return screen;
}

// Row 24's words for a save that failed with why.
std::string FailureMessage(int16_t why, const std::string& name) {
  if (why == dos::kWriteFault) {
    // The file is this editor's own half-written one now: the next try may write over it, and
    // the history holds what it was.
    return "Not saved, memo may be mixed: aeroscribble --restore " + pc::RecoveryBaseName(name) +
           ". ESC leaves.";
  }
  return "Not saved: " + std::string(pc::FailureWords(why)) + ". ESC again leaves without saving.";
}

// After a write fault the file holds what this editor wrote: the next save compares with that.
void TakeNewStamp(App& app, const std::string& name, LoadedFile& loaded) {
  int16_t handle = 0, error = 0;
  app.files.FileOpen(name, 0, 0, handle, error);
  if (error == 0) app.files.FileGetStamp(handle, loaded.stamp, error);
  if (handle != 0) app.files.FileClose(handle);
}

// The key loop and the saves, until the text is saved or the user leaves it. saved is the
// screen under the editor, put back whenever it saves.
void EditUntilSaved(App& app, const std::string& name, EditState& state, LoadedFile& loaded,
                    Keeper& keeper, const std::vector<uint16_t>& saved) {
  Console& console = app.console;
  const EditorScreen screen = DrawEditor(app, state, loaded);
  // Row 24 as the editor shows it, to put back over a save failure's message.
  std::vector<uint16_t> message_row(RegionSize(kMessageRow, 1, kMessageRow, kScreenCols));
  console.SaveRegion(message_row, kMessageRow, 1, kMessageRow, kScreenCols);
  std::vector<uint16_t> editor(saved.size());
  bool failed = false;  // the last save failed and its message is on row 24
  for (;;) {
    const int keys = EditLoop(
        app, state, screen,
        [&] {
          if (failed) console.RestoreRegion(message_row, kMessageRow, 1, kMessageRow, kScreenCols);
        },
        [&] { keeper.record(); });
    // ESC at once after a failed save leaves without saving, as its message says; the text
    // stays in the history, which the program names as it ends.
    if (failed && keys == 0) return keeper.keep_left_text();
    failed = false;
    console.SaveRegion(editor, 1, 1, kScreenRows, kScreenCols);
    console.RestoreRegion(saved, 1, 1, kScreenRows, kScreenCols);
    const int16_t why =
        SaveMemoFile(app.files, name, state.image.FileBytes(), loaded, app.state.FileError);
    if (why == 0) return;
    console.Sound(kSaveToneHz, kSaveToneTicks);
    // Nothing typed is lost by leaving: an unchanged text leaves at once.
    if (!keeper.changed()) return;
    // The editor comes back with its text and cursor, and says why on row 24.
    console.RestoreRegion(editor, 1, 1, kScreenRows, kScreenCols);
    if (why == dos::kWriteFault) TakeNewStamp(app, name, loaded);
    ShowMessage(console, FailureMessage(why, name));
    failed = true;
  }
}

}  // namespace

void EditFile(App& app, const std::string& file) {
  // A copy: the name the caller passed (CurrentFile, say) may change while the editor is open.
  const std::string name = file;
  Console& console = app.console;
  console.ClearScreen();
  PrintCentered(console, 1, "AEROSCRIBBLE NOTES EDITOR");
  PrintCentered(console, 2, app.state.BannerText);
  std::vector<uint16_t> saved(RegionSize(1, 1, kScreenRows, kScreenCols));
  console.SaveRegion(saved, 1, 1, kScreenRows, kScreenCols);

  EditState state;
  LoadedFile loaded = LoadMemoFile(app.files, name, state.image.FileBytes(), app.state.FileError,
                                   LoadFor::kEditing);
  Keeper keeper(app, name, state.image.FileBytes(), loaded.ok);
  try {
    EditUntilSaved(app, name, state, loaded, keeper, saved);
  } catch (const HangUp&) {
    // Nobody is there to answer: save as ESC would, and keep a changed text that cannot be
    // saved in the history; the program names it when it ends.
    console.RestoreRegion(saved, 1, 1, kScreenRows, kScreenCols);
    if (SaveMemoFile(app.files, name, state.image.FileBytes(), loaded, app.state.FileError) != 0) {
      keeper.keep_left_text();
    }
    keeper.done();
    app.files.FileUnlock(loaded.lock);
    throw;
  }
  keeper.done();
  console.RestoreRegion(saved, 1, 1, kScreenRows, kScreenCols);
  app.files.FileUnlock(loaded.lock);
}

}  // namespace aero
