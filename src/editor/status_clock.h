// The clock the editor shows on row 3 while it waits for a key.
#pragma once

#include <string>

#include "app/app.h"
#include "seams/clock.h"

namespace aero {

// The time in 12-hour form: the hour with one leading blank and no leading zero (hours 0
// and 12 as they are), ":MM:SS", then " AM" before noon and " PM" from noon on; for
// example " 2:05:09 PM" and " 12:00:00 PM".
std::string ClockText(TimeOfDay t);

// Writes the clock centred on row 3 (column 34) in the current console colours. The 12
// cells from column 34 are blanked first, so a text that shrinks leaves nothing behind.
void ShowClock(App& app);

}  // namespace aero
