// Starting another program in place of this one.
#pragma once

#include <string>

namespace aero::host {

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts the named program of the current directory (looked up case-insensitively,
  // never on PATH) in place of this one, with no arguments. Returns only on failure:
  // 2 when it is missing, 5 when it cannot be executed.
  virtual int exec_in_place(const std::string& name) = 0;
};

}  // namespace aero::host
