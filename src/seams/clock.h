// The clock seam: a monotonic clock for ticks and the host's local time of day.
#pragma once

#include <cstdint>

namespace aero {

// The PC's clock tick: its timer's 1,193,182 Hz divided by 65,536, about 18.2 ticks a second.
inline constexpr int64_t kTimerHz = 1193182;
inline constexpr int64_t kTimerCountsPerTick = 65536;

struct TimeOfDay {
  int hour = 0;  // 0-23
  int minute = 0;
  int second = 0;
  int microsecond = 0;  // into the second: how soon the shown time changes
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds of a monotonic clock (any origin).
  virtual int64_t monotonic_us() = 0;
  virtual TimeOfDay local_time() = 0;
};

}  // namespace aero
