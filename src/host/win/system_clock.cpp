// The real clock on Windows: the performance counter and the local time of day.
#include "host/system_clock.h"

#include <windows.h>

namespace aero::host {

int64_t SystemClock::monotonic_us() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return static_cast<int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  const int64_t counts = now.QuadPart;
  // In two steps, so that a counter of many MHz cannot overflow in the multiplication.
  return counts / frequency * 1'000'000 + counts % frequency * 1'000'000 / frequency;
}

TimeOfDay SystemClock::local_time() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return {local.wHour, local.wMinute, local.wSecond, local.wMilliseconds * 1000};
}

}  // namespace aero::host
