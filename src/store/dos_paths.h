// How a DOS name finds its file, on every system: its drive, its folders and its 8.3 last
// part. "\" and "/" both separate folders; "X:" (any letter, either case) names the folder in
// the setting AEROSCRIBBLE_DRIVE_X when that is set and not empty, else what the system makes
// of the drive (the current directory on Linux, the real drive on Windows); a name without a
// drive starts at the current directory. "." and ".." are taken by name, never above the
// drive's root. An empty folder part, a ".." above the root, a folder that is not there or a
// last part that is no DOS name (no DOS pattern, for a search) gives 3.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "seams/environment.h"

namespace aero::store {

struct DosWalk {
  int error = 0;                      // the DOS code when the name cannot be used
  char drive = 0;                     // the drive's letter in upper case; 0 for none
  std::optional<std::string> mapped;  // AEROSCRIBBLE_DRIVE_X, when set and not empty
  std::vector<std::string> folders;   // the folders below the drive's root, as found
  std::string last;                   // the last part as given
  bool missing_folder = false;        // a folder of the name is not there
};

// Finds the folder part in the folders walk.folders of the drive walk names: its name as the
// system has it, or nullopt when there is none. Never given an empty part, ".", or "..".
using FindFolder =
    std::function<std::optional<std::string>(const DosWalk& walk, std::string_view part)>;

// Walks name (up to a NUL, if it has one) as the rules above say.
DosWalk WalkDosName(std::string_view name, bool pattern, const Environment& env,
                    const FindFolder& find);

}  // namespace aero::store
