/*
 * Keeps a borrowed view of one open text and, on an unhandled exception or std::terminate, writes
 * it to disk and reports where. HoldCrashText fills the shared g_held and ReleaseCrashText empties
 * it, both under g_mutex. Both handlers lead to OnCrash, which calls the put-back function first,
 * then copies what its message needs and leaves the writing to WriteHeldCrashText. That function
 * can also be called directly, and g_written keeps the two routes from writing the same text
 * twice.
 */
#include "host/win/win_crash.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "host/win/win_text.h"
#include "pc/names.h"

namespace aero::host {

namespace {

// The two pointers are borrowed, so the caller's buffers must stay valid until the text is
// released or replaced.
struct Held {
  std::wstring record;  // the unsaved record's path
  std::string base;     // the file's name, for the line on standard error
  const uint8_t* image = nullptr;
  const uint8_t* original = nullptr;
  size_t size = 0;
};
std::mutex g_mutex;
Held g_held;
std::atomic<bool> g_written{false};
void (*g_put_back)() noexcept = nullptr;

void Say(const std::string& line) {
  DWORD wrote = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &wrote,
            nullptr);
}

// The count must equal the full size_t: a size of 2^32 + 5 would be cut to 5 by the cast, fail the
// comparison and have its file deleted.
bool WriteWhole(const std::wstring& path, const uint8_t* bytes, size_t size) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  const bool ok = WriteFile(h, bytes, static_cast<DWORD>(size), &wrote, nullptr) && wrote == size &&
                  FlushFileBuffers(h);
  CloseHandle(h);
  if (!ok) DeleteFileW(path.c_str());
  return ok;
}

// With no original to compare against, a held text counts as changed.
bool Changed(const Held& held) {
  return held.image != nullptr &&
         (held.original == nullptr || std::memcmp(held.image, held.original, held.size) != 0);
}

// Everything a crash does, once.
void OnCrash() noexcept {
  static std::atomic<bool> once{false};
  if (once.exchange(true)) return;
  if (g_put_back != nullptr) g_put_back();
  bool changed = false;
  std::string base;
  std::wstring record;
  {
    // This scope must end before WriteHeldCrashText, which locks the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(g_mutex);
    changed = Changed(g_held) && !g_written.load();
    base = g_held.base;
    record = g_held.record;
  }
  if (!changed) return;
  const std::wstring path = WriteHeldCrashText();
  if (!path.empty()) {
    Say("aeroscribble: the text of " + base + " is kept in " + Utf8Of(path) +
        "; the next run lists it in its history\n");
  } else if (record.empty()) {
    Say("aeroscribble: the text of " + base + " could not be kept: no place for it\n");
  } else {
    Say("aeroscribble: the text of " + base + " could not be kept in " + Utf8Of(record) + "\n");
  }
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* /*info*/) {
  OnCrash();
  // The process ends with the exception's code, as it would have without the filter.
  return EXCEPTION_EXECUTE_HANDLER;
}

void OnTerminate() {
  OnCrash();
  // Ends at once, without running static destructors or atexit handlers.
  std::_Exit(3);
}

}  // namespace

void HoldCrashText(const std::wstring& record, const std::string& name, const uint8_t* image,
                   size_t size, const uint8_t* original) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_held = Held{record, pc::RecoveryBaseName(name), image, original, size};
  // Each newly held text gets its own single attempt.
  g_written.store(false);
}

void ReleaseCrashText() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_held = Held{};
}

std::wstring WriteHeldCrashText() noexcept {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Changed is tested first, so an unchanged text does not use up the attempt; a write that fails
  // later does.
  if (!Changed(g_held) || g_written.exchange(true)) return {};
  if (g_held.record.empty()) return {};
  try {
    // Whole or not at all: written beside the record under a temporary name of the history's
    // own form (as on Linux), flushed, then put in its place.
    const size_t cut = g_held.record.find_last_of(L'\\');
    if (cut == std::wstring::npos) return {};
    const std::wstring part = g_held.record.substr(0, cut + 1) + L".tmp@crash";
    if (!WriteWhole(part, g_held.image, g_held.size)) return {};
    if (MoveFileExW(part.c_str(), g_held.record.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return g_held.record;
    }
    DeleteFileW(part.c_str());
  } catch (...) {
  }
  return {};
}

void InstallCrashHandlers(void (*put_back)() noexcept) {
  // Set before the handlers are installed, so that a crash right after finds it.
  g_put_back = put_back;
  SetUnhandledExceptionFilter(OnUnhandledException);
  std::set_terminate(OnTerminate);
}

}  // namespace aero::host
