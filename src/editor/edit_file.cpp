#include "editor/edit_file.h"

#include <cstdint>
#include <string>
#include <vector>

#include "editor/edit_loop.h"
#include "editor/screen_map.h"
#include "editor/text_image.h"
#include "services/host/terminal.h"
#include "widgets/bwindow.h"
#include "widgets/text_placement.h"

namespace aero {

namespace {

constexpr int kSaveToneHz = 350;
constexpr double kSaveToneTicks = 2;

// DOS "access denied": the file is there but may not be read.
constexpr int16_t kAccessDenied = 5;

// Reads the file's first ImageSize bytes into the image; a missing file is created and
// filled with the image's zero bytes first. A short read is no error: the missing bytes
// stay NUL. Gives false when the file exists but could not be read: its text is not in
// the image, so the image must not be written over it.
bool Load(App& app, const std::string& name, int16_t size, TextImage& image) {
  Files& files = app.files;
  int16_t& error = app.state.FileError;
  int16_t handle = 0, bytes = 0;
  files.FileOpen(name, 0, 0, handle, error);
  if (error == kAccessDenied) return false;
  if (error != 0) {
    files.FileCreate(name, 0, handle, error);
    // The handle of a new file stands at its end, so the read below delivers nothing.
    if (handle != 0) files.FileWriteBlock(handle, image.FileBytes(), size, bytes, error);
  }
  if (handle == 0) return true;
  files.FileReadBlock(handle, image.FileBytes(), size, bytes, error);
  files.FileClose(handle);
  return error <= 0;
}

// Writes the image's first ImageSize bytes at offset 0. The file is not truncated, so a
// longer file keeps its bytes from ImageSize on. A file that could not be read, a file
// that cannot be reopened, or a write that fails or falls short, sounds the save tone.
void Save(App& app, const std::string& name, int16_t size, const TextImage& image,
          bool loaded) {
  Files& files = app.files;
  int16_t& error = app.state.FileError;
  int16_t handle = 0, bytes = 0;
  if (!loaded) {
    app.console.Sound(kSaveToneHz, kSaveToneTicks);
    return;
  }
  files.FileOpen(name, 2, 0, handle, error);
  if (error != 0) {
    app.console.Sound(kSaveToneHz, kSaveToneTicks);
    return;
  }
  files.FileWriteBlock(handle, image.FileBytes(), size, bytes, error);
  files.FileClose(handle);
  if (error != 0 || bytes < size) app.console.Sound(kSaveToneHz, kSaveToneTicks);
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
  std::vector<uint16_t> saved(RegionSize(1, 1, kScreenRows, kScreenCols));
  console.SaveRegion(saved, 1, 1, kScreenRows, kScreenCols);

  s.WindowTitle = "";
  const auto size = static_cast<int16_t>(RegionSize(EditTop, EditLeft, EditBottom, EditRight));
  const std::string name = s.CurrentFile + '\0';
  EditState state;
  const bool loaded = Load(app, name, size, state.image);

  int16_t style = 2, explode = 0, shadow = -1;
  DrawWindow(console, EditTop, EditLeft, EditBottom, EditRight, style, s.ForeColor, s.BackColor,
             explode, shadow, s.ForeColor, s.WindowTitle);
  PrintCentered(console, EditBottom + 1, " ESCape to Exit ");
  const EditorScreen screen(console, ColorAttribute(s.ForeColor, s.BackColor),
                            ColorAttribute(0, 7));
  screen.DrawAllText(state.image);
  screen.MarkCursor(state.CursorPos);

  auto finish = [&] {
    console.RestoreRegion(saved, 1, 1, kScreenRows, kScreenCols);
    Save(app, name, size, state.image, loaded);
  };
  try {
    EditLoop(app, state, screen);
  } catch (const host::HangUp&) {
    // The terminal is gone: keep the text as ESC would have, then let the program end.
    finish();
    throw;
  }
  finish();
}

}  // namespace aero
