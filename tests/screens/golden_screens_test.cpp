// Golden screens: each screen of the program, reached through the whole program on a
// configuration in yellow on red, compared cell for cell (characters and attributes) with
// its text file in tests/screens/golden/. A change that is meant is taken into the files
// with AERO_UPDATE_GOLDEN=1.
#include <gtest/gtest.h>

#include "rig/golden.h"
#include "rig/key_script.h"
#include "rig/rig.h"

namespace aero {
namespace {

struct Shot {
  const char* name;   // the golden file is tests/screens/golden/<name>.txt
  const char* title;  // its first line
  const char* keys;   // from the start of the program
  bool printer_ready = true;
  // The screen as the last key was asked for, or, for a tone, as it sounded.
  int tone = -1;
};

std::ostream& operator<<(std::ostream& os, const Shot& s) { return os << s.name; }

std::string MemoImage(std::initializer_list<std::string_view> lines) {
  std::string bytes(1278, '\0');
  int n = 0;
  for (std::string_view line : lines) bytes.replace(n++ * 70, line.size(), line);
  return bytes;
}

class GoldenScreen : public ::testing::TestWithParam<Shot> {};

TEST_P(GoldenScreen, IsItsGoldenFile) {
  const Shot& shot = GetParam();
  rig::Machine m;
  m.configure("", "GOLDEN BANNER", 14, 4);
  m.dir.write("PREFLITE.MEM", MemoImage({"Preflight for N4721K, Saturday", "",
                                         "- Fuel: top off both tanks, check the sumps.",
                                         "- Weather: call briefing at 0700."}));
  m.dir.write("WEATHER.MEM", MemoImage({"Winds aloft at 6000: 270 at 15."}));
  m.dir.write("HANGAR.MEM", MemoImage({"Hangar rent due on the first."}));
  m.clock.set_time(10, 15, 0);
  m.printer.is_ready = shot.printer_ready;
  for (Key key : rig::Keys(shot.keys)) m.terminal.add({key});
  m.run();
  const Grid* grid = &m.terminal.staged();
  if (shot.tone >= 0) {
    ASSERT_GT(m.speaker.screens.size(), static_cast<size_t>(shot.tone)) << "no tone sounded";
    grid = &m.speaker.screens[shot.tone];
  }
  const std::string file =
      std::string(AERO_SOURCE_DIR "/tests/screens/golden/") + shot.name + ".txt";
  const ::testing::AssertionResult same_screen = rig::MatchesGolden(
      *grid, file,
      std::string(shot.title) + (*shot.keys ? std::string("; keys ") + shot.keys : ""));
  EXPECT_TRUE(same_screen);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, GoldenScreen,
    ::testing::Values(Shot{"home_screen", "The home screen", ""},
                      Shot{"topic_prompt", "The help topic prompt", "<Enter>"},
                      Shot{"memo_pad", "The memo pad", "<Tab><Tab><Enter>"},
                      Shot{"name_dialog", "The name dialog of Create, a name being typed",
                           "<Tab><Tab><Enter>cFLT"},
                      Shot{"pick_list", "The pick list of Select, the second memo highlighted",
                           "<Tab><Tab><Enter>s<Down>"},
                      Shot{"editor", "The editor on a memo, the cursor at the end of line 3",
                           "<Tab><Tab><Enter>s<Down><Enter><Down><Down><End>"},
                      Shot{"boo_boo_box",
                           "Print with the printer not ready, as the second tone sounds",
                           "<Tab><Tab><Enter>p<Enter>", false, 1}),
    [](const ::testing::TestParamInfo<Shot>& info) { return std::string(info.param.name); });

// The comparison itself: one changed cell, its character or its attribute, is a failure that
// names it; a grid matches the text written from it.
TEST(GoldenFile, FailsOnOneChangedCellAndNamesIt) {
  rig::TempDir dir;
  Grid grid;
  for (Cell& cell : grid.cells) cell = {'.', 0x1F};
  grid.at(3, 7) = {0, 0x4E};
  dir.write("screen.txt", rig::GoldenText(grid, "a test screen"));
  EXPECT_TRUE(rig::MatchesGolden(grid, dir / "screen.txt", "a test screen"));

  Grid changed_char = grid;
  changed_char.at(3, 7).ch = ' ';
  const ::testing::AssertionResult c = rig::MatchesGolden(changed_char, dir / "screen.txt", "");
  EXPECT_FALSE(c);
  EXPECT_NE(std::string(c.message()).find("row 3, characters in column 7:"), std::string::npos)
      << c.message();

  Grid changed_attr = grid;
  changed_attr.at(25, 80).attr = 0x9F;
  const ::testing::AssertionResult a = rig::MatchesGolden(changed_attr, dir / "screen.txt", "");
  EXPECT_FALSE(a);
  EXPECT_NE(std::string(a.message())
                .find("row 25, attributes in column 80: want 1f (white on blue), found 9f "
                      "(white on blue, blinking)"),
            std::string::npos)
      << a.message();
}

}  // namespace
}  // namespace aero
