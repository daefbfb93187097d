// Memo printing through the whole program onto a file given as the printer
// (AEROSCRIBBLE_LPT1): the exact bytes the printer receives.
#include <gtest/gtest.h>

#include "memo/print_memo.h"
#include "rig/rig.h"
#include "shell/startup.h"

#ifdef AERO_POSIX_HOST
#include "host/host_printer.h"
#endif

namespace aero {
namespace {

using rig::Char;
using rig::kEnter;
using rig::kTab;

// A memo image with the given lines (line n at offset (n - 1) * 70).
std::string Image(std::initializer_list<std::string> lines) {
  std::string bytes(1278, '\0');
  int n = 0;
  for (const std::string& line : lines) bytes.replace(n++ * 70, line.size(), line);
  return bytes;
}

#ifdef AERO_POSIX_HOST
// Runs the program on machine m with its printer on the file LPT1.PRN, prints the first
// memo of the data directory and gives what the printer file holds.
std::string PrintThroughTheProgram(rig::Machine& m) {
  const std::string lpt = (m.dir / "LPT1.PRN").string();
  auto printer = host::MakeHostPrinter([&](const std::string& name) -> std::optional<std::string> {
    if (name == "AEROSCRIBBLE_LPT1") return lpt;
    return std::nullopt;
  });
  PrinterService service(*printer);
  App app{m.console, m.keyboard, m.files, service, m.launcher, {}};
  m.terminal.add({kTab, kTab, kEnter, Char('p'), kEnter});
  try {
    RunProgram(app);
  } catch (const rig::ScriptEnded&) {
  }
  return m.dir.read("LPT1.PRN");
}

std::string Heading(const std::string& file) {
  return "Memo File " + file + "\r\n" + std::string(61, '-') + "\r\n";
}

// The lines of a printing after the heading: the given ones, empty lines up to 18, and the
// final empty line.
std::string Body(std::initializer_list<std::string> lines) {
  std::string s;
  int n = 0;
  for (const std::string& line : lines) s += line + "\r\n", ++n;
  for (; n < 18; ++n) s += "\r\n";
  return s + "\r\n";
}

TEST(MemoPrintingStream, PrintsTheLinesWithoutTheirTrailingBlanks) {
  struct Case {
    const char* name;
    std::string image;
    std::string body;
  };
  const std::string full(70, 'W');
  const Case cases[] = {
      {"TextInColumnsOneToFive", Image({"Hello"}), Body({"Hello"})},
      {"NulsAtTheEndDroppedBetweenWordsKept",
       Image({std::string("ab\0cd", 5) + std::string(10, '\0'), "  x   "}),
       Body({std::string("ab\0cd", 5), "  x"})},
      {"SeventyCharacterLineUnbroken", Image({full}), Body({full})},
      {"OverflowBytesNotPrinted", Image({}).replace(1260, 18, std::string(18, 'O')), Body({})},
  };
  for (const Case& c : cases) {
    rig::Machine m;
    m.configure();
    m.dir.write("M.MEM", c.image);
    EXPECT_EQ(PrintThroughTheProgram(m), Heading("M.MEM") + c.body) << c.name;
    EXPECT_EQ(m.dir.read("M.MEM"), c.image) << c.name;
  }
}

// Configures a data path of the given length, made of nested 8.3 directories, and puts
// the memo M.MEM with the image there. Gives the data path.
std::string DeepDataPath(rig::Machine& m, size_t length, const std::string& image) {
  std::string path;
  while (path.size() + 9 <= length) path += "ABCDEFGH\\";
  path += std::string(length - path.size() - 1, 'Z') + "\\";
  std::string host = path;
  for (char& ch : host)
    if (ch == '\\') ch = '/';
  std::filesystem::create_directories(m.dir / host);
  m.dir.write(host + "M.MEM", image);
  m.configure(path);
  return path;
}

TEST(MemoPrintingStream, AHeadingOfEightyCharactersEndsAtOnceAndALongerOneBreaks) {
  {
    rig::Machine m;
    // With "M.MEM" the file name is 70 characters and the heading 80.
    const std::string data_path = DeepDataPath(m, 65, Image({"x"}));
    const std::string file = data_path + "M.MEM";
    ASSERT_EQ(file.size(), 70u);
    // CR LF right after the 80th character, then the statement's own line end.
    EXPECT_EQ(PrintThroughTheProgram(m),
              "Memo File " + file + "\r\n\r\n" + std::string(61, '-') + "\r\n" + Body({"x"}));
  }
  {
    rig::Machine m;
    const std::string data_path = DeepDataPath(m, 75, Image({"x"}));
    const std::string line = "Memo File " + data_path + "M.MEM";
    EXPECT_EQ(PrintThroughTheProgram(m), line.substr(0, 80) + "\r\n" + line.substr(80) + "\r\n" +
                                             std::string(61, '-') + "\r\n" + Body({"x"}));
  }
}

TEST(MemoPrintingStream, EachPrintingIsAppended) {
  rig::Machine m;
  m.configure();
  m.dir.write("M.MEM", Image({"one"}));
  m.dir.write("LPT1.PRN", "before\r\n");
  EXPECT_EQ(PrintThroughTheProgram(m), "before\r\n" + Heading("M.MEM") + Body({"one"}));
}
#endif  // AERO_POSIX_HOST

// A print queue and a PDF printer list each job by its name: the memo's, without the data
// path in front of it.
TEST(MemoPrintingJob, IsNamedByTheMemo) {
  rig::Machine m;
  m.configure("C:\\FLY\\");
  std::filesystem::create_directories(m.dir / "FLY");
  m.dir.write("FLY/WEATHER.MEM", Image({"wind 270"}));
  m.terminal.add({kTab, kTab, kEnter, Char('p'), kEnter});
  m.run();
  ASSERT_EQ(m.printer.jobs.size(), 1u);
  EXPECT_EQ(m.printer.jobs[0].substr(0, 30), "Memo File C:\\FLY\\WEATHER.MEM\r\n");
  EXPECT_EQ(m.printer.titles, std::vector<std::string>{"WEATHER.MEM"});
}

}  // namespace
}  // namespace aero
