// The key-script notation of the rig: each script and the PC key pairs it stands for.
#include "rig/key_script.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "rig/rig.h"

namespace aero::rig {
namespace {

TEST(KeyScript, GivesThePcKeyPairs) {
  // In each pair the character comes first and the scan code second. Keys without a character have
  // 0 there, as Home does with 0 and 71. Ctrl with a letter gives the letter's place in the
  // alphabet but keeps its scan code: Ctrl+Z is 26 with 44.
  struct Case {
    const char* script;
    std::vector<Key> keys;
  } cases[] = {
      {"", {}},
      {"aZ1 ~", {{'a', 30}, {'Z', 44}, {'1', 2}, {' ', 57}, {'~', 41}}},
      {"<Enter><Esc><Tab><BS><Space>", {{13, 28}, {27, 1}, {9, 15}, {8, 14}, {32, 57}}},
      {"<Up><Down><Left><Right>", {{0, 72}, {0, 80}, {0, 75}, {0, 77}}},
      {"<Home><End><PgUp><PgDn><Ins><Del>", {{0, 71}, {0, 79}, {0, 73}, {0, 81}, {0, 82}, {0, 83}}},
      {"<C-Home><C-End>", {{0, 119}, {0, 117}}},
      {"<C-a><C-q><C-Z>", {{1, 30}, {17, 16}, {26, 44}}},
      {"<A-x><A-M>", {{0, 45}, {0, 50}}},
      {"<F1><F10>", {{0, 59}, {0, 68}}},
      {"<lt>>", {{'<', 51}, {'>', 52}}},
      {"<127,14><225,0>", {{127, 14}, {225, 0}}},
      {"<enter><pgdn><c-home>", {{13, 28}, {0, 81}, {0, 119}}},
      {"abc<Enter><C-q>s<End><Esc>",
       {{'a', 30}, {'b', 48}, {'c', 46}, {13, 28}, {17, 16}, {'s', 31}, {0, 79}, {27, 1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Keys(c.script), c.keys) << c.script;
    // The round trip compares keys, not text, because the spelling may change on the way:
    // "<enter>" is written back as "<Enter>".
    EXPECT_EQ(Keys(ScriptOf(c.keys)), c.keys)
        << c.script << " written back as " << ScriptOf(c.keys);
  }
}

TEST(KeyScript, WritesKeysInTheNotation) {
  // Names come back in one spelling, yet a plain S keeps its capital. The pair 0,0 has no name and
  // stays as numbers.
  EXPECT_EQ(ScriptOf(Keys("ab<enter><c-Q>S<F3><A-k><lt><0,0>")),
            "ab<Enter><C-q>S<F3><A-k><lt><0,0>");
  // Ctrl+M is not Enter: the two differ in their scan codes.
  EXPECT_EQ(ScriptOf({Ctrl('m'), kEnter, Ctrl('i'), kTab, Ctrl('h'), kBackspace}),
            "<C-m><Enter><C-i><Tab><C-h><BS>");
}

TEST(KeyScript, RefusesWhatItCannotRead) {
  // F0 and F11 lie just outside F1 to F10, and 256 is one more than a byte holds.
  for (const char* bad :
       {"<", "a<Enter", "<Nope>", "<F11>", "<F0>", "<C-1>", "<256,0>", "<1,>", "<,1>", "<>"}) {
    EXPECT_THROW(Keys(bad), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace aero::rig
