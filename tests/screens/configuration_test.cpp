// Reading XRPARM.OVL: items, separators, quotes, numbers and the failures.
#include <gtest/gtest.h>

#include "rig/rig.h"
#include "shell/startup.h"

namespace aero {
namespace {

// One file and what it must give: data_path is item 1, banner item 5, fore item 6 and back item 7.
// Items 2-4 and 8 must be present but their values are not checked.
struct ConfigCase {
  const char* name;
  const char* file;
  const char* data_path;
  const char* banner;
  int fore, back;
};

class ConfigurationTest : public ::testing::TestWithParam<ConfigCase> {};

// Calls the reader directly on a fresh machine, so no key script is needed and nothing but the
// state is compared.
TEST_P(ConfigurationTest, ReadsTheEightItems) {
  const ConfigCase& c = GetParam();
  rig::Machine m;
  m.dir.write("XRPARM.OVL", c.file);
  ReadConfiguration(m.app);
  EXPECT_EQ(m.app.state.DataPath, c.data_path);
  EXPECT_EQ(m.app.state.BannerText, c.banner);
  EXPECT_EQ(m.app.state.ForeColor, c.fore);
  EXPECT_EQ(m.app.state.BackColor, c.back);
}

// Items are counted by position. In UnquotedCommaShifts " pilot" becomes item 6 and reads as 0,
// and 7 becomes item 7, the back colour; the 3 lands in item 8.
INSTANTIATE_TEST_SUITE_P(
    Items, ConfigurationTest,
    ::testing::Values(
        ConfigCase{"EightLinesCrLf",
                   "\"C:\\FLY\\\"\r\na\r\nb\r\nc\r\n\"Banner\"\r\n15\r\n1\r\nz\r\n", "C:\\FLY\\",
                   "Banner", 15, 1},
        ConfigCase{"EightLinesLf", "C:\\FLY\\\na\nb\nc\nBanner\n15\n1\nz\n", "C:\\FLY\\", "Banner",
                   15, 1},
        ConfigCase{"OneLineCommas", "C:\\FLY\\,a,b,c,Banner,15,1,z", "C:\\FLY\\", "Banner", 15, 1},
        ConfigCase{"QuotedBannerKeepsComma", "\"\",a,b,c,\"Hello, pilot\",14,2,z\r\n", "",
                   "Hello, pilot", 14, 2},
        // Without quotes the comma ends item 5 and every later item shifts by one.
        ConfigCase{"UnquotedCommaShifts", ",a,b,c,Hello, pilot,7,3\r\n", "", "Hello", 0, 7},
        ConfigCase{"UnquotedLosesTrailingBlanks", "  DATA\\   ,a,b,c,  Banner  \t,3,4,z", "DATA\\",
                   "Banner", 3, 4},
        ConfigCase{"NinthItemIgnored", ",a,b,c,B,1,2,z,ninth,tenth\r\n", "", "B", 1, 2},
        ConfigCase{"NumberEndsAtBlank", ",a,b,c,B,12 5,z\r\n", "", "B", 12, 5},
        ConfigCase{"NonNumericGivesLeadingDigits", ",a,b,c,B,7x,blue,z\r\n", "", "B", 7, 0},
        ConfigCase{"SignedNumber", ",a,b,c,B,-3,+4,z\r\n", "", "B", -3, 4}),
    [](const auto& info) { return info.param.name; });

// Seven items are given, so the read of the eighth meets the end of the file.
TEST(Configuration, FewerThanEightItemsRaise62AndKeepWhatWasRead) {
  rig::Machine m;
  m.dir.write("XRPARM.OVL", "D\\,a,b,c,Banner,15,1\r\n");
  try {
    ReadConfiguration(m.app);
    FAIL() << "no failure raised";
  } catch (const RaisedError& e) {
    EXPECT_EQ(e.code, ErrorCode::kInputPastEnd);
  }
  // Items 1 and 7 are both in the state after the failure: each value must be stored as it is
  // read, not once all eight are in.
  EXPECT_EQ(m.app.state.DataPath, "D\\");
  EXPECT_EQ(m.app.state.BackColor, 1);
}

// The machine's directory starts empty and configure() is not called, so there is no XRPARM.OVL to
// find.
TEST(Configuration, MissingFileRaises53) {
  rig::Machine m;
  try {
    ReadConfiguration(m.app);
    FAIL() << "no failure raised";
  } catch (const RaisedError& e) {
    EXPECT_EQ(e.code, ErrorCode::kFileNotFound);
  }
}

// The twenty digits of item 6 exceed even a 64-bit integer, so the reader must notice the overflow
// while converting rather than wrap or cut the number.
TEST(Configuration, HugeColourNumberRaisesOverflow) {
  rig::Machine m;
  m.dir.write("XRPARM.OVL", ",a,b,c,B,99999999999999999999,1,z\r\n");
  try {
    ReadConfiguration(m.app);
    FAIL() << "no failure raised";
  } catch (const RaisedError& e) {
    EXPECT_EQ(e.code, ErrorCode::kOverflow);
  }
}

// The host may tell upper from lower case in names, so the lookup has to match the file whatever
// its case.
TEST(Configuration, LowerCaseFileNameIsFound) {
  rig::Machine m;
  m.dir.write("xrparm.ovl", ",a,b,c,Lower,2,3,z\r\n");
  ReadConfiguration(m.app);
  EXPECT_EQ(m.app.state.BannerText, "Lower");
}

}  // namespace
}  // namespace aero
