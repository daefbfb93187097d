/*
 * Waits for keys, other input or a span of time on the terminal, calling console_.Stage() before
 * it blocks. The polls return an empty value on timeout, while the Wait methods loop until
 * something real arrives.
 */
#include "services/keyboard.h"

#include "pc/names.h"

namespace aero {

Key Keyboard::PollKey() {
  console_.Stage();
  return terminal_.read_key(kPollWaitMs).value_or(Key{});
}

Key Keyboard::WaitKey() {
  for (;;) {
    console_.Stage();
    if (auto key = terminal_.read_key(-1); key && !key->none()) return *key;
  }
}

Input Keyboard::PollInput() {
  console_.Stage();
  // Rounded up to the next full second: at microsecond 250,400 this gives 750 ms, never 0.
  const int until_second = (1'000'000 - clock_.local_time().microsecond + 999) / 1000;
  return terminal_.read_input(until_second + kClockMarginMs).value_or(Input{});
}

Input Keyboard::WaitInput() {
  for (;;) {
    console_.Stage();
    if (auto input = terminal_.read_input(-1); input && !input->none()) return *input;
  }
}

std::string Keyboard::WaitAllowedKey(std::string_view allowed) {
  for (;;) {
    Key key = WaitKey();
    if (key.ch == 0) continue;
    char ch = static_cast<char>(key.ch);
    ch = pc::AsciiUpper(ch);
    // The key is already upper case here, so a lower-case letter in allowed can never match.
    if (allowed.empty() || allowed.find(ch) != std::string_view::npos) return std::string(1, ch);
  }
}

void Keyboard::PauseSeconds(uint16_t n) {
  if (n == 0) return;
  // The PC counts a second as 18 ticks.
  const int64_t span_us = int64_t{n} * 18 * kTimerCountsPerTick * 1'000'000 / kTimerHz;
  const int64_t start = clock_.monotonic_us();
  console_.Stage();
  for (;;) {
    int64_t left = span_us - (clock_.monotonic_us() - start);
    if (left <= 0) return;
    // Rounding up keeps a last 1 to 999 us from becoming a pause of 0 that spins.
    terminal_.pause(static_cast<int>((left + 999) / 1000));
  }
}

}  // namespace aero
