// The file system seam. Names are DOS paths ("C:\FLY\MEMO1.MEM", "AHELP.HLP"); every
// result is a DOS error code, 0 for success (2 not found, 3 path not found, 5 access
// denied, ...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace aero::host {

struct DirEntry {
  std::string name;  // upper case 8.3 name, no path
  uint8_t attr = 0;  // DOS attribute bits: 1 read-only, 2 hidden, 4 system, 16 directory, 32 archive
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // access: 0 read, 1 write, 2 read and write. handle is nonzero on success.
  virtual int open(std::string_view name, int access, int& handle) = 0;
  // Creates the file, or empties an existing one, and opens it for reading and writing.
  virtual int create(std::string_view name, int attr, int& handle) = 0;
  // Transfers up to count bytes at the handle's position; done is what moved.
  virtual int read(int handle, uint8_t* buf, int count, int& done) = 0;
  virtual int write(int handle, const uint8_t* buf, int count, int& done) = 0;
  virtual void close(int handle) = 0;
  virtual int remove(std::string_view name) = 0;
  // Never replaces an existing file (5 when the target exists).
  virtual int rename(std::string_view from, std::string_view to) = 0;
  // Every entry of the pattern's directory whose name matches the pattern's last part
  // ("*" and "?" in the 8.3 sense) and whose attribute the mask allows, in directory
  // order. 0 when something was found, 18 when nothing matched, 3 for a missing directory.
  virtual int find(std::string_view pattern, uint8_t mask, std::vector<DirEntry>& out) = 0;
};

}  // namespace aero::host
