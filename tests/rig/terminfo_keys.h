// The key strings of any terminfo entry, for the tests and fuzz targets that decode the keys
// of terminals other than the one they run in.
#pragma once

#include <optional>
#include <vector>

#include "host/terminfo_strings.h"

namespace aero::rig {

// The key capabilities of the named terminfo entry, read with setupterm; nullopt when the
// entry is unknown. Replaces the current terminal: not for use while a screen is up.
std::optional<std::vector<host::KeyString>> ReadKeyStringsOf(const char* term);

}  // namespace aero::rig
