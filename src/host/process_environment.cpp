/*
 * Looks a variable up with getenv; one set to nothing gives an empty string, not nullopt.
 */
#include "host/process_environment.h"

#include <cstdlib>

namespace aero::host {

std::optional<std::string> ProcessEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace aero::host
