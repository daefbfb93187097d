// Beep and tone output. On the terminal both ring the bell; a tone then lasts its time.
#pragma once

#include "seams/clock.h"
#include "seams/terminal.h"

namespace aero {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void beep() = 0;
  // A tone of hz for ticks clock ticks (18.2 a second); returns when it has ended.
  virtual void sound(int hz, double ticks) = 0;
};

// Milliseconds of a number of clock ticks.
inline int TicksToMs(double ticks) {
  return static_cast<int>(ticks * static_cast<double>(kTimerCountsPerTick) * 1000.0 /
                              static_cast<double>(kTimerHz) +
                          0.5);
}

class TerminalSpeaker final : public Speaker {
 public:
  explicit TerminalSpeaker(Terminal& terminal) : terminal_(terminal) {}
  void beep() override { terminal_.bell(); }
  void sound(int, double ticks) override {
    terminal_.bell();
    terminal_.pause(TicksToMs(ticks));
  }

 private:
  Terminal& terminal_;
};

}  // namespace aero
