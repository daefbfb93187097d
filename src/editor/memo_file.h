// The file of a memo or help text: its first ImageSize bytes read into an image for the
// editor or for printing, and written back by the editor.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pc/dos_errors.h"
#include "services/files.h"

namespace aero {

// Not a DOS code: the file is there but its text could not be read (dos_errors.h).
inline constexpr int16_t kNotRead = dos::kNotRead;

// What the load found, for the save.
struct LoadedFile {
  bool ok = false;      // the image holds the file's text (or the new file's zero bytes)
  int16_t why_not = 0;  // when not ok: kNotRead, or the code of the create that failed
  FileStamp stamp;      // the file as it was read
  int16_t lock = 0;     // the advisory lock held while the editor is open
  bool in_use = false;  // another editor holds the lock: this one may not save
};

// What a load is for. Editing creates a file that does not exist, takes the file's stamp for
// the save and locks the file; printing never creates or changes a file and takes neither.
enum class LoadFor { kEditing, kPrinting };

// Reads the file's first ImageSize bytes into image (ImageSize bytes, all NUL). For editing,
// only a file that does not exist is created, with an exclusive create, and filled with the
// image's zero bytes. A short read is no error: the missing bytes stay NUL. Any other failure
// leaves the file alone and the image empty, and marks it as not loaded, so that it is never
// written over the file; error holds the file service's status. A file loaded for editing is
// locked until FileUnlock(lock); one that another editor holds is in use.
LoadedFile LoadMemoFile(Files& files, const std::string& name, std::span<uint8_t> image,
                        int16_t& error, LoadFor purpose);

// Writes the image's first ImageSize bytes over the file, which keeps its bytes from
// ImageSize on, all or nothing. 0, or why nothing was written; error holds the status of the
// file service when it was called.
int16_t SaveMemoFile(Files& files, const std::string& name, std::span<const uint8_t> image,
                     const LoadedFile& loaded, int16_t& error);

}  // namespace aero
