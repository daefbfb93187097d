// The environment seam: how the adapters read the settings the user gives in the
// environment, so that a test can hand them its own.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace aero {

// Looks up one environment variable: its value, or nullopt when it is not set. An empty
// Environment, where an adapter takes one, stands for the process environment
// (host/process_environment.h).
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

}  // namespace aero
