// The history's command-line forms in a build that keeps no history yet (the Windows build):
// each says so and ends with the status of a usage error. The build picks this file or
// history_command.cpp.
#include <cstdio>
#include <string>

#include "history_command.h"

namespace aero {

namespace {

int NotInThisBuild(const char* option) {
  std::fprintf(stderr, "aeroscribble: %s: not in this build\n", option);
  return 2;
}

}  // namespace

int ShowHistory(const std::string& /*name*/) { return NotInThisBuild("--history"); }

int RestoreFromHistory(const std::string& /*name*/, const std::string& /*number*/) {
  return NotInThisBuild("--restore");
}

int ShowHistoryText(const std::string& /*name*/, const std::string& /*number*/) {
  return NotInThisBuild("--entry");
}

}  // namespace aero
