/*
 * Offers DOS-style file calls with 16-bit arguments and error outputs on top of the file system
 * fs_. Names are cut at a NUL before they are passed on, and block reads and writes share
 * BlockTransfer, which also reports short transfers. A search works on a stored list: FindFirst
 * fills it, FindNext steps through it, and FoundAttribute and FoundName describe the entry reached
 * last. GetRecord and PutRecord touch no file; they copy records of fixed length out of and into a
 * block in memory.
 */
#include "services/files.h"

#include <algorithm>
#include <cstring>

#include "pc/dos_errors.h"
#include "pc/names.h"

namespace aero {
namespace {

// DOS byte counts are unsigned 16-bit; a transfer never reaches past the caller's block.
int TransferSize(int16_t count, size_t block_size) {
  // A count of -1 asks for 65535 bytes; with a block of 512 bytes the transfer is then limited to
  // 512.
  return static_cast<int>(std::min<size_t>(static_cast<uint16_t>(count), block_size));
}

// The outputs of a block transfer: what moved, and 0, -1 for a short transfer or the code
// of a failure. A count of 0 moves nothing and leaves both outputs as they were (a DOS write
// of 0 bytes would truncate the file at its position; this one does nothing).
template <typename Transfer>
void BlockTransfer(int16_t count, int16_t& bytes, int16_t& error, Transfer transfer) {
  if (count == 0) return;
  int done = 0;
  const int code = transfer(done);
  if (code != 0) {
    bytes = 0;
    error = static_cast<int16_t>(code);
    return;
  }
  // The number moved keeps the unsigned 16-bit form: 40000 bytes come back as -25536, which the
  // caller has to read as unsigned.
  bytes = static_cast<int16_t>(done);
  // The comparison is with the count asked for, not the limited one, so asking for 512 bytes with
  // a block of 256 is short even when all 256 moved.
  error = done == static_cast<uint16_t>(count) ? dos::kNoError : dos::kShortTransfer;
}

}  // namespace

void Files::FileOpen(std::string_view name, int16_t access, int16_t /*share*/, int16_t& handle,
                     int16_t& error) {
  int h = 0;
  // Only the two low bits of access go on, so 66 opens as 2, read and write. The share argument
  // has no effect.
  int code = fs_.open(pc::NameBeforeNul(name), access & 3, h);
  handle = code == 0 ? static_cast<int16_t>(h) : 0;
  error = static_cast<int16_t>(code);
}

void Files::FileCreate(std::string_view name, int16_t attr, int16_t& handle, int16_t& error) {
  int h = 0;
  int code = fs_.create(pc::NameBeforeNul(name), attr, h);
  handle = code == 0 ? static_cast<int16_t>(h) : 0;
  error = static_cast<int16_t>(code);
}

void Files::FileCreateNew(std::string_view name, int16_t attr, int16_t& handle, int16_t& error) {
  int h = 0;
  int code = fs_.create_new(pc::NameBeforeNul(name), attr, h);
  handle = code == 0 ? static_cast<int16_t>(h) : 0;
  error = static_cast<int16_t>(code);
}

void Files::FileReadBlock(int16_t handle, std::span<uint8_t> block, int16_t count, int16_t& bytes,
                          int16_t& error) {
  BlockTransfer(count, bytes, error, [&](int& done) {
    return fs_.read(handle, block.data(), TransferSize(count, block.size()), done);
  });
}

void Files::FileWriteBlock(int16_t handle, std::span<const uint8_t> block, int16_t count,
                           int16_t& bytes, int16_t& error) {
  BlockTransfer(count, bytes, error, [&](int& done) {
    return fs_.write(handle, block.data(), TransferSize(count, block.size()), done);
  });
}

void Files::FileClose(int16_t handle) { fs_.close(handle); }

void Files::FileGetStamp(int16_t handle, FileStamp& stamp, int16_t& error) {
  error = static_cast<int16_t>(fs_.stamp(handle, stamp));
}

void Files::FileLock(int16_t handle, int16_t& lock, int16_t& error) {
  int l = 0;
  int code = fs_.lock(handle, l);
  lock = code == 0 ? static_cast<int16_t>(l) : 0;
  error = static_cast<int16_t>(code);
}

void Files::FileUnlock(int16_t lock) {
  // FileLock leaves 0 when it fails, so its output can be passed here either way.
  if (lock != 0) fs_.unlock(lock);
}

void Files::FileSave(std::string_view name, std::span<const uint8_t> image, const FileStamp& loaded,
                     int16_t& error) {
  error = static_cast<int16_t>(fs_.save(pc::NameBeforeNul(name), image, loaded));
}

void Files::FileKeepCopy(std::string_view name, std::span<const uint8_t> image, std::string& where,
                         int16_t& error) {
  error = static_cast<int16_t>(fs_.keep_copy(pc::NameBeforeNul(name), image, where));
}

void Files::FileKeepUnsaved(std::string_view name, std::span<const uint8_t> image, int16_t& error) {
  // FileSystem's own keep_unsaved does nothing and returns 0, so 0 tells of a kept record only
  // where the file system overrides it.
  error = static_cast<int16_t>(fs_.keep_unsaved(pc::NameBeforeNul(name), image));
}

void Files::FileDropUnsaved(std::string_view name) { fs_.drop_unsaved(pc::NameBeforeNul(name)); }

void Files::FileHoldText(std::string_view name, std::span<const uint8_t> image,
                         std::span<const uint8_t> original) {
  fs_.hold_text(pc::NameBeforeNul(name), image, original);
}

void Files::FileReleaseText() { fs_.release_text(); }

void Files::FileDelete(std::string_view name, int16_t& error) {
  error = static_cast<int16_t>(fs_.remove(pc::NameBeforeNul(name)));
}

void Files::FileRename(std::string_view old_name, std::string_view new_name, int16_t& error) {
  error =
      static_cast<int16_t>(fs_.rename(pc::NameBeforeNul(old_name), pc::NameBeforeNul(new_name)));
}

int16_t Files::FindFirst(std::string_view pattern, int16_t mask) {
  // Only an empty pattern is refused before any search; one that a NUL cuts to nothing is a
  // search for nothing.
  if (pattern.empty()) return dos::kNoPattern;
  // An empty pattern has returned by now and left the previous search as it was, so FindNext would
  // go on with that one.
  std::vector<DirEntry> found;
  int code = fs_.find(pc::NameBeforeNul(pattern), static_cast<uint8_t>(mask), found);
  // Makes sure that a code of 0 means at least one entry, which the access to the first one below
  // needs.
  if (code == 0 && found.empty()) code = dos::kNoMoreFiles;
  // A failed search empties the list, so FindNext then reports no more files; entry_ still holds
  // the entry found before.
  found_ = code == 0 ? std::move(found) : std::vector<DirEntry>{};
  current_ = 0;
  if (code != 0) return static_cast<int16_t>(code);
  entry_ = found_[current_++];
  return 0;
}

int16_t Files::FindNext() {
  if (current_ >= found_.size()) return dos::kNoMoreFiles;
  entry_ = found_[current_++];
  return 0;
}

uint8_t Files::FoundAttribute() const { return entry_.attr; }

int16_t Files::FoundName(std::string& dest) const {
  // The longest 8.3 name takes 8 + 1 + 3 = 12 characters.
  if (dest.size() < 12) return -1;
  size_t n = std::min<size_t>(entry_.name.size(), 12);
  std::copy_n(entry_.name.begin(), n, dest.begin());
  // Characters of dest past n keep their old content, so the caller needs this length to cut the
  // name: MEMO1.MEM gives 9.
  return static_cast<int16_t>(n);
}

void GetRecord(std::span<const uint8_t> block, int i, std::string& dest) {
  // Records count from 1 and the size of dest is the record length: record 3 of 70 bytes starts at
  // 2 * 70 = 140. The caller must size dest before the call.
  int64_t offset = (int64_t{i} - 1) * static_cast<int64_t>(dest.size());
  for (size_t k = 0; k < dest.size(); ++k) {
    int64_t at = offset + static_cast<int64_t>(k);
    // Places outside the block leave dest as it was: record 0 copies nothing, and a record that
    // the block's end cuts is filled only in part.
    if (at >= 0 && at < static_cast<int64_t>(block.size())) dest[k] = static_cast<char>(block[at]);
  }
}

void PutRecord(std::span<uint8_t> block, int i, std::string_view source) {
  // The length of source sets the spacing, so it must be the full record length: 60 bytes given
  // for record 3 would go to offset 120, not 140.
  int64_t offset = (int64_t{i} - 1) * static_cast<int64_t>(source.size());
  for (size_t k = 0; k < source.size(); ++k) {
    int64_t at = offset + static_cast<int64_t>(k);
    if (at >= 0 && at < static_cast<int64_t>(block.size())) {
      block[at] = static_cast<uint8_t>(source[k]);
    }
  }
}

}  // namespace aero
