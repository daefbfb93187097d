// A crash on Windows: an unhandled exception (an access violation, a stack overflow, an
// exception no handler took) or std::terminate. The console is given back, the text an open
// editor holds is written as its unsaved record in the history (which the next run makes an
// entry of), one line on standard error says where, and the program ends with the
// exception's code (3 after std::terminate).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace aero::host {

// Registers image (size bytes, valid until ReleaseCrashText) as the text of name (its DOS
// name, for the line on standard error), to be written by a crash as the file record (the
// unsaved record's path, its folders made already) unless it still equals original (size
// bytes as well), when given. An empty record keeps nothing.
void HoldCrashText(const std::wstring& record, const std::string& name, const uint8_t* image,
                   size_t size, const uint8_t* original);
void ReleaseCrashText();

// Writes the held text, whole or not at all (a file .part renamed once flushed), when it
// differs from the original; once, however often it is called. The copy's path, or empty.
std::wstring WriteHeldCrashText() noexcept;

// Installs the handlers: SetUnhandledExceptionFilter and std::set_terminate. put_back, when
// given, gives the console back first.
void InstallCrashHandlers(void (*put_back)() noexcept);

}  // namespace aero::host
