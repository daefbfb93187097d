// Key scripts written as the keys a user presses: "abc<Enter><C-q>s<End><Esc>".
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "services/types.h"

namespace aero::rig {

// The PC key pairs of a script. A character stands for itself, with its US-layout scan
// code; a name in angle brackets for any other key:
//   <Enter> <Esc> <Tab> <BS> <Space> <Up> <Down> <Left> <Right> <Home> <End> <PgUp> <PgDn>
//   <Ins> <Del> <C-Home> <C-End>
//   <C-a> .. <C-z>   Ctrl and a letter: codes 1-26 with the letter's scan code
//   <A-a> .. <A-z>   Alt and a letter: code 0 with the letter's scan code
//   <F1> .. <F10>
//   <lt>             the character "<" itself
//   <127,14>         any pair, as character code and scan code
// Names are read without regard to case. An unknown name or a "<" without its ">" throws
// std::invalid_argument, naming the place in the script.
std::vector<Key> Keys(std::string_view script);

// The script of keys in the same notation: Keys(ScriptOf(keys)) == keys.
std::string ScriptOf(const std::vector<Key>& keys);

}  // namespace aero::rig

namespace aero {
// Test failures show a key in the notation: <C-q> rather than two raw bytes.
inline void PrintTo(const Key& key, std::ostream* os) { *os << rig::ScriptOf({key}); }
}  // namespace aero
