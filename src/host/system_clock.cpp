/*
 * Reads a steady clock for measuring intervals and the settable wall clock for local time of day.
 */
#include "host/system_clock.h"

#include <ctime>

namespace aero::host {

int64_t SystemClock::monotonic_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Nanoseconds are cut to whole microseconds: 2 s and 1999 ns give 2000001.
  return int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
}

TimeOfDay SystemClock::local_time() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000)};
}

}  // namespace aero::host
