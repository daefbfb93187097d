// The terminal line's modes: raw while the program runs, given back exactly as they were.
#pragma once

namespace aero::host {

// Saves the modes and file flags of stdin and stdout. False when stdin is no terminal.
bool SaveTtyModes();
// Raw mode: no echo, no line editing, no signal keys, no flow control, no translation of
// input; output goes out as written. Both descriptors are made non-blocking, so that no
// read or write can hold the program up while a signal waits to be acted on.
void MakeTtyRaw();
// Puts back what SaveTtyModes found. Never waits for output to drain (a terminal whose
// output is stopped would hold the program forever). Async-signal-safe.
void RestoreTtyModes();

}  // namespace aero::host
