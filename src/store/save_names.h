// The names a save gives its new file before the rename, on every system: beside the file,
// hidden from DOS listings (they start with a dot), and telling which host and process wrote
// them, so that the listing of the folder can take away what a killed save left.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace aero::store {

// ".NAME.aeroscribble-HOST-PID-N" for the file name, host a plain host name (PlainHostName).
std::string SaveTempName(std::string_view file, std::string_view host, long pid, unsigned n);

// Whether name is a new file that a save on this host left behind when its program was killed
// before the rename: one of a process that no longer runs (gone says), or under this process's
// own number self, which an earlier program had before a restart (this one leaves none).
// Another host's are never stale, whatever their numbers: its saves may be under way.
bool IsStaleSaveTemp(std::string_view name, std::string_view host, long self,
                     const std::function<bool(long pid)>& gone);

}  // namespace aero::store
