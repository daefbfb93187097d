// The scratch directory of an end-to-end test: a new directory under /tmp, removed with all
// it holds (and its state directory beside it) when the test ends, with the few file
// operations the tests need.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace aero::e2e {

// A memo image: text at its start, NUL to its 1278 bytes, and a tail after them.
inline std::string Memo(const std::string& text, const std::string& tail = "") {
  std::string bytes(1278, '\0');
  bytes.replace(0, text.size(), text);
  return bytes + tail;
}

class Scratch {
 public:
  // Who may look into the directory: only its owner (as mkdtemp makes it), or everyone, for
  // tests whose program runs as another user.
  enum class Access { kOwner, kEveryone };

  explicit Scratch(Access access = Access::kOwner) {
    char templ[] = "/tmp/aero-e2e-XXXXXX";
    dir_ = mkdtemp(templ);
    namespace fs = std::filesystem;
    if (access == Access::kEveryone) {
      fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    }
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    std::filesystem::remove_all(state_dir(), ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  // The directory beside it that a test gives the program as XDG_STATE_HOME, where the
  // history of the scratch directory goes; removed with it.
  std::filesystem::path state_dir() const {
    return dir_.parent_path() / (dir_.filename().string() + "-state");
  }
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }

  // Writes a file (its folders made as needed), with the given permissions when not nullopt.
  void write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(path(name).parent_path());
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  void write(const std::string& name, const std::string& bytes,
             std::filesystem::perms perms) const {
    write(name, bytes);
    std::filesystem::permissions(path(name), perms);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
  // The names in the directory, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(dir_))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // An XRPARM.OVL in folder (the directory itself when empty) with the banner and colours.
  void configure(int fore = 15, int back = 1, const std::string& banner = "DEMO BANNER",
                 const std::string& folder = "") const {
    write((folder.empty() ? "" : folder + "/") + "XRPARM.OVL",
          "\"\"\r\nx\r\nx\r\nx\r\n\"" + banner + "\"\r\n" + std::to_string(fore) + "\r\n" +
              std::to_string(back) + "\r\nx\r\n");
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace aero::e2e
