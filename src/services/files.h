// File, directory and record services. Every file operation reports its outcome in
// the caller's error variable (FileError): 0 success, -1 a short transfer, otherwise
// the DOS error code. None of them raises.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "seams/file_system.h"

namespace aero {

// Names are the program's own strings, without a NUL. This is the one place where a name
// meets the DOS rule that it ends at its first NUL: a name that holds one is cut there
// before it goes on to the file system, which never sees a NUL.
class Files {
 public:
  explicit Files(FileSystem& fs) : fs_(fs) {}

  // access: low 2 bits (0 read, 1 write, 2 read/write); share is accepted and ignored.
  void FileOpen(std::string_view name, int16_t access, int16_t share, int16_t& handle,
                int16_t& error);
  void FileCreate(std::string_view name, int16_t attr, int16_t& handle, int16_t& error);
  // As FileCreate, but only when nothing of that name exists (error 80 when something does):
  // the create that never empties a file.
  void FileCreateNew(std::string_view name, int16_t attr, int16_t& handle, int16_t& error);
  // Count 0 changes nothing, not even the outputs.
  void FileReadBlock(int16_t handle, std::span<uint8_t> block, int16_t count, int16_t& bytes,
                     int16_t& error);
  void FileWriteBlock(int16_t handle, std::span<const uint8_t> block, int16_t count, int16_t& bytes,
                      int16_t& error);
  void FileClose(int16_t handle);
  // What the open file is now, for FileSave to tell whether another program changed it.
  void FileGetStamp(int16_t handle, FileStamp& stamp, int16_t& error);
  // An advisory lock on the open file, held until FileUnlock even after FileClose; error 32
  // when another program holds it (lock is then 0).
  void FileLock(int16_t handle, int16_t& lock, int16_t& error);
  void FileUnlock(int16_t lock);
  // Writes image over the first bytes of the existing file, keeping its bytes after them,
  // all or nothing. error 2 when the file is gone, 3 when its name cannot be used, 5 when it
  // may not be written, 34 when it is no longer as loaded, 39 when the disk is full.
  void FileSave(std::string_view name, std::span<const uint8_t> image, const FileStamp& loaded,
                int16_t& error);
  // Keeps image, a text of the file that could not be saved, for good (the file's unsaved
  // record, or a recovery copy); where is the host path it went to.
  void FileKeepCopy(std::string_view name, std::span<const uint8_t> image, std::string& where,
                    int16_t& error);
  // The editor's text of the file while it differs from the file: it replaces the last record
  // of it, so that a sudden end leaves it restorable.
  void FileKeepUnsaved(std::string_view name, std::span<const uint8_t> image, int16_t& error);
  // The text was saved or given up: its record goes.
  void FileDropUnsaved(std::string_view name);
  // While an editor is open: a crash keeps image as the file's unsaved record unless it still
  // equals original. image must stay valid until FileReleaseText.
  void FileHoldText(std::string_view name, std::span<const uint8_t> image,
                    std::span<const uint8_t> original);
  void FileReleaseText();
  void FileDelete(std::string_view name, int16_t& error);
  void FileRename(std::string_view old_name, std::string_view new_name, int16_t& error);

  // Directory search: one search state for the whole program.
  int16_t FindFirst(std::string_view pattern, int16_t mask);
  int16_t FindNext();
  uint8_t FoundAttribute() const;
  // Copies the current entry's name into the front of dest (at least 12 characters long,
  // else -1 and nothing copied); returns the name's length.
  int16_t FoundName(std::string& dest) const;

 private:
  FileSystem& fs_;
  std::vector<DirEntry> found_;  // what the last search found
  size_t current_ = 0;           // index in found_ of the next entry FindNext gives
  DirEntry entry_;               // the current entry (empty name before any search)
};

// Record i (from 1) of length L is bytes (i - 1) * L .. i * L - 1 of the block; L is the
// length of the string passed. Bytes that would lie outside the block are not touched.
void GetRecord(std::span<const uint8_t> block, int i, std::string& dest);
void PutRecord(std::span<uint8_t> block, int i, std::string_view source);

}  // namespace aero
