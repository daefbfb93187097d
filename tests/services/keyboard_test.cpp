/*
 * Runs Keyboard against a scripted terminal and a fake clock to check which keys it returns, which
 * it drops and how long it waits. A test queues steps with terminal.add, calls a read or a pause,
 * then compares the result, the steps left or the clock. gtest builds the fixture anew for each
 * test, so no script or time carries over.
 */
#include "services/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "rig/rig.h"

namespace aero {
namespace {

using rig::Char;
using rig::Step;

class KeyboardTest : public ::testing::Test {
 protected:
  // Must stay the first member: the references below bind to its parts, and members are
  // initialized in declaration order.
  rig::Machine m;
  rig::FakeClock& clock = m.clock;
  rig::FakeTerminal& terminal = m.terminal;
  Console& console = m.console;
  Keyboard& keyboard = m.keyboard;
};

TEST_F(KeyboardTest, PollKeyWithNoKeyGivesNoneAndConsumesNothing) {
  terminal.add({Step::Idle(200), Char('a')});
  EXPECT_EQ(keyboard.PollKey(), Key{});
  // The idle step counts too, so 2 means that the poll took neither it nor the 'a' behind it.
  EXPECT_EQ(terminal.keys_left(), 2u);
  EXPECT_EQ(keyboard.WaitKey(), (Key{97, 30}));
  EXPECT_EQ(terminal.keys_left(), 0u);
}

TEST_F(KeyboardTest, PollKeyGivesTheWaitingKeyAsItsCodes) {
  terminal.add({rig::kUp, Char('a')});
  EXPECT_EQ(keyboard.PollKey(), (Key{0, 72}));
  EXPECT_EQ(keyboard.PollKey(), (Key{97, 30}));
}

TEST_F(KeyboardTest, KeyReadsShowTheScreenFirst) {
  console.WriteText("READY", 1, 1, 7);
  terminal.add({Char('a')});
  keyboard.WaitKey();
  EXPECT_EQ(terminal.staged().text(1, 1, 5), "READY");
}

TEST_F(KeyboardTest, WaitAllowedKeyDropsKeysUntilOneIsAllowed) {
  struct Case {
    const char* name;
    std::string allowed;
    std::vector<Step> keys;
    std::string result;
  } cases[] = {
      {"lower case letter accepted upper-cased", "ABC", {Char('x'), rig::F(1), Char('b')}, "B"},
      {"empty set takes the first character", "", {rig::kUp, rig::F(2), Char('q')}, "Q"},
      {"empty set takes a non-letter as it is", "", {rig::kDel, Char('?')}, "?"},
      {"control characters count as characters", "", {rig::kEsc}, "\x1B"},
      {"only a-z are upper-cased", "[", {Char('{'), Char('[')}, "["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig::Machine fresh;
    fresh.terminal.add(c.keys);
    EXPECT_EQ(fresh.keyboard.WaitAllowedKey(c.allowed), c.result);
    // Refused keys must leave the queue. In the last case this also catches upper-casing by a
    // plain subtraction of 32: '{' (123) would become '[' (91) and be accepted, leaving one key.
    EXPECT_EQ(fresh.terminal.keys_left(), 0u);
  }
}

TEST_F(KeyboardTest, WaitAllowedKeyWithLowerCaseSetNeverAcceptsALetter) {
  terminal.add({Char('a'), Char('b'), Char('A'), Char('c')});
  // A typed 'a' is looked up as 'A', which isn't in the set; the wait ends only because the script
  // runs out.
  EXPECT_THROW(keyboard.WaitAllowedKey("abc"), rig::ScriptEnded);
  EXPECT_EQ(terminal.keys_left(), 0u);
}

TEST_F(KeyboardTest, PollInputWaitsUntilTheShownSecondChangesAndNoLonger) {
  // 09:00:00.300 at start: no key for five seconds; each poll ends just after a second
  // changes, so an idle editor wakes once a second and its clock is never a tick late.
  clock.advance_ms(300);
  terminal.add({Step::Idle(5000), Char('a')});
  for (int second = 1; second <= 4; ++second) {
    EXPECT_EQ(keyboard.PollInput(), Input{});
    const TimeOfDay t = clock.local_time();
    EXPECT_EQ(t.second, second);
    EXPECT_EQ(t.microsecond, kClockMarginMs * 1000);
  }
  // The key is due at 300 + 5000 = 5300 ms, after the change to second 5, so this poll is still
  // empty.
  EXPECT_EQ(keyboard.PollInput(), Input{});
  // A key is answered as it comes.
  EXPECT_EQ(keyboard.PollInput(), (Input{Key{97, 30}, {}}));
  EXPECT_EQ(clock.local_time().microsecond, 300'000);
}

TEST_F(KeyboardTest, KeyReadsNeverSeeAPasteNorLaterReadsOfPastes) {
  terminal.add({Step::Paste("dq"), Char('a'), Step::Paste("xy")});
  EXPECT_EQ(keyboard.WaitKey(), (Key{97, 30}));
  // WaitKey dropped "dq" on its way to the 'a', so the first paste seen here is "xy".
  EXPECT_EQ(keyboard.WaitInput().paste, (std::vector<Key>{Key{120, 45}, Key{121, 21}}));
  EXPECT_EQ(terminal.keys_left(), 0u);
}

TEST_F(KeyboardTest, PauseOfZeroSecondsReturnsAtOnce) {
  const int64_t start = clock.monotonic_us();
  keyboard.PauseSeconds(0);
  EXPECT_EQ(clock.monotonic_us(), start);
}

TEST_F(KeyboardTest, PauseIsEighteenTicksPerSecond) {
  for (uint16_t seconds : {1, 2}) {
    SCOPED_TRACE(seconds);
    const int64_t start = clock.monotonic_us();
    keyboard.PauseSeconds(seconds);
    // A tick lasts 65536/1193182 s, so 18 of them take about 988,657 µs; the tolerance of 1000 µs
    // tells that from a full second.
    const double expected_us = seconds * 18 * 65536e6 / 1193182;
    EXPECT_NEAR(static_cast<double>(clock.monotonic_us() - start), expected_us, 1000);
  }
}

TEST_F(KeyboardTest, PauseLeavesTypedKeysQueued) {
  terminal.add({Char('z')});
  keyboard.PauseSeconds(1);
  EXPECT_EQ(terminal.keys_left(), 1u);
}

}  // namespace
}  // namespace aero
