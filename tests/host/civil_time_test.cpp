// The civil calendar of the history's stamps and the recovery names: known dates, the days
// around 1970 and a leap day, and every day of four centuries there and back.
#include "pc/civil_time.h"

#include <gtest/gtest.h>

namespace aero::pc {
namespace {

TEST(CivilTime, KnownMomentsReadAsTheCalendarSays) {
  struct Case {
    int64_t seconds;
    CivilTime want;
  };
  const Case cases[] = {
      {0, {1970, 1, 1, 0, 0, 0}},           {-1, {1969, 12, 31, 23, 59, 59}},
      {951782400, {2000, 2, 29, 0, 0, 0}},  {1798761600 + 3723, {2027, 1, 1, 1, 2, 3}},
      {-2208988800, {1900, 1, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const CivilTime t = CivilOfSeconds(c.seconds);
    EXPECT_EQ(t.year, c.want.year) << c.seconds;
    EXPECT_EQ(t.month, c.want.month) << c.seconds;
    EXPECT_EQ(t.day, c.want.day) << c.seconds;
    EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second,
              c.want.hour * 3600 + c.want.minute * 60 + c.want.second)
        << c.seconds;
  }
}

TEST(CivilTime, EveryDayGoesThereAndBack) {
  for (int64_t days = -146097; days <= 146097 * 2; ++days) {
    const CivilTime t = CivilOfSeconds(days * 86400);
    ASSERT_EQ(DaysFromCivil(t.year, t.month, t.day), days);
  }
}

}  // namespace
}  // namespace aero::pc
