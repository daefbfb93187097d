// The order of a save's steps, the same on every system: so that no end of a save, at any
// step, loses the old text or leaves a mixed file, and no save replaces another program's edit.
//
//   1. the file as it is now: refused (34) when it is not the file that was loaded;
//   2. the new bytes: the image, then the old file's bytes after it (a save keeps a tail);
//   3. the old bytes an entry of the history, when they differ and are not all NUL (a memo
//      just made): nothing is changed when no place keeps them;
//   4. a file of several names is written where it is (its other names stay one file);
//      otherwise the new bytes go whole to a new file beside it, flushed;
//   5. the last look: refused when another program changed the file meanwhile;
//   6. the new file in the old one's place, and its folder flushed.
//
// Each file system gives the steps as its system takes them (SaveSteps); SaveInOrder takes them
// in this order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "seams/file_system.h"

namespace aero::store {

class SaveSteps {
 public:
  virtual ~SaveSteps() = default;
  // The file as it is now: its stamp, how many names it has and all of its bytes. 0 or a DOS
  // code.
  virtual int read_old(FileStamp& now, int& names, std::vector<uint8_t>& bytes) = 0;
  // Keeps old, the bytes the save replaces, as an entry of the history: 0, or dos::kNotKept
  // (or another DOS code) when it cannot.
  virtual int keep_old(std::span<const uint8_t> old) = 0;
  // Writes bytes over the file where it is, flushed, old put back when that fails (29 when
  // even that fails).
  virtual int write_in_place(std::span<const uint8_t> bytes, std::span<const uint8_t> old) = 0;
  // Writes bytes whole to a new file beside the old one, flushed; taken away again on any
  // failure. kInPlace when the new file could not be what the old one is (its owner, its
  // access list, a folder that takes no new names), so that the file is written in place.
  virtual int write_new(std::span<const uint8_t> bytes) = 0;
  // The file's stamp now, for the last look.
  virtual int stamp_now(FileStamp& now) = 0;
  // Puts the new file in the old one's place and flushes the folder; the new file is taken
  // away when that fails.
  virtual int put_in_place() = 0;
  // Takes the new file away: the save does not go on.
  virtual void drop_new() = 0;
};

// Not a DOS code: write_new says the file must be written in place.
inline constexpr int kInPlace = -2000;

// Saves image over the file of steps, as the comment above says; with keep_tail the old file's
// bytes after the image stay. 0 or a DOS code.
int SaveInOrder(SaveSteps& steps, std::span<const uint8_t> image, const FileStamp& loaded,
                bool keep_tail);

}  // namespace aero::store
