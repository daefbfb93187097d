// Memo printing: a selected memo's 18 lines under a two-line heading on LPT1.
#pragma once

#include <span>
#include <string>

#include "app/app.h"

namespace aero {

// The memo's 18 lines, each without its trailing blanks and followed by a bare CR.
std::string BuildPrintText(std::span<const uint8_t> image);

// The memo pad's " Print " action.
void PrintMemo(App& app);

}  // namespace aero
