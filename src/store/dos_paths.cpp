/*
 * Resolves a DOS name part by part through the caller's folder lookup, stopping at the first part
 * that fails, so folders may be incomplete when error is set.
 */
#include "store/dos_paths.h"

#include "pc/dos_errors.h"
#include "pc/names.h"

namespace aero::store {

DosWalk WalkDosName(std::string_view name, bool pattern, const Environment& env,
                    const FindFolder& find) {
  DosWalk w;
  const pc::DosPath path = pc::SplitDosPath(pc::NameBeforeNul(name));
  w.last = std::string(path.last);
  if (path.drive != 0) {
    w.drive = pc::AsciiUpper(path.drive);
    std::optional<std::string> dir = env(std::string("AEROSCRIBBLE_DRIVE_") + w.drive);
    if (dir && !dir->empty()) w.mapped = std::move(dir);
  }
  // ".." is taken by name, so no name climbs above the drive's root.
  for (std::string_view part : path.folders) {
    if (part == ".") continue;
    if (part == "..") {
      if (w.folders.empty()) {
        w.error = dos::kPathNotFound;
        return w;
      }
      // In "A\B\..\C", B must exist before it is dropped; C is then looked up in A.
      w.folders.pop_back();
      continue;
    }
    // An empty part never reaches find and leaves missing_folder false, which tells a malformed
    // name from an absent folder.
    std::optional<std::string> found;
    if (!part.empty()) found = find(w, part);
    if (!found) {
      w.error = dos::kPathNotFound;
      w.missing_folder = !part.empty();
      return w;
    }
    w.folders.push_back(std::move(*found));
  }
  if (!(pattern ? pc::IsDosPattern(w.last) : pc::IsDosName(w.last))) w.error = dos::kPathNotFound;
  return w;
}

}  // namespace aero::store
