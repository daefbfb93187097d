#include "editor/edit_loop.h"

#include <algorithm>
#include <string>

#include "editor/reflow.h"
#include "editor/status_clock.h"
#include "editor/word_wrap.h"
#include "pc/pc_keys.h"
#include "services/strings.h"

namespace aero {

namespace {

constexpr int kNoTest = -1;

// One row of the key table: the command of a key whose character code is ch or whose scan
// code is scan.
struct Binding {
  int ch;
  int scan;
  Command command;
};

constexpr Binding kBindings[] = {
    {pc::kBackspace, kNoTest, Command::Backspace},
    {pc::kEsc, kNoTest, Command::Exit},
    {pc::kEnter, kNoTest, Command::NextLine},
    {pc::Ctrl('S'), pc::scan::kLeft, Command::Left},
    {pc::Ctrl('D'), pc::scan::kRight, Command::Right},
    {pc::Ctrl('E'), pc::scan::kUp, Command::Up},
    {pc::Ctrl('X'), pc::scan::kDown, Command::Down},
    {pc::kTab, kNoTest, Command::Tab},
    {kNoTest, pc::scan::kCtrlHome, Command::Top},
    {kNoTest, pc::scan::kCtrlEnd, Command::LastLine},
    {kNoTest, pc::scan::kHome, Command::LineStart},
    {kNoTest, pc::scan::kEnd, Command::LineEnd},
    {pc::Ctrl('V'), pc::scan::kIns, Command::Insert},
    {pc::Ctrl('G'), pc::scan::kDel, Command::Delete},
};

// The second keys of the ^Q commands, as control codes, and the extended keys they become.
struct PrefixKey {
  uint8_t ch;
  uint8_t scan;
};

constexpr PrefixKey kPrefixKeys[] = {{pc::Ctrl('S'), pc::scan::kHome},
                                     {pc::Ctrl('D'), pc::scan::kEnd},
                                     {pc::Ctrl('E'), pc::scan::kCtrlHome},
                                     {pc::Ctrl('X'), pc::scan::kCtrlEnd}};

int LineEnd(const TextImage& image, int CursorPos) {
  const int n = LineOf(CursorPos);
  std::string line = image.Line(n);
  const int L = TrimLength(line, 2);
  // Past a full line 18 there is no cell; the cursor stays on the last one.
  return std::min(FirstOfLine(n) + L, CellCount);
}

// The screen after a command: the old mark goes when the cursor moved, the rewritten cells
// and lines are redrawn, and the mark is painted where the cursor now is. Lines keep their
// attributes, so a reflow under a cursor that stayed keeps its mark.
void Show(const EditorScreen& screen, const EditState& state, int before, const Change& change) {
  const bool moved = state.CursorPos != before;
  if (moved) screen.UnmarkCursor(before);
  for (int p : change.cells) screen.WriteCell(state.image, p);
  for (int n : change.lines) screen.WriteLine(state.image, n);
  if (moved || !change.cells.empty()) screen.MarkCursor(state.CursorPos);
}

// The command a pasted key types: its printable characters, ENTER for a line end and TAB;
// nothing for the rest, as typing refuses them.
Command PastedCommand(Key key) {
  if (key.ch >= pc::kSpace && key.ch < pc::kRubout) return Command::Type;
  if (key.ch == pc::kEnter) return Command::NextLine;
  if (key.ch == pc::kTab) return Command::Tab;
  return Command::None;
}

}  // namespace

Command Decode(Key key, bool& PrefixPending) {
  if (key.ch == pc::Ctrl('Q') && !PrefixPending) {
    PrefixPending = true;
    return Command::None;
  }
  if (PrefixPending) {
    PrefixPending = false;
    const uint8_t a = pc::CtrlOfLetter(key.ch);
    const auto* second = std::find_if(std::begin(kPrefixKeys), std::end(kPrefixKeys),
                                      [a](const PrefixKey& k) { return k.ch == a; });
    if (second == std::end(kPrefixKeys)) return Command::None;
    key = pc::Extended(second->scan);
  }
  if (key.ch >= pc::kSpace && key.ch < pc::kRubout) return Command::Type;
  for (const Binding& b : kBindings) {
    if (b.ch == key.ch || b.scan == key.scan) return b.command;
  }
  return Command::None;
}

Change Apply(EditState& state, Command command, uint8_t ch) {
  Change change;
  Apply(state, command, ch, change);
  return change;
}

void Apply(EditState& state, Command command, uint8_t ch, Change& change) {
  change.cells.clear();
  change.lines.clear();
  change.beep = false;
  TextImage& image = state.image;
  int& cur = state.CursorPos;
  switch (command) {
    case Command::Type:
      TypeCharacter(image, cur, ch, change.cells);
      break;
    case Command::Backspace:
      change.lines = Backspace(image, cur);
      break;
    case Command::NextLine:
      if (CellRow(cur) == EditBottom)
        change.beep = true;
      else
        cur = FirstOfLine(LineOf(cur) + 1);
      break;
    case Command::Left:
      if (cur != 1) cur -= 1;
      break;
    case Command::Right:
      if (cur != CellCount) cur += 1;
      break;
    case Command::Up:
      if (cur - LineWidth >= 1) cur -= LineWidth;
      break;
    case Command::Down:
      if (cur + LineWidth <= CellCount) cur += LineWidth;
      break;
    case Command::Tab:
      // No tab from text columns 66-70.
      if (CellCol(cur) <= EditRight - 5) cur += 3;
      break;
    case Command::Top:
      cur = 1;
      break;
    case Command::LastLine:
      cur = LastLineStart;
      break;
    case Command::LineStart:
      cur = FirstOfLine(LineOf(cur));
      break;
    case Command::LineEnd:
      cur = LineEnd(image, cur);
      break;
    case Command::Insert:
      change.lines = InsertBlank(image, cur);
      break;
    case Command::Delete:
      change.lines = DeleteAtCursor(image, cur);
      break;
    case Command::None:
    case Command::Exit:
      break;
  }
}

int EditLoop(App& app, EditState& state, const EditorScreen& screen,
             const std::function<void()>& first_key, const std::function<void()>& idle) {
  bool PrefixPending = false;
  Change change;
  int keys = 0;
  // The poll finds no key only when the shown second is over; the clock is there from the
  // start.
  ShowClock(app);
  for (;;) {
    const Input input = app.keyboard.PollInput();
    if (input.none()) {
      // The clock step: the one thing the idle editor wakes for, once a second.
      ShowClock(app);
      if (idle) idle();
      continue;
    }
    if (keys == 0 && first_key) first_key();
    if (input.is_paste()) {
      // A paste is typed as keyed, with at most one tone for all it could not take. It ends
      // where the memo ends: a line end that would need a line after the last one drops the
      // rest, which keys would run together on the last line. It is no key press: a pending
      // ^Q waits on for its key.
      ++keys;
      bool beep = false;
      for (const Key& pasted : input.paste) {
        const Command command = PastedCommand(pasted);
        if (command == Command::None) continue;
        const int before = state.CursorPos;
        Apply(state, command, pasted.ch, change);
        Show(screen, state, before, change);
        beep = beep || change.beep;
        if (command == Command::NextLine && change.beep) break;
      }
      if (beep) app.console.Beep();
      if (idle) idle();
      continue;
    }
    const Key key = input.key;
    const Command command = Decode(key, PrefixPending);
    if (command == Command::Exit) return keys;
    ++keys;
    const int before = state.CursorPos;
    Apply(state, command, key.ch, change);
    Show(screen, state, before, change);
    if (change.beep) app.console.Beep();
    if (idle) idle();
  }
}

}  // namespace aero
