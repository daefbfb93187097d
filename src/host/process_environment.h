// The process environment behind the environment seam (process_environment.cpp, or on
// Windows win/process_environment.cpp).
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "seams/environment.h"

namespace aero::host {

// The variable's value in the process environment; nullopt when it is not set.
std::optional<std::string> ProcessEnvironment(const std::string& name);

// env, or the process environment when env is empty.
inline Environment OrProcessEnvironment(Environment env) {
  return env ? std::move(env) : Environment(ProcessEnvironment);
}

}  // namespace aero::host
