// Console key events into the PC key pairs that a terminal's keys give.
#include "host/win/console_keys.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "pc/pc_keys.h"

namespace aero::host {
namespace {

using pc::Extended;
namespace scan = pc::scan;

// Two table-driven tests turn hand-built console key events into pairs of character and scan code.
// The first gives PcKeysOf one event at a time and expects no pair, one or several; the second
// gives InputsOf whole sequences and checks where single keys end and a paste begins. Both compare
// the results as text, so one EXPECT_EQ covers order, count and values. kAltGr holds the left Ctrl
// flag along with right Alt, so its rows also show that such an event is not taken for a Ctrl key.
constexpr uint32_t kShift = SHIFT_PRESSED, kCtrl = LEFT_CTRL_PRESSED, kAlt = LEFT_ALT_PRESSED,
                   kAltGr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;

// Writes the pairs in order as decimal numbers: {'a', 30} becomes "(97,30)", and the next pair
// follows with nothing between. No pairs give an empty string.
std::string Text(const std::vector<Key>& keys) {
  std::string out;
  for (const Key& k : keys) out += "(" + std::to_string(k.ch) + "," + std::to_string(k.scan) + ")";
  return out;
}

TEST(ConsoleKeys, GiveThePcPairsOfTheKeyTable) {
  struct Case {
    const char* name;
    ConsoleKeyEvent event;
    std::vector<Key> keys;
  };
  auto down = [](uint16_t vk, char16_t ch, uint32_t modifiers = 0) {
    return ConsoleKeyEvent{true, 1, vk, ch, modifiers};
  };
  // An empty list means that the event gives no key. AltGr with Q types '@' and expects scan code
  // 3, the one Ctrl+2 gives, so the code belongs to the character and not to the key pressed. The
  // umlaut has a place in code page 437, 0x84, but scan code 0. CtrlEnd uses the right Ctrl flag,
  // so both Ctrl keys are covered.
  const Case cases[] = {
      {"Letter", down('A', u'a'), {{'a', 30}}},
      {"Capital", down('A', u'A', kShift), {{'A', 30}}},
      {"Release", ConsoleKeyEvent{false, 1, 'A', u'a', 0}, {}},
      {"Repeat", ConsoleKeyEvent{true, 3, 'X', u'x', 0}, {{'x', 45}, {'x', 45}, {'x', 45}}},
      {"Enter", down(VK_RETURN, u'\r'), {pc::kEnterKey}},
      {"Backspace", down(VK_BACK, u'\b'), {pc::kBackspaceKey}},
      {"CtrlBackspace", down(VK_BACK, 127, kCtrl), {pc::kBackspaceKey}},
      {"Esc", down(VK_ESCAPE, 27), {{27, 1}}},
      {"EscWithoutItsCharacter", down(VK_ESCAPE, 0), {{27, 1}}},
      {"EnterWithoutItsCharacter", down(VK_RETURN, 0), {pc::kEnterKey}},
      {"Tab", down(VK_TAB, u'\t'), {{9, 15}}},
      {"ShiftTab", down(VK_TAB, u'\t', kShift), {Extended(scan::kTab)}},
      {"CtrlC", down('C', 3, kCtrl), {{3, 46}}},
      {"CtrlS", down('S', 19, kCtrl), {{19, 31}}},
      {"CtrlZ", down('Z', 26, kCtrl), {pc::kSuspendKey}},
      {"Ctrl2", down('2', 0, kCtrl), {{0, 3}}},
      {"AltX", down('X', u'x', kAlt), {Extended(45)}},
      {"AltXWithoutCharacter", down('X', 0, kAlt), {Extended(45)}},
      {"Alt1", down('1', u'1', kAlt), {Extended(scan::kAlt1)}},
      {"AltComma", down(VK_OEM_COMMA, u',', kAlt), {}},
      {"AltGrTypesItsCharacter", down('Q', u'@', kAltGr), {{'@', 3}}},
      {"Umlaut", down(0xDE, u'\u00e4'), {{0x84, 0}}},
      {"CharacterCodePage437Lacks", down('E', u'\u20ac', kAltGr), {}},
      {"Surrogate", down(0, 0xD83D), {}},
      {"ShiftAlone", down(VK_SHIFT, 0, kShift), {}},
      {"NoKeyAtAll", down(0, 0), {}},
      {"Up", down(VK_UP, 0), {Extended(scan::kUp)}},
      {"Home", down(VK_HOME, 0), {Extended(scan::kHome)}},
      {"ShiftEnd", down(VK_END, 0, kShift), {Extended(scan::kEnd)}},
      {"CtrlHome", down(VK_HOME, 0, kCtrl), {Extended(scan::kCtrlHome)}},
      {"CtrlEnd", down(VK_END, 0, RIGHT_CTRL_PRESSED), {Extended(scan::kCtrlEnd)}},
      {"CtrlPgDn", down(VK_NEXT, 0, kCtrl), {Extended(scan::kCtrlPgDn)}},
      {"AltUp", down(VK_UP, 0, kAlt), {}},
      {"Ins", down(VK_INSERT, 0), {Extended(scan::kIns)}},
      {"Del", down(VK_DELETE, 0), {Extended(scan::kDel)}},
      {"KeypadFive", down(VK_CLEAR, 0), {Extended(scan::kCenter)}},
      {"F1", down(VK_F1, 0), {Extended(scan::kF1)}},
      {"F5", down(VK_F5, 0), {Extended(scan::kF5)}},
      {"F10", down(VK_F10, 0), {Extended(scan::kF10)}},
      {"F12", down(VK_F12, 0), {Extended(scan::kF12)}},
      {"CtrlF1", down(VK_F1, 0, kCtrl), {}},
      {"ShiftF5", down(VK_F5, 0, kShift), {}},
  };
  for (const Case& c : cases) {
    // The name tells which row failed, and EXPECT lets the rows after it still run.
    EXPECT_EQ(Text(PcKeysOf(c.event)), Text(c.keys)) << c.name;
  }
}

// The inputs of events read together: "k:..." a key press, "p:..." a paste, each with its pairs.
std::string Inputs(const std::vector<ConsoleKeyEvent>& events) {
  std::string out;
  for (const Input& input : InputsOf(events)) {
    // The space after each input keeps the split visible: two keys give "k:(97,30) k:(98,48) ", a
    // paste of both "p:(97,30)(98,48) ".
    out += input.is_paste() ? "p:" + Text(input.paste) + " " : "k:" + Text({input.key}) + " ";
  }
  return out;
}

TEST(ConsoleKeys, APasteIsTwoOrMorePressesOfNoKey) {
  // A character of pasted text: virtual key and scan code 0; its release, when a console sends
  // one, alike.
  auto pasted = [](char16_t ch, bool down = true) { return ConsoleKeyEvent{down, 1, 0, ch, 0, 0}; };
  // Each typed event carries scan code 30, even B and Enter, yet their pairs expect 48 and 28: the
  // pair's scan code is not copied from the event.
  auto typed = [](uint16_t vk, char16_t ch) { return ConsoleKeyEvent{true, 1, vk, ch, 0, 30}; };
  struct Case {
    const char* name;
    std::vector<ConsoleKeyEvent> events;
    std::string inputs;
  };
  // A carriage return and the line feed after it give one Enter, (13,28), not two. The euro sign
  // drops out without splitting the paste around it.
  const Case cases[] = {
      {"TwoCharacters", {pasted('a'), pasted('b')}, "p:(97,30)(98,48) "},
      {"ReleasesBetween",
       {pasted('a'), pasted('a', false), pasted('b'), pasted('b', false)},
       "p:(97,30)(98,48) "},
      {"LineEndsAreEnterAndTabStays",
       {pasted('a'), pasted('\r'), pasted('\n'), pasted('\t'), pasted('b')},
       "p:(97,30)(13,28)(9,15)(98,48) "},
      {"ACharacterCodePage437LacksIsLeftOut",
       {pasted('x'), pasted(u'\u20ac'), pasted(u'\u00e4')},
       "p:(120,45)(132,0) "},
      {"OneAloneIsItsKey", {pasted('a')}, "k:(97,30) "},
      {"TypedKeysAreNoPaste", {typed('A', 'a'), typed('B', 'b')}, "k:(97,30) k:(98,48) "},
      {"KeysAroundAPaste",
       {typed('A', 'a'), pasted('x'), pasted('y'), typed(VK_RETURN, '\r')},
       "k:(97,30) p:(120,45)(121,21) k:(13,28) "},
      // A key of no character that a console sends with virtual key 0 (wine's Home and End in
      // tmux) is no paste.
      {"NoCharacterIsNoPaste", {ConsoleKeyEvent{true, 1, 0, 0, 0, 0}, pasted('a')}, "k:(97,30) "},
  };
  for (const Case& c : cases) EXPECT_EQ(Inputs(c.events), c.inputs) << c.name;
}

}  // namespace
}  // namespace aero::host
