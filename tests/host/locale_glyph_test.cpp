// The glyphs a terminal that is not UTF-8 is given in its locale's own character set.
#include "host/locale_glyph.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pc/cp437.h"

namespace aero::host {
namespace {

// A Latin-1 locale made for the test with localedef (the machine may have none installed),
// set for LC_CTYPE while it lives; ok() is false where it cannot be made.
class Latin1Locale {
 public:
  Latin1Locale() {
    char dir[] = "/tmp/aero-locale-XXXXXX";
    if (mkdtemp(dir) == nullptr) return;
    dir_ = dir;
    const std::string command =
        "localedef -i en_US -f ISO-8859-1 '" + dir_ + "/en_US.ISO-8859-1' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    const char* old = std::getenv("LOCPATH");
    if (old != nullptr) old_locpath_ = old;
    had_locpath_ = old != nullptr;
    setenv("LOCPATH", dir_.c_str(), 1);
    ok_ = std::setlocale(LC_CTYPE, "en_US.ISO-8859-1") != nullptr;
  }
  ~Latin1Locale() {
    std::setlocale(LC_CTYPE, "C");
    if (had_locpath_) {
      setenv("LOCPATH", old_locpath_.c_str(), 1);
    } else {
      unsetenv("LOCPATH");
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  bool ok() const { return ok_; }

 private:
  std::string dir_;
  std::string old_locpath_;
  bool had_locpath_ = false;
  bool ok_ = false;
};

TEST(Cp437InLocale, GlyphsTheLocaleHasAreItsOwnBytesAndTheOthersAreNone) {
  Latin1Locale latin1;
  if (!latin1.ok()) GTEST_SKIP() << "no Latin-1 locale could be made (localedef)";
  struct Case {
    uint8_t byte;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {'A', "A"},           {0xF8, "\xB0"},        // the degree sign
      {0x81, "\xFC"},       {0xE1, "\xDF"},        // u with diaeresis, sharp s
      {0xAB, "\xBD"},       {0xF1, "\xB1"},        // one half, plus-minus
      {0x01, std::nullopt}, {0xC9, std::nullopt},  // a face, a box corner
      {0xE3, std::nullopt}, {0x7F, std::nullopt},  // pi, the house
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlyphInLocale(pc::kCp437ToUnicode[c.byte]), c.bytes) << static_cast<int>(c.byte);
  }
}

TEST(Cp437InLocale, TheCLocaleHasOnlyAscii) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  EXPECT_EQ(GlyphInLocale(U'A'), "A");
  EXPECT_EQ(GlyphInLocale(U'\u00B0'), std::nullopt);
  EXPECT_EQ(GlyphInLocale(U'\u263A'), std::nullopt);
}

}  // namespace
}  // namespace aero::host
