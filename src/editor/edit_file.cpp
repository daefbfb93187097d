#include "editor/edit_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/edit_loop.h"
#include "editor/screen_map.h"
#include "editor/text_image.h"
#include "services/host/dos_errors.h"
#include "services/host/recovery.h"
#include "services/host/terminal.h"
#include "widgets/bwindow.h"
#include "widgets/text_placement.h"

namespace aero {

namespace {

constexpr int kSaveToneHz = 350;
constexpr double kSaveToneTicks = 2;
constexpr int kMessageRow = 24;

// Not a DOS code: the file is there but its text could not be read, so the image must never
// be written over it.
constexpr int16_t kNotRead = -2;

// What the load found, for the save.
struct Loaded {
  bool ok = false;        // the image holds the file's text (or the new file's zero bytes)
  int16_t why_not = 0;    // when not ok: kNotRead, or the code of the create that failed
  host::FileStamp stamp;  // the file as it was read
  int16_t lock = 0;       // the advisory lock held while the editor is open
  bool in_use = false;    // another editor holds the lock: this one may not save
};

// Why a save failed, as row 24 says it.
std::string_view SaveFailure(int16_t code) {
  switch (code) {
    case kNotRead:
      return "the file could not be read";
    case dos::kNotFound:
      return "the file is gone";
    case dos::kPathNotFound:
      return "the folder or name cannot be used";
    case dos::kNoHandles:
      return "too many files are open";
    case dos::kAccessDenied:
      return "the file is read-only";
    case dos::kInUse:
      return "it is in use elsewhere";
    case dos::kChanged:
      return "it was changed elsewhere";
    case dos::kShortTransfer:
    case dos::kDiskFull:
      return "the disk is full";
    default:
      return "the disk reported an error";
  }
}

// A message on row 24, over the window's shadow there.
void ShowMessage(Console& console, std::string_view message) {
  console.WriteText(std::string(kScreenCols, ' '), kMessageRow, 1, console.current_attr());
  PrintCentered(console, kMessageRow, message);
}

// Reads the file's first ImageSize bytes into the image. Only a file that does not exist is
// created, with an exclusive create, and filled with the image's zero bytes. A short read is
// no error: the missing bytes stay NUL. Any other failure leaves the file alone and the image
// empty, and marks it as not loaded, so that it is never written over the file. A file that
// was loaded is locked while the editor is open; one that another editor holds is in use.
Loaded Load(App& app, const std::string& name, int16_t size, TextImage& image) {
  Files& files = app.files;
  int16_t& error = app.state.FileError;
  int16_t handle = 0, bytes = 0, lock_error = 0;
  Loaded loaded;
  bool created = false;
  files.FileOpen(name, 0, 0, handle, error);
  if (error == dos::kNotFound) {
    created = true;
    files.FileCreateNew(name, 0, handle, error);
    if (error != 0) {
      // A file there after all was not read: its text must not be written over.
      loaded.why_not = error == dos::kFileExists ? kNotRead : error;
      return loaded;
    }
    // A write that falls short leaves fewer zero bytes, which read back as the same text.
    files.FileWriteBlock(handle, image.FileBytes(), size, bytes, error);
  } else if (error != 0) {
    // A name or folder that cannot be used holds no text to keep; anything else may.
    loaded.why_not = error == dos::kPathNotFound ? dos::kPathNotFound : kNotRead;
    return loaded;
  }
  // The stamp comes before the read: a change made while the file is read is then a change.
  files.FileGetStamp(handle, loaded.stamp, error);
  if (error == 0 && !created) files.FileReadBlock(handle, image.FileBytes(), size, bytes, error);
  files.FileLock(handle, loaded.lock, lock_error);
  files.FileClose(handle);
  if (error > 0) {
    files.FileUnlock(loaded.lock);
    std::fill(image.bytes.begin(), image.bytes.end(), uint8_t{0});
    loaded.why_not = kNotRead;
    loaded.lock = 0;
    return loaded;
  }
  loaded.ok = true;
  // A host without locks edits unlocked; only another editor's lock keeps this one from saving.
  loaded.in_use = lock_error == dos::kInUse;
  return loaded;
}

// Writes the image's first ImageSize bytes over the file, which keeps its bytes from
// ImageSize on, all or nothing. 0, or why nothing was written.
int16_t Save(App& app, const std::string& name, const TextImage& image, const Loaded& loaded) {
  if (!loaded.ok) return loaded.why_not;
  if (loaded.in_use) return dos::kInUse;
  app.files.FileSave(name, image.FileBytes(), loaded.stamp, app.state.FileError);
  return app.state.FileError;
}

}  // namespace

void EditFile(App& app) {
  SharedState& s = app.state;
  Console& console = app.console;
  if (s.SkipEditor != 0) {
    s.SkipEditor = 0;
    return;
  }

  console.ClearScreen();
  PrintCentered(console, 1, "AEROSCRIBBLE NOTES EDITOR");
  PrintCentered(console, 2, s.BannerText);
  const int screen_cells = RegionSize(1, 1, kScreenRows, kScreenCols);
  std::vector<uint16_t> saved(screen_cells);
  console.SaveRegion(saved, 1, 1, kScreenRows, kScreenCols);

  s.WindowTitle = "";
  const auto size = static_cast<int16_t>(RegionSize(EditTop, EditLeft, EditBottom, EditRight));
  const std::string name = s.CurrentFile + '\0';
  EditState state;
  const Loaded loaded = Load(app, name, size, state.image);
  std::array<uint8_t, ImageSize> original{};
  std::ranges::copy(state.image.FileBytes(), original.begin());
  auto changed = [&] { return !std::ranges::equal(state.image.FileBytes(), original); };
  // A crash while the editor is open keeps the text in a recovery copy.
  const host::CrashTextHold crash_hold(s.CurrentFile, state.image.FileBytes(), original);

  int16_t style = 2, explode = 0, shadow = -1;
  DrawWindow(console, EditTop, EditLeft, EditBottom, EditRight, style, s.ForeColor, s.BackColor,
             explode, shadow, s.ForeColor, s.WindowTitle);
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
  try {
    for (;;) {
      const int keys = EditLoop(app, state, screen, [&] {
        if (failed) console.RestoreRegion(message_row, kMessageRow, 1, kMessageRow, kScreenCols);
      });
      // ESC at once after a failed save leaves without saving, as its message says.
      if (failed && keys == 0) break;
      failed = false;
      console.SaveRegion(editor, 1, 1, kScreenRows, kScreenCols);
      console.RestoreRegion(saved, 1, 1, kScreenRows, kScreenCols);
      const int16_t why = Save(app, name, state.image, loaded);
      if (why == 0) break;
      console.Sound(kSaveToneHz, kSaveToneTicks);
      // Nothing typed is lost by leaving: an unchanged text leaves at once.
      if (!changed()) break;
      // The editor comes back with its text and cursor, and says why on row 24.
      console.RestoreRegion(editor, 1, 1, kScreenRows, kScreenCols);
      std::string message = "Not saved: ";
      message += SaveFailure(why);
      message += ". ESC again leaves without saving.";
      ShowMessage(console, message);
      failed = true;
    }
  } catch (const host::HangUp&) {
    // Nobody is there to answer: save as ESC would, and keep a changed text that cannot be
    // saved in a recovery copy; the program names it when it ends.
    console.RestoreRegion(saved, 1, 1, kScreenRows, kScreenCols);
    if (Save(app, name, state.image, loaded) != 0 && changed()) {
      std::string where;
      int16_t error = 0;
      app.files.FileKeepCopy(s.CurrentFile, state.image.FileBytes(), where, error);
    }
    app.files.FileUnlock(loaded.lock);
    throw;
  }
  leave();
}

}  // namespace aero
