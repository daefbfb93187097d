// The clock and the environment on Windows.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "host/process_environment.h"
#include "host/system_clock.h"

namespace aero::host {
namespace {

TEST(WindowsClock, RunsOnAndTellsTheLocalTime) {
  SystemClock clock;
  const int64_t first = clock.monotonic_us();
  // Bounded by the wall clock, not by a count of tries.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The counter may tick more coarsely than the loop turns, so two readings can be equal; the loop
  // waits for a change.
  int64_t later = first;
  while (later == first && std::chrono::steady_clock::now() < give_up) later = clock.monotonic_us();
  EXPECT_GT(later, first);
  EXPECT_LT(later - first, 5'000'000);

  // Read before the clock under test, so that one can only be level or ahead: 10:59:59 gives
  // 39599, and 39600 also passes. After 23:59:59 the count starts again at 0.
  SYSTEMTIME before{};
  GetLocalTime(&before);
  const TimeOfDay now = clock.local_time();
  const int seconds = now.hour * 3600 + now.minute * 60 + now.second;
  const int expected = before.wHour * 3600 + before.wMinute * 60 + before.wSecond;
  // The same second, or the next one (or midnight between).
  EXPECT_TRUE(seconds == expected || seconds == expected + 1 || seconds == 0) << seconds;
  EXPECT_GE(now.microsecond, 0);
  EXPECT_LT(now.microsecond, 1'000'000);
}

TEST(WindowsEnvironment, GivesValuesAsUtf8AndTellsEmptyFromUnset) {
  // U+00FC takes two bytes in UTF-8 and U+263A three.
  SetEnvironmentVariableW(L"AERO_TEST_SETTING", L"C:\\Fl\u00fcge\\\u263a");
  EXPECT_EQ(ProcessEnvironment("AERO_TEST_SETTING"), "C:\\Fl\xc3\xbcge\\\xe2\x98\xba");
  // Far longer than MAX_PATH (260), so a value cut to a buffer of that size would show.
  const std::wstring long_value(3000, L'x');
  SetEnvironmentVariableW(L"AERO_TEST_SETTING", long_value.c_str());
  EXPECT_EQ(ProcessEnvironment("AERO_TEST_SETTING"), std::string(3000, 'x'));
  // An empty string leaves the variable set, while a null pointer removes it; the two must read
  // back differently.
  SetEnvironmentVariableW(L"AERO_TEST_SETTING", L"");
  EXPECT_EQ(ProcessEnvironment("AERO_TEST_SETTING"), "");
  SetEnvironmentVariableW(L"AERO_TEST_SETTING", nullptr);
  EXPECT_EQ(ProcessEnvironment("AERO_TEST_SETTING"), std::nullopt);
}

}  // namespace
}  // namespace aero::host
