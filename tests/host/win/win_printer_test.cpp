// The printer on Windows: which printers get the raw bytes, the lines and pages a laid-out
// printing is made of, AEROSCRIBBLE_LPT1, and "not ready" where there is no printer (wine's
// fresh prefix has none).
#include "host/win/win_printer.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/win/win_text.h"
#include "pc/pc_types.h"

namespace aero::host {
namespace {

namespace fs = std::filesystem;

TEST(WinPrinter, RawBytesGoOnlyToATextPrinter) {
  const std::pair<const wchar_t*, PrintWay> cases[] = {
      {L"Generic / Text Only", PrintWay::kRaw}, {L"GENERIC / TEXT ONLY", PrintWay::kRaw},
      {L"Epson LQ Text Only", PrintWay::kRaw},  {L"Microsoft Print To PDF", PrintWay::kLaidOut},
      {L"HP LaserJet 4", PrintWay::kLaidOut},   {L"", PrintWay::kLaidOut},
  };
  for (const auto& [driver, way] : cases) EXPECT_EQ(PrintWayOf(driver), way) << Utf8Of(driver);
}

TEST(WinPrinter, ALaidOutPrintingIsItsLinesAndPages) {
  using Pages = std::vector<std::vector<std::wstring>>;
  const std::pair<std::string, Pages> cases[] = {
      {"", Pages{{}}},
      {"one\r\ntwo\r\n", Pages{{L"one", L"two"}}},
      {"no end", Pages{{L"no end"}}},
      // CR goes back over what the line holds, as on a line printer.
      {"abc\rX\n", Pages{{L"Xbc"}}},
      {"\r\n\r\nthird\r\n", Pages{{L"", L"", L"third"}}},
      {"page 1\r\n\fpage 2\r\n\f", Pages{{L"page 1"}, {L"page 2"}}},
      {"half\fnext", Pages{{L"half"}, {L"next"}}},
      // Code page 437's glyphs: a frame corner, a degree sign.
      {"\xC9\xCD 270\xF8\n", Pages{{L"\u2554\u2550 270\u00b0"}}},
  };
  for (const auto& [bytes, pages] : cases) EXPECT_EQ(LaidOutPages(bytes), pages) << bytes;
}

TEST(WinPrinter, WithoutADefaultPrinterNothingIsReady) {
  if (!DefaultPrinterName().empty()) GTEST_SKIP() << "this system has a default printer";
  WinPrinter printer;
  EXPECT_FALSE(printer.ready(1));
  EXPECT_FALSE(printer.ready(2));
  try {
    printer.print("text\r\n", "WEATHER.MEM");
    ADD_FAILURE() << "printed with no printer";
  } catch (const RaisedError& e) {
    EXPECT_EQ(e.code, ErrorCode::kDeviceFault);
  }
  // What the host's printer is without the setting.
  const std::unique_ptr<Printer> host =
      MakeHostPrinter([](const std::string&) { return std::optional<std::string>(); });
  EXPECT_FALSE(host->ready(1));
}

TEST(WinPrinter, TheSettingSendsEachPrintingToTheEndOfAFile) {
  const fs::path dir =
      fs::temp_directory_path() / ("aero-lpt1-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(dir);
  // Not "lpt1.prn": Windows takes that for the device, whatever its extension.
  const fs::path file = dir / "printed.out";
  const std::map<std::string, std::string> vars{{"AEROSCRIBBLE_LPT1", Utf8Of(file.wstring())}};
  const std::unique_ptr<Printer> printer =
      MakeHostPrinter([vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
      });
  EXPECT_TRUE(printer->ready(1));
  EXPECT_FALSE(printer->ready(2));
  EXPECT_FALSE(printer->ready(3));
  const std::string bytes("line\r\n\x00\xC9\f", 9);
  printer->print(bytes, "A.MEM");
  printer->print("second", "B.MEM");
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes + "second");
  in.close();
  // A folder that is not there is no printer.
  FilePrinter nowhere(Utf8Of((dir / "missing" / "printed.out").wstring()));
  EXPECT_FALSE(nowhere.ready(1));
  EXPECT_THROW(nowhere.print("x", "A.MEM"), RaisedError);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace aero::host
