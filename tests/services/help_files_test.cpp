// The help and memo sources shipped under data/ and the tool that turns them into file images.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "help_image.h"

namespace aero::tools {
namespace {

// Repeats a whole string, which glyphs of several UTF-8 bytes need; the fill constructor of
// std::string repeats a single char.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The size is passed along because an image contains zero bytes, at which a plain C string would
// end.
std::string Bytes(const HelpImage& image) {
  return std::string(reinterpret_cast<const char*>(image.data()), image.size());
}

TEST(HelpSourceParse, TakesLinesAsCodePage437Bytes) {
  // Sources are UTF-8 and the expected lines hold one code page 437 byte per character, so the
  // degree sign C2 B0 becomes F8. Line ends and trailing spaces are gone from the result, while
  // blank lines count.
  struct Case {
    const char* what;
    std::string source;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty source", "", {}},
      {"one line, no line end", "abc", {"abc"}},
      {"a final line end opens no line", "abc\n", {"abc"}},
      {"CR LF line ends", "a\r\nb\r\n", {"a", "b"}},
      {"blank lines stay", "a\n\nb\n", {"a", "", "b"}},
      {"byte order mark skipped", "\xEF\xBB\xBFX\n", {"X"}},
      {"trailing spaces dropped", "ab   \n", {"ab"}},
      {"inner and leading spaces kept", "  a  b\n", {"  a  b"}},
      {"degree, one half, box line",
       "270\xC2\xB0 7\xC2\xBD \xE2\x94\x80\n",
       {"270\xF8 7\xAB \xC4"}},
      {"accented letters", "\xC3\xA9t\xC3\xA9 \xC3\x87\n", {"\x82t\x82 \x80"}},
      {"shade and full block", "\xE2\x96\x91\xE2\x96\x88\n", {"\xB0\xDB"}},
      {"all ASCII punctuation",
       "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\n",
       {"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"}},
  };
  for (const Case& c : cases) {
    const HelpSource got = ParseHelpSource(c.source);
    EXPECT_TRUE(got.ok()) << c.what << ": " << got.error;
    EXPECT_EQ(got.lines, c.lines) << c.what;
  }
}

TEST(HelpSourceParse, FillsExactlyEighteenLinesOfSeventy) {
  std::string source;
  // The last line also ends in a newline, which must not count as a nineteenth line.
  for (int n = 0; n < kHelpLineCount; ++n) source += std::string(kHelpLineWidth, 'x') + "\n";
  const HelpSource full = ParseHelpSource(source);
  ASSERT_TRUE(full.ok()) << full.error;
  EXPECT_EQ(full.lines.size(), 18u);
  // Width counts characters, not UTF-8 bytes: 70 two-byte glyphs still fit.
  EXPECT_TRUE(ParseHelpSource(Repeat("\xC2\xB0", kHelpLineWidth)).ok());
}

TEST(HelpSourceParse, RefusesWhatNoFileCanHold) {
  std::string nineteen;
  for (int n = 0; n < 19; ++n) nineteen += "line\n";
  // Messages count lines and columns from 1, and columns in characters. Valid UTF-8 without an
  // accepted byte is reported by its code point, broken UTF-8 as invalid. The no-break space
  // literal is split in two because the hex escape would otherwise take the following 'b' as
  // another digit.
  struct Case {
    const char* what;
    std::string source;
    std::string error;  // the message must contain this
  } cases[] = {
      {"71 characters", std::string(71, 'x'), "line 1: 71 characters, at most 70 fit"},
      {"71 glyphs on line 2", "ok\n" + Repeat("\xC2\xB0", 71), "line 2: 71 characters"},
      {"19 lines", nineteen, "line 19: a file holds at most 18 lines"},
      {"tab", "a\tb", "line 1, column 2: a tab (use spaces)"},
      {"form feed", "ab\x0C", "line 1, column 3: control character U+000C"},
      {"DEL", "a\x7F", "control character U+007F"},
      {"typographic apostrophe", "it\xE2\x80\x99s", "line 1, column 3: \"\xE2\x80\x99\" (U+2019)"},
      {"euro sign", "5 \xE2\x82\xAC", "(U+20AC)"},
      {"picture of a control code", "\xE2\x98\xBA", "(U+263A)"},
      {"no-break space",
       "a\xC2\xA0"
       "b",
       "(U+00A0)"},
      {"lone continuation byte", "a\x80", "line 1, column 2: invalid UTF-8"},
      {"Latin-1 byte", "caf\xE9", "line 1, column 4: invalid UTF-8"},
      {"overlong slash", "\xC0\xAF", "invalid UTF-8"},
      {"surrogate", "\xED\xA0\x80", "invalid UTF-8"},
      {"cut sequence", "ab\xE2\x94", "invalid UTF-8"},
  };
  for (const Case& c : cases) {
    const HelpSource got = ParseHelpSource(c.source);
    EXPECT_FALSE(got.ok()) << c.what;
    EXPECT_NE(got.error.find(c.error), std::string::npos)
        << c.what << ": message was \"" << got.error << "\"";
    // A refused source gives no lines at all, so a caller cannot go on with the part before the
    // error.
    EXPECT_TRUE(got.lines.empty()) << c.what;
  }
}

TEST(HelpImageBuild, PadsLinesWithSpacesAndLeavesTheOverflowNul) {
  const HelpImage image = BuildHelpImage({"AB", "", "\xF8"});
  // 18 lines of 70 bytes make 1260, and 18 overflow bytes follow. Lines have no terminator: line n
  // starts at (n - 1) * 70 and is filled up with spaces, as are the lines missing from the source.
  ASSERT_EQ(image.size(), 1278u);
  const std::string bytes = Bytes(image);
  EXPECT_EQ(bytes.substr(0, 70), "AB" + std::string(68, ' '));
  EXPECT_EQ(bytes.substr(70, 70), std::string(70, ' '));
  EXPECT_EQ(bytes.substr(140, 70), "\xF8" + std::string(69, ' '));
  for (int n = 4; n <= 18; ++n) {
    EXPECT_EQ(bytes.substr((n - 1) * 70, 70), std::string(70, ' ')) << "line " << n;
  }
  EXPECT_EQ(bytes.substr(1260), std::string(18, '\0'));
}

TEST(HelpImageBuild, PutsLineEighteenAtItsOffset) {
  std::vector<std::string> lines(18);
  lines[17] = std::string(70, 'z');
  const std::string bytes = Bytes(BuildHelpImage(lines));
  EXPECT_EQ(bytes.substr(1190, 70), std::string(70, 'z'));
  EXPECT_EQ(bytes[1189], ' ');
  EXPECT_EQ(bytes[1260], '\0');
}

class HelpImageCheck : public ::testing::Test {
 protected:
  // Must stay ahead of file_, whose initialiser builds the image from these lines.
  std::vector<std::string> lines_{"First line", "", "Third \xF8"};
  std::string file_ = Bytes(BuildHelpImage(lines_));
};

TEST_F(HelpImageCheck, AcceptsTheImageBuiltFromItsSource) {
  EXPECT_EQ(CheckHelpImage(lines_, file_), "");
}

TEST_F(HelpImageCheck, AcceptsNulPaddingAsTheEditorLeavesIt) {
  for (size_t i = 0; i < 1260; ++i) {
    // The longest line here has 10 characters, so from column index 12 on there is just padding.
    // The result mixes spaces and zeros behind the text, and both must count as blank.
    if (file_[i] == ' ' && (i % 70) >= 12) file_[i] = '\0';
  }
  EXPECT_EQ(CheckHelpImage(lines_, file_), "");
}

TEST_F(HelpImageCheck, NamesWhatDiffers) {
  struct Case {
    const char* what;
    void (*change)(std::string&);
    std::string error;
  } cases[] = {
      {"one byte short", [](std::string& f) { f.pop_back(); }, "1277 bytes long"},
      {"one byte long", [](std::string& f) { f += ' '; }, "1279 bytes long"},
      {"changed letter", [](std::string& f) { f[0] = 'f'; },
       "line 1 reads \"first line\" but the source has \"First line\""},
      {"text on an empty line", [](std::string& f) { f[70] = 'x'; }, "line 2 reads \"x\""},
      {"text on a missing line", [](std::string& f) { f[17 * 70 + 3] = 'y'; },
       "line 18 reads \"   y\""},
      {"line shifted by one", [](std::string& f) { f.replace(140, 8, " Third \xF8"); },
       "line 3 reads \" Third \xC2\xB0\""},
      {"NUL inside a word", [](std::string& f) { f[2] = '\0'; }, "line 1 reads"},
      {"text in the overflow bytes", [](std::string& f) { f[1265] = 'w'; }, "overflow bytes"},
  };
  for (const Case& c : cases) {
    std::string file = file_;
    c.change(file);
    const std::string got = CheckHelpImage(lines_, file);
    EXPECT_NE(got.find(c.error), std::string::npos) << c.what << ": message was \"" << got << "\"";
  }
}

// The sources we ship must all become files: a line grown past 70 characters or a glyph
// outside code page 437 would otherwise break the build of the demo data.
TEST(ShippedHelpSources, EveryOneFitsTheEditor) {
  // AERO_SOURCE_DIR has to be defined by the build as a string literal. The path is therefore
  // independent of the directory the test runs in.
  const std::filesystem::path data = std::filesystem::path(AERO_SOURCE_DIR) / "data";
  int seen = 0;
  for (const char* folder : {"help", "demo-memos"}) {
    for (const auto& entry : std::filesystem::directory_iterator(data / folder)) {
      if (entry.path().extension() != ".txt") continue;
      // Opened in binary so that line ends and a byte order mark reach the parser as they are
      // stored.
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      const HelpSource source = ParseHelpSource(text.str());
      EXPECT_TRUE(source.ok()) << entry.path() << ": " << source.error;
      EXPECT_FALSE(source.lines.empty()) << entry.path() << " is empty";
      // Builds the image and checks it against the same lines, so the builder and the checker have
      // to agree on real texts too.
      EXPECT_EQ(CheckHelpImage(source.lines, Bytes(BuildHelpImage(source.lines))), "")
          << entry.path();
      ++seen;
    }
  }
  // Names the topics that must exist, since the loop above accepts whatever files it happens to
  // find.
  for (const char* topic : {"H", "E", "M", "N", "P"}) {
    EXPECT_TRUE(std::filesystem::exists(data / "help" / (std::string(topic) + ".txt")))
        << "help topic " << topic;
  }
  // The five topics alone reach this count, so it fails if the loop skipped files, for example
  // through a wrong extension test.
  EXPECT_GE(seen, 5);
}

}  // namespace
}  // namespace aero::tools
