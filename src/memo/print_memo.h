// Memo printing: a selected memo's 18 lines under a two-line heading on LPT1.
//
// Failure channels. A printer that is not ready is no failure of the call: it shows the
// " Boo Boo " box and returns. A memo that cannot be read is a DOS status, left in FileError,
// and prints as 18 empty lines. A fault of the printer's output (25, 27) is a RaisedError,
// caught only by the error trap, which shows its message and restarts the home screen. The
// terminal's hang-up (HangUp) passes through the selection's key reads.
#pragma once

#include <span>
#include <string>

#include "app/app.h"

namespace aero {

// The memo's 18 lines, each without its trailing blanks and followed by a bare CR.
std::string BuildPrintText(std::span<const uint8_t> image);

// The memo pad's " Print " action: selects a memo, leaves its name in CurrentFile and prints
// it; ESC on the list prints nothing.
void PrintMemo(App& app);

}  // namespace aero
