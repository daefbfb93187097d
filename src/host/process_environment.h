// The process environment behind the environment seam.
#pragma once

#include <optional>
#include <string>

#include "seams/environment.h"

namespace aero::host {

// The variable's value in the process environment; nullopt when it is not set.
std::optional<std::string> ProcessEnvironment(const std::string& name);

// env, or the process environment when env is empty.
Environment OrProcessEnvironment(Environment env);

}  // namespace aero::host
