// The process environment on Windows, read in UTF-16 and given as UTF-8.
#include "host/process_environment.h"

#include <windows.h>

#include "host/win/win_text.h"

namespace aero::host {

std::optional<std::string> ProcessEnvironment(const std::string& name) {
  const std::wstring wide_name = WideOf(name);
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      // Set but empty, or not set at all.
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return Utf8Of(value);
    }
    value.resize(n);  // n counts the terminating NUL when the buffer was too small
  }
}

}  // namespace aero::host
