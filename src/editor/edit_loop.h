// The editor's key loop: one command per key until ESC, and the clock while no key waits.
// The commands themselves are pure operations on the editor's state; the screen follows
// from what they rewrote.
//
// Failure channels. Decode and Apply cannot fail: a move that cannot be made changes
// nothing. EditLoop touches no file; the terminal's hang-up (HangUp) comes out of its
// key reads, with the state as the keys before it left it, for EditFile to save.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "app/app.h"
#include "editor/screen_map.h"
#include "editor/text_image.h"

namespace aero {

enum class Command : uint8_t {
  None,  // a key that does nothing, or a key taken by the ^Q prefix
  Type,
  Backspace,
  Exit,
  NextLine,
  Left,
  Right,
  Up,
  Down,
  Tab,
  Top,
  LastLine,
  LineStart,
  LineEnd,
  Insert,
  Delete,
};

// The command of one key. ^Q only sets PrefixPending. With PrefixPending set, the key clears
// it and, letters folded to control codes first (S, s and ^S alike), ^QS, ^QD, ^QE and ^QX
// stand for Home, End, Ctrl+Home and Ctrl+End; any other key is lost. Otherwise codes
// 32-126 are typed and the rest goes by the editor's key table, first match winning.
Command Decode(Key key, bool& PrefixPending);

// What one call of the editor works on.
struct EditState {
  TextImage image;
  int CursorPos = 1;  // 1-1260
};

// What a command rewrote, for the screen to follow.
struct Change {
  std::vector<int> cells;  // positions written with character and TextAttr (typing, wrap)
  std::vector<int> lines;  // lines whose characters were rewritten, attributes kept (reflow)
  bool beep = false;       // ENTER on the last line
};

// Carries out one command other than Exit; ch is the character of Type. A move whose bound
// test fails changes nothing.
Change Apply(EditState& state, Command command, uint8_t ch = 0);
// The same into change, which is emptied first; its buffers are kept from key to key.
void Apply(EditState& state, Command command, uint8_t ch, Change& change);

// Reads keys until ESC, drawing each command's outcome; redraws the clock whenever no key
// came before the shown second was over. A paste types its printable characters, line ends
// and tabs as those keys would, with at most one tone. After every command exactly one text
// cell, CursorPos's, is marked. first_key, when given, runs once as the first key or paste
// arrives (ESC included); idle, when given, runs after each redraw of the clock, in the wait
// the clock makes anyway, and after each command (it keeps its own pace). Gives the number of keys
// and pastes that came before the ESC.
int EditLoop(App& app, EditState& state, const EditorScreen& screen,
             const std::function<void()>& first_key = {}, const std::function<void()>& idle = {});

}  // namespace aero
