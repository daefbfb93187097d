/*
 * Looks variables up with getenv, and supplies that lookup wherever a caller's Environment is
 * empty.
 */
#include "host/process_environment.h"

#include <cstdlib>
#include <utility>

namespace aero::host {

std::optional<std::string> ProcessEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  // Copied, because a later setenv or putenv may change getenv's storage.
  return std::string(value);
}

Environment OrProcessEnvironment(Environment env) {
  return env ? std::move(env) : Environment(ProcessEnvironment);
}

}  // namespace aero::host
