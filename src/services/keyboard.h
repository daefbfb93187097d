// Keyboard and timing services. Keys arrive as PC (character code, scan code) pairs;
// ticks are 18.2 a second.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "seams/clock.h"
#include "seams/terminal.h"
#include "services/console.h"

namespace aero {

// How long PollKey waits for a key before it reports none: one clock tick. A key is still
// answered the moment it arrives; an idle loop wakes at most 18 times a second.
inline constexpr int kPollWaitMs = 55;
// How long after the change of the second PollInput reports none, so that the time of day
// read then shows the new second.
inline constexpr int kClockMarginMs = 2;

class Keyboard {
 public:
  Keyboard(Console& console, Terminal& terminal, Clock& clock)
      : console_(console), terminal_(terminal), clock_(clock) {}

  // The waiting key, or {0, 0} when none came within one tick. Mouse reporting is never
  // turned on in this system.
  Key PollKey();
  // Waits for a key.
  Key WaitKey();
  // For the screens that take a paste (the editor, the line input field); the others read
  // keys only and never see one. The waiting key press or paste, or none when none came
  // before the time of day reaches its next second (the shown clock changes then): an idle
  // caller wakes once a second.
  Input PollInput();
  // Waits for a key press or a paste.
  Input WaitInput();
  // Waits for a key whose character (a-z taken as A-Z) is in allowed (any character when
  // allowed is empty); extended keys and other characters are dropped silently.
  std::string WaitAllowedKey(std::string_view allowed);
  // Waits n * 18 ticks (0: returns at once).
  void PauseSeconds(uint16_t n);
  // The host's local time of day.
  aero::TimeOfDay TimeOfDay() { return clock_.local_time(); }

 private:
  Console& console_;
  Terminal& terminal_;
  Clock& clock_;
};

}  // namespace aero
