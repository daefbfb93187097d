// The text image's line access: a line is stored at its own 70 bytes, whatever the length of
// the text given.
#include "editor/text_image.h"

#include <gtest/gtest.h>

#include <string>

namespace aero {
namespace {

std::string Repeat(char ch, int n) { return std::string(n, ch); }

TEST(TextImage, SetLineStoresAtItsLineWhateverTheTextsLength) {
  struct Case {
    const char* name;
    int n;
    std::string text;
    int line;           // the line read back
    std::string shown;  // what it holds
  } cases[] = {
      {"ShortTextStartsItsLineAndKeepsItsRest", 2, "abc", 2, "abc" + Repeat('-', 67)},
      {"ShortTextLeavesTheLineAbove", 2, "abc", 1, Repeat('-', 70)},
      {"FullLine", 3, Repeat('x', 70), 3, Repeat('x', 70)},
      {"LongTextIsCutAtTheLine", 3, Repeat('x', 75), 3, Repeat('x', 70)},
      {"LongTextLeavesTheLineBelow", 3, Repeat('x', 75), 4, Repeat('-', 70)},
      {"OverflowLine", 19, "end", 19, "end" + Repeat('\0', 67)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextImage image;
    for (int n = 1; n <= 4; ++n) image.SetLine(n, Repeat('-', 70));
    image.SetLine(c.n, c.text);
    EXPECT_EQ(image.Line(c.line), c.shown);
  }
}

TEST(TextImage, SetLineOutsideTheImageStoresNothing) {
  for (int n : {0, -1, 20}) {
    SCOPED_TRACE(n);
    TextImage image;
    image.SetLine(n, Repeat('x', 70));
    EXPECT_EQ(image, TextImage{});
  }
}

}  // namespace
}  // namespace aero
