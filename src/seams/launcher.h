// Starting another program in place of this one.
#pragma once

#include <string>

namespace aero {

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts the named program of the current directory (looked up case-insensitively,
  // never on PATH) in place of this one, with no arguments. data_path is the run's
  // DataPath: a DOS program is given the drive it names. Returns only on failure: 2 when
  // the program is missing, 5 when it cannot be executed.
  virtual int exec_in_place(const std::string& name, const std::string& data_path) = 0;
};

}  // namespace aero
