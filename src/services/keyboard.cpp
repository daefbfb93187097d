#include "services/keyboard.h"

namespace aero {

Key Keyboard::PollKey(int) {
  console_.Present();
  return terminal_.read_key(kPollWaitMs).value_or(Key{});
}

Key Keyboard::WaitKey(int) {
  for (;;) {
    console_.Present();
    if (auto key = terminal_.read_key(-1); key && !key->none()) return *key;
  }
}

std::string Keyboard::WaitAllowedKey(std::string_view allowed) {
  for (;;) {
    Key key = WaitKey();
    if (key.ch == 0) continue;
    char ch = static_cast<char>(key.ch);
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    if (allowed.empty() || allowed.find(ch) != std::string_view::npos) return std::string(1, ch);
  }
}

int64_t Keyboard::Ticks() {
  // 1,193,182 / 65,536 ticks a second.
  return clock_.monotonic_us() * 1193182 / (int64_t{65536} * 1'000'000);
}

void Keyboard::PauseSeconds(uint16_t n) {
  if (n == 0) return;
  const int64_t span_us = int64_t{n} * 18 * 65536 * 1'000'000 / 1193182;
  const int64_t start = clock_.monotonic_us();
  console_.Present();
  for (;;) {
    int64_t left = span_us - (clock_.monotonic_us() - start);
    if (left <= 0) return;
    terminal_.pause(static_cast<int>((left + 999) / 1000));
  }
}

}  // namespace aero
