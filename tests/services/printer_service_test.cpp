// The printer output stream: width counting, the added line feeds, one job per printing,
// and the readiness of the ports.
#include "services/printer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

#include "services/types.h"

namespace aero {
namespace {

// Stands in for the host's printer: it answers for the ports listed in ready_ports and keeps the
// bytes and title of each job it takes, jobs and titles matching by index. With fault set, print
// raises before it records, so a failed job leaves no trace in either list, and later prints fail
// too until the test resets fault.
class RecordingPrinter : public Printer {
 public:
  bool ready(int port) override {
    asked.push_back(port);
    return ready_ports.count(port) != 0;
  }
  void print(std::string_view bytes, std::string_view title) override {
    if (fault) Raise(*fault);
    jobs.emplace_back(bytes);
    titles.emplace_back(title);
  }
  std::set<int> ready_ports;
  std::optional<ErrorCode> fault;
  std::vector<int> asked;
  std::vector<std::string> jobs;
  std::vector<std::string> titles;
};

// Shows control bytes by name so a failing comparison says where the stream differs.
std::string Visible(const std::string& bytes) {
  std::string out;
  // Bytes are read as unsigned: with a signed char, '\xC4' would be negative, pass the test for ch
  // < 32 and reach %02X as a sign-extended value.
  for (unsigned char ch : bytes) {
    if (ch == 13) {
      out += "<CR>";
    } else if (ch == 10) {
      out += "<LF>\n";
    } else if (ch < 32 || ch >= 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "<%02X>", ch);
      out += buf;
    } else {
      out.push_back(static_cast<char>(ch));
    }
  }
  return out;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kCrLf = "\r\n";
const std::string kHyphens(61, '-');

struct StreamCase {
  const char* what;
  int width;
  std::vector<std::string> statements;  // one PrintLine each
  std::string stream;
};

class PrinterStreamTest : public testing::TestWithParam<StreamCase> {};

TEST_P(PrinterStreamTest, SendsTheExpectedBytes) {
  const StreamCase& c = GetParam();
  RecordingPrinter host;
  PrinterService printer(host);
  printer.SetWidth(c.width);
  for (const std::string& s : c.statements) printer.PrintLine(s);
  // Compared before EndJob, which empties pending. Both sides go through Visible to make a failure
  // readable; the raw bytes are compared on the finished job below.
  EXPECT_EQ(Visible(printer.pending()), Visible(c.stream)) << c.what;
  printer.EndJob("MEMO.MEM");
  ASSERT_EQ(host.jobs.size(), 1u);
  EXPECT_EQ(host.jobs[0], c.stream);
  EXPECT_TRUE(printer.pending().empty());
}

// 26 characters of folder, 40 of N and 4 of extension make 70; with the 10 of "Memo File " the
// heading is exactly 80 wide. kName75 takes it five past the edge.
const std::string kName70 = "/home/pilot/.aeroscribble/" + std::string(40, 'N') + ".MEM";
const std::string kName75 = kName70 + "ABCDE";

// The expected streams follow from a few rules. A CR gets an LF and sets the count to 0; the
// counted character that reaches the width is followed at once by CR LF; and PrintLine adds CR LF
// at its end, even right after such a break. Thus 26 letters at width 10 break after 10 and 20 and
// end after the last 6. Bytes below 32 don't count, except that a backspace takes one off, but not
// below 0: 40 A, a backspace and 41 B count 40 - 1 + 41 = 80, so the break comes before C.
INSTANTIATE_TEST_SUITE_P(
    Printer, PrinterStreamTest,
    testing::Values(StreamCase{"memo with text in columns 1-5 of line 1",
                               80,
                               {"Memo File /m/A.MEM", kHyphens, "Hello\r" + Repeat("\r", 17)},
                               "Memo File /m/A.MEM\r\n" + kHyphens + kCrLf + "Hello\r\n" +
                                   Repeat(kCrLf, 17) + kCrLf},
                    StreamCase{
                        "a NUL between words is sent and not counted",
                        80,
                        {"AB" + std::string(1, '\0') + "CD\r", std::string(79, 'x') + '\0' + "y"},
                        "AB" + std::string(1, '\0') + "CD\r\n\r\n" + std::string(79, 'x') + '\0' +
                            "y\r\n\r\n"},
                    StreamCase{"a 70-character line is not broken",
                               80,
                               {std::string(70, 'L') + "\r"},
                               std::string(70, 'L') + "\r\n\r\n"},
                    StreamCase{"an 80-character heading: CR LF at once, then an empty line",
                               80,
                               {"Memo File " + kName70},
                               "Memo File " + kName70 + "\r\n\r\n"},
                    StreamCase{"a longer heading breaks after its 80th character",
                               80,
                               {"Memo File " + kName75},
                               "Memo File " + kName70 + "\r\nABCDE\r\n"},
                    StreamCase{"a backspace counts one back",
                               80,
                               {std::string(40, 'A') + "\b" + std::string(41, 'B') + "C"},
                               std::string(40, 'A') + "\b" + std::string(41, 'B') + "\r\nC\r\n"},
                    StreamCase{"a backspace at the line start counts nothing",
                               80,
                               {"\b" + std::string(81, 'D')},
                               "\b" + std::string(80, 'D') + "\r\nD\r\n"},
                    StreamCase{"other control characters do not count",
                               80,
                               {"\x1b@\t\f" + std::string(80, 'E')},
                               "\x1b@\t\f" + std::string(79, 'E') + "\r\nE\r\n"},
                    StreamCase{"box characters above 127 count",
                               80,
                               {std::string(81, '\xC4')},
                               std::string(80, '\xC4') + "\r\n\xC4\r\n"},
                    StreamCase{"a bare CR in the text gets its LF and restarts the count",
                               80,
                               {std::string(50, 'X') + "\r" + std::string(50, 'Y')},
                               std::string(50, 'X') + "\r\n" + std::string(50, 'Y') + "\r\n"},
                    StreamCase{"an empty statement is a line end", 80, {""}, "\r\n"},
                    StreamCase{"another width",
                               10,
                               {"abcdefghijklmnopqrstuvwxyz"},
                               "abcdefghij\r\nklmnopqrst\r\nuvwxyz\r\n"}),
    [](const testing::TestParamInfo<StreamCase>& info) {
      // gtest wants only letters, digits and underscores in a test name, so spaces become
      // underscores and other signs go: "a 70-character line" gives a_70character_line. The names
      // must stay distinct after that.
      std::string name;
      for (const char* p = info.param.what; *p != 0; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name.push_back(*p);
        if (*p == ' ') name.push_back('_');
      }
      return name;
    });

TEST(PrinterJobTest, EachPrintingIsOneJob) {
  RecordingPrinter host;
  PrinterService printer(host);
  printer.SetWidth(80);
  printer.PrintLine("one");
  printer.PrintLine("two");
  EXPECT_TRUE(host.jobs.empty()) << "nothing is sent before the printing ends";
  printer.EndJob("ONE.MEM");
  printer.EndJob("NONE.MEM");  // nothing printed since: no empty job
  printer.PrintLine("three");
  printer.EndJob("THREE.MEM");
  EXPECT_EQ(host.jobs, (std::vector<std::string>{"one\r\ntwo\r\n", "three\r\n"}));
  // NONE.MEM must be missing here as well: an EndJob with nothing pending doesn't reach the host's
  // print at all.
  EXPECT_EQ(host.titles, (std::vector<std::string>{"ONE.MEM", "THREE.MEM"}));
}

TEST(PrinterJobTest, AFaultOfThePrinterReachesTheCallerAndDropsTheJob) {
  RecordingPrinter host;
  PrinterService printer(host);
  printer.PrintLine("lost");
  host.fault = ErrorCode::kOutOfPaper;
  try {
    printer.EndJob("MEMO.MEM");
    ADD_FAILURE() << "EndJob did not raise";
  } catch (const RaisedError& e) {
    EXPECT_EQ(e.code, ErrorCode::kOutOfPaper);
  }
  host.fault.reset();
  printer.PrintLine("next");
  printer.EndJob("MEMO.MEM");
  // Had EndJob kept its text when the printer raised, this job would begin with "lost".
  EXPECT_EQ(host.jobs, (std::vector<std::string>{"next\r\n"}));
}

TEST(PrinterReadyTest, AsksTheHostOnlyForPortsOneToThree) {
  struct Case {
    int16_t port;
    bool host_ready;
    int16_t result;
    bool asked;
  };
  // Ready gives -1 and not ready 0, so only asked tells a port refused for its number from one
  // that the host reported as not ready.
  const Case cases[] = {
      {1, true, -1, true}, {1, false, 0, true}, {2, false, 0, true},  {3, false, 0, true},
      {0, true, 0, false}, {4, true, 0, false}, {-1, true, 0, false}, {255, true, 0, false},
  };
  for (const Case& c : cases) {
    RecordingPrinter host;
    // The host claims even the ports out of range as ready, so a 0 for port 4 or 255 must come
    // from PrinterReady itself.
    if (c.host_ready) host.ready_ports = {0, 1, 2, 3, 4, 255, -1};
    PrinterService printer(host);
    EXPECT_EQ(printer.PrinterReady(c.port), c.result) << "port " << c.port;
    EXPECT_EQ(!host.asked.empty(), c.asked) << "port " << c.port;
  }
}

}  // namespace
}  // namespace aero
