// The real clock.
#pragma once

#include "seams/clock.h"

namespace aero::host {

// The real clock: CLOCK_MONOTONIC and localtime_r (system_clock.cpp), or on Windows the
// performance counter and GetLocalTime (win/system_clock.cpp).
class SystemClock final : public Clock {
 public:
  int64_t monotonic_us() override;
  TimeOfDay local_time() override;
};

}  // namespace aero::host
