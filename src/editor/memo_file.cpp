#include "editor/memo_file.h"

#include <algorithm>

#include "editor/text_image.h"
#include "pc/dos_errors.h"

namespace aero {

LoadedFile LoadMemoFile(Files& files, const std::string& name, std::span<uint8_t> image,
                        int16_t& error, LoadFor purpose) {
  const bool editing = purpose == LoadFor::kEditing;
  const auto size = static_cast<int16_t>(image.size());
  int16_t handle = 0, bytes = 0, lock_error = 0;
  LoadedFile loaded;
  bool created = false;
  files.FileOpen(name, 0, 0, handle, error);
  if (error == dos::kNotFound && editing) {
    created = true;
    files.FileCreateNew(name, 0, handle, error);
    if (error != 0) {
      // A file there after all was not read: its text must not be written over.
      loaded.why_not = error == dos::kFileExists ? kNotRead : error;
      return loaded;
    }
    // A write that falls short leaves fewer zero bytes, which read back as the same text.
    files.FileWriteBlock(handle, image, size, bytes, error);
  } else if (error != 0) {
    // A name or folder that cannot be used holds no text to keep; anything else may.
    loaded.why_not = error == dos::kPathNotFound ? dos::kPathNotFound : kNotRead;
    return loaded;
  }
  // The stamp comes before the read: a change made while the file is read is then a change.
  if (editing) files.FileGetStamp(handle, loaded.stamp, error);
  if (error == 0 && !created) files.FileReadBlock(handle, image, size, bytes, error);
  if (editing) files.FileLock(handle, loaded.lock, lock_error);
  files.FileClose(handle);
  if (error > 0) {
    // Half a text read before a failure is not the text.
    if (editing) files.FileUnlock(loaded.lock);
    std::fill(image.begin(), image.end(), uint8_t{0});
    loaded.why_not = kNotRead;
    loaded.lock = 0;
    return loaded;
  }
  loaded.ok = true;
  // A host without locks edits unlocked; only another editor's lock keeps this one from saving.
  loaded.in_use = lock_error == dos::kInUse;
  return loaded;
}

int16_t SaveMemoFile(Files& files, const std::string& name, std::span<const uint8_t> image,
                     const LoadedFile& loaded, int16_t& error) {
  if (!loaded.ok) return loaded.why_not;
  if (loaded.in_use) return dos::kInUse;
  files.FileSave(name, image, loaded.stamp, error);
  return error;
}

}  // namespace aero
