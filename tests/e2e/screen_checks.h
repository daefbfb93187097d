// Checks on what the program shows in its pseudo-terminal, shared by the end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_screen.h"

namespace aero::e2e {

// Keys as a terminal sends them.
constexpr const char* kEsc = "\x1b";
constexpr const char* kEnter = "\r";
constexpr const char* kTab = "\t";

// Waits for text on a row, then for the rest of that frame (the program writes a frame at
// once, so the output goes quiet when it is complete), and says what the screen showed when
// the text never came.
inline ::testing::AssertionResult Shows(PtyScreen& screen, int row, const std::string& text,
                                        int timeout_ms = 5000) {
  if (screen.wait_for_text(row, text, timeout_ms) && screen.wait_quiet(30, timeout_ms)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "row " << row << " never showed \"" << text << "\":\n"
                                       << screen.screen_text();
}

}  // namespace aero::e2e
