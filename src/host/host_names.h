// The host entry that answers to a DOS name, which may differ from it in the case of letters.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pc/names.h"

namespace aero::host {

// The entry of dir that answers to name (only a directory when want_dir), or nullopt. A
// host can hold several entries that differ only in case: the exact spelling wins, else the
// first of them in byte order, which is the all-upper-case spelling when there is one.
std::optional<std::string> FindEntryIgnoringCase(const std::filesystem::path& dir,
                                                 std::string_view name, bool want_dir);

}  // namespace aero::host
