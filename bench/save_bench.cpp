// Times the save of a 1278-byte memo through the host file system, flushes included, on the
// disk of the directory given (the current one by default): the median and the 90th
// percentile of many saves, each of a changed image, in microseconds. With VERSIONS, the
// history keeps exactly that many versions of the memo (AEROSCRIBBLE_HISTORY_VERSIONS, and
// AEROSCRIBBLE_HISTORY_DAYS 0), and as many saves as fill it come first, not timed.
// Usage: save_bench [DIR] [SAVES] [VERSIONS]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/posix_file_system.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path where = fs::absolute(argc > 1 ? fs::path(argv[1]) : fs::current_path());
  const int saves = argc > 2 ? std::atoi(argv[2]) : 300;
  const int versions = argc > 3 ? std::atoi(argv[3]) : -1;
  std::string templ = (where / "save-bench.XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) {
    std::perror(templ.c_str());
    return 1;
  }
  const fs::path dir = templ;
  const fs::path data = dir / "data";
  fs::create_directories(data);
  std::string image(1278, '\0');
  std::ofstream(data / "MEMO1.MEM", std::ios::binary) << image;
  const std::string state = (dir / "state").string();
  aero::host::PosixFileSystem files(data,
                                    [&](const std::string& key) -> std::optional<std::string> {
                                      if (key == "XDG_STATE_HOME") return state;
                                      if (versions >= 0 && key == "AEROSCRIBBLE_HISTORY_VERSIONS")
                                        return std::to_string(versions);
                                      if (versions >= 0 && key == "AEROSCRIBBLE_HISTORY_DAYS")
                                        return "0";
                                      const char* value = std::getenv(key.c_str());
                                      if (value == nullptr) return std::nullopt;
                                      return std::string(value);
                                    });
  std::vector<double> us;
  // The first save replaces an image of NULs, which the history does not keep.
  const int filling = versions >= 0 ? versions + 1 : 0;
  for (int i = 0; i < filling + saves; ++i) {
    int handle = 0;
    aero::FileStamp loaded;
    if (files.open("MEMO1.MEM", 0, handle) != 0 || files.stamp(handle, loaded) != 0) return 1;
    files.close(handle);
    image[static_cast<size_t>(i % 1260)] = static_cast<char>('A' + i % 26);
    const auto span = std::span(reinterpret_cast<const uint8_t*>(image.data()), image.size());
    const auto start = std::chrono::steady_clock::now();
    const int code = files.save("MEMO1.MEM", span, loaded);
    const auto end = std::chrono::steady_clock::now();
    if (code != 0) {
      std::fprintf(stderr, "save_bench: save failed with code %d\n", code);
      return 1;
    }
    if (i >= filling) us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  // What the state directory holds after the saves (the history, where there is one).
  size_t kept = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir / "state", ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) ++kept;
  }
  fs::remove_all(dir);
  std::sort(us.begin(), us.end());
  std::printf(
      "save of a 1278-byte memo (%d saves, %s): median %.0f us, p90 %.0f us, %zu files kept in "
      "the state directory\n",
      saves, where.c_str(), us[us.size() / 2], us[us.size() * 9 / 10], kept);
  return 0;
}
