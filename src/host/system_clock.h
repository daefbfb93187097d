// The real clock.
#pragma once

#include "seams/clock.h"

namespace aero::host {

// The real clock: CLOCK_MONOTONIC and localtime_r.
class SystemClock final : public Clock {
 public:
  int64_t monotonic_us() override;
  TimeOfDay local_time() override;
};

}  // namespace aero::host
