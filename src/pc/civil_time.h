// The civil calendar (the proleptic Gregorian one) of a count of seconds since 1970, and back:
// whole-number arithmetic only, so that a signal handler may use it too.
#pragma once

#include <cstdint>

namespace aero::pc {

struct CivilTime {
  int64_t year = 1970, month = 1, day = 1;
  int64_t hour = 0, minute = 0, second = 0;
};

// The date and time of seconds since 1970 (before it too), as the calendar reads it.
CivilTime CivilOfSeconds(int64_t seconds);

// Days since 1970 of a date of the calendar.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);

}  // namespace aero::pc
