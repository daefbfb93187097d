#include "editor/status_clock.h"

#include <cstdio>

#include "widgets/text_placement.h"

namespace aero {

namespace {
constexpr int kClockRow = 3;
constexpr int kClockField = 12;  // the longest text, hours 10-12
}  // namespace

std::string ClockText(TimeOfDay t) {
  char hms[16];
  std::snprintf(hms, sizeof hms, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  int h = t.hour;
  const char* suffix = h < 12 ? " AM" : " PM";
  if (h > 12) h -= 12;
  return " " + std::to_string(h) + (hms + 2) + suffix;
}

void ShowClock(App& app) {
  // Twelve blanks centre on the same column 34 as both lengths of the text.
  PrintCentered(app.console, kClockRow, std::string(kClockField, ' '));
  PrintCentered(app.console, kClockRow, ClockText(app.keyboard.TimeOfDay()));
}

}  // namespace aero
