// A crash on Windows: an unhandled exception (an access violation, a stack overflow, an
// exception no handler took) or std::terminate. The console is given back, the text an open
// editor holds is kept as a recovery copy, one line on standard error says where, and the
// program ends with the exception's code (3 after std::terminate).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace aero::host {

// Registers image (size bytes, valid until ReleaseCrashText) as the text of name (its DOS
// name, for the copy's name), to be kept by a crash in the folder dir (made when missing) as
// NAME-N, the first N free, unless it still equals original (size bytes as well), when given.
// An empty dir keeps nothing.
void HoldCrashText(const std::wstring& dir, const std::string& name, const uint8_t* image,
                   size_t size, const uint8_t* original);
void ReleaseCrashText();

// Writes the held text, whole or not at all (a file .part renamed once flushed), when it
// differs from the original; once, however often it is called. The copy's path, or empty.
std::wstring WriteHeldCrashText() noexcept;

// Installs the handlers: SetUnhandledExceptionFilter and std::set_terminate. put_back, when
// given, gives the console back first.
void InstallCrashHandlers(void (*put_back)() noexcept);

}  // namespace aero::host
