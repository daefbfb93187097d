// Terminal keys to PC key pairs (character code, scan code), as the PC keyboard gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "services/types.h"

namespace aero::host {

// A key code that ncurses gives out only while running: extended terminfo keys such as
// kHOM5 (Ctrl+Home), whose numbers differ from one TERM to the next, and the codes of the
// fallback sequences taught to it with define_key. Each comes with the PC key it stands for.
struct RunTimeKey {
  int code = 0;
  Key key;
};

// Decodes one result of ncurses' get_wch. Pure and table-driven: the run-time codes are
// handed in, so each terminal's keys can be checked without a terminal.
class KeyDecoder {
 public:
  explicit KeyDecoder(std::vector<RunTimeKey> run_time = {}) : run_time_(std::move(run_time)) {}

  // key_code: get_wch returned KEY_CODE_YES and value is a KEY_ code; otherwise value is a
  // character. Printable keys and control keys carry their key's scan code, extended keys
  // character code 0; Enter is (13, 28) and Backspace (8, 14) whatever the terminal sends;
  // characters above 127 give their code page 437 byte with scan code 0. nullopt when the
  // input is no PC key (a resize, an unknown key, a character code page 437 lacks).
  std::optional<Key> decode(bool key_code, uint32_t value) const;

 private:
  std::vector<RunTimeKey> run_time_;
};

// Asks the current ncurses screen (keypad on) for the run-time codes of the extended keys
// and teaches it the fallback sequences its terminfo entry lacks (Ctrl+Home and Ctrl+End as
// xterm sends them, Home and End in their other common forms), so those decode even when
// TERM does not quite match the terminal. Returns what the decoder needs to know of both.
std::vector<RunTimeKey> BindRunTimeKeys();

}  // namespace aero::host
