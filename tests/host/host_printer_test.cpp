// The host printer: a file or device through AEROSCRIBBLE_LPT1, and CUPS queues (no server,
// a hung server, and a private cupsd whose queue prints to a listener of the test).
#include "host/host_printer.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cups/cupsd_fixture.h"
#include "services/types.h"

namespace aero::host {
namespace {

namespace fs = std::filesystem;
using test::PrinterSink;
using test::PrivateCupsd;

Environment EnvOf(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

std::string AllByteValues() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

// The error code print() raised, or 0 when it returned.
int RaisedBy(Printer& printer, std::string_view bytes, std::string_view title = "NOTE.MEM") {
  try {
    printer.print(bytes, title);
  } catch (const RaisedError& e) {
    return NumberOf(e.code);
  }
  return 0;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class TempDir : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/aero-lpt-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// ---- AEROSCRIBBLE_LPT1

using FilePrinterTest = TempDir;

TEST_F(FilePrinterTest, ReadyOnPortOneOnlyWhenThePathOpensForAppending) {
  struct Case {
    const char* what;
    fs::path path;
    bool ready;
  };
  mkfifo((dir_ / "fifo").c_str(), 0600);
  const Case cases[] = {
      {"a new file in a writable directory", dir_ / "lpt1.prn", true},
      {"a file in a missing directory", dir_ / "missing" / "lpt1.prn", false},
      {"a directory", dir_, false},
      // The open must not wait for a reader, and without one nothing would take the bytes.
      {"a pipe nobody reads", dir_ / "fifo", false},
      {"a device", "/dev/null", true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Printer> printer = MakeHostPrinter(EnvOf({{"AEROSCRIBBLE_LPT1", c.path}}));
    EXPECT_EQ(printer->ready(1), c.ready) << c.what;
    EXPECT_FALSE(printer->ready(2)) << c.what;
    EXPECT_FALSE(printer->ready(3)) << c.what;
  }
}

TEST_F(FilePrinterTest, EachJobIsAppendedByteForByte) {
  const fs::path path = dir_ / "lpt1.prn";
  std::ofstream(path, std::ios::binary) << "earlier output\n";
  std::unique_ptr<Printer> printer = MakeHostPrinter(EnvOf({{"AEROSCRIBBLE_LPT1", path}}));
  ASSERT_TRUE(printer->ready(1));
  const std::string first = AllByteValues();
  const std::string second = "Memo File X\r\n\r\n";
  EXPECT_EQ(RaisedBy(*printer, first), 0);
  EXPECT_EQ(RaisedBy(*printer, second), 0);
  EXPECT_EQ(ReadFile(path), "earlier output\n" + first + second);
}

TEST_F(FilePrinterTest, AFailingWriteOrOpenRaisesDeviceFault) {
  // /dev/full opens like any device and refuses every byte.
  std::unique_ptr<Printer> full = MakeHostPrinter(EnvOf({{"AEROSCRIBBLE_LPT1", "/dev/full"}}));
  EXPECT_TRUE(full->ready(1));
  EXPECT_EQ(RaisedBy(*full, "text\r\n"), 25);

  std::unique_ptr<Printer> missing =
      MakeHostPrinter(EnvOf({{"AEROSCRIBBLE_LPT1", dir_ / "missing" / "lpt1.prn"}}));
  EXPECT_EQ(RaisedBy(*missing, "text\r\n"), 25);
}

TEST(MakeHostPrinterTest, AnEmptyOrMissingLpt1SettingMeansTheCupsQueue) {
  EXPECT_NE(dynamic_cast<FilePrinter*>(
                MakeHostPrinter(EnvOf({{"AEROSCRIBBLE_LPT1", "/tmp/x.prn"}})).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<CupsPrinter*>(MakeHostPrinter(EnvOf({{"AEROSCRIBBLE_LPT1", ""}})).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<CupsPrinter*>(MakeHostPrinter(EnvOf({})).get()), nullptr);
}

// ---- CUPS without a working server

bool CupsIsLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("libcups.so") != std::string::npos) return true;
  }
  return false;
}

TEST(CupsPrinterTest, LibcupsIsLoadedAtTheFirstReadinessCheckNotBefore) {
  // A fresh process: earlier tests in this one have loaded the library already.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::unique_ptr<Printer> printer =
            MakeHostPrinter(EnvOf({{"CUPS_SERVER", "/tmp/aero-no-such-dir/cups.sock"}}));
        if (CupsIsLoaded()) std::_Exit(1);
        printer->ready(1);
        std::_Exit(CupsIsLoaded() ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}

TEST(CupsPrinterTest, NoServerMeansNotReadyAndAFailedJob) {
  const Environment env = EnvOf(
      {{"CUPS_SERVER", "/tmp/aero-no-such-dir/cups.sock"}, {"PRINTER", PrivateCupsd::kQueue}});
  CupsPrinter printer(env);
  EXPECT_FALSE(printer.ready(1));
  EXPECT_EQ(RaisedBy(printer, "text\r\n"), 25);
}

// A server that takes the connection and never says a word: the kernel completes the
// connection on the listening socket, and nothing ever reads or answers it.
class HungServer {
 public:
  HungServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd_, 8) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      port_ = ntohs(addr.sin_port);
    }
  }
  ~HungServer() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

TEST(CupsPrinterTest, AHungServerMeansNotReady) {
  HungServer server;
  ASSERT_NE(server.port(), 0);
  const std::string address = "127.0.0.1:" + std::to_string(server.port());
  // A named queue asks for its attributes, no name asks for the server's default.
  for (const char* queue : {"LPT1SOCK", ""}) {
    CupsPrinter printer(EnvOf({{"CUPS_SERVER", address}, {"PRINTER", queue}}));
    EXPECT_FALSE(printer.ready(1)) << "PRINTER=" << queue;
  }
}

// ---- a private cupsd

class CupsPrinterQueueTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(sink_.port(), 0) << "no loopback listener";
    AERO_START_PRIVATE_CUPSD(cupsd_, sink_.port());
  }
  void TearDown() override { cupsd_.Stop(); }

  Environment Env(std::map<std::string, std::string> vars) {
    vars["CUPS_SERVER"] = cupsd_.socket();
    return EnvOf(std::move(vars));
  }
  void Tool(const std::string& command) {
    auto [status, output] = cupsd_.Tool(command);
    ASSERT_EQ(status, 0) << command << ": " << output;
  }

  PrinterSink sink_;
  PrivateCupsd cupsd_;
};

TEST_F(CupsPrinterQueueTest, ARawJobArrivesByteForByte) {
  CupsPrinter printer(Env({{"PRINTER", PrivateCupsd::kQueue}}));
  ASSERT_TRUE(printer.ready(1));
  EXPECT_FALSE(printer.ready(2));
  EXPECT_FALSE(printer.ready(3));
  const std::string bytes = AllByteValues() + "Memo File X\r\n\r\n";
  ASSERT_EQ(RaisedBy(printer, bytes), 0) << cupsd_.Report();
  std::optional<std::string> job = cupsd_.AwaitJob(sink_, PrivateCupsd::kQueue);
  ASSERT_TRUE(job.has_value()) << "no job reached the printer\n" << cupsd_.Report();
  EXPECT_EQ(*job, bytes);
}

// A driver that takes nothing but raw data is a line printer's too: the bytes as they are.
TEST_F(CupsPrinterQueueTest, AQueueWhoseDriverTakesOnlyRawDataGetsTheBytes) {
  auto [status, output] = cupsd_.AddPassThroughQueue(sink_.port());
  if (status == 2) GTEST_SKIP() << output;
  ASSERT_EQ(status, 0) << output;
  CupsPrinter printer(Env({{"PRINTER", PrivateCupsd::kPassThroughQueue}}));
  ASSERT_TRUE(printer.ready(1));
  const std::string bytes = AllByteValues() + "Memo File X\r\n\r\n";
  ASSERT_EQ(RaisedBy(printer, bytes), 0) << cupsd_.Report();
  std::optional<std::string> job = cupsd_.AwaitJob(sink_, PrivateCupsd::kPassThroughQueue);
  ASSERT_TRUE(job.has_value()) << "no job reached the printer\n" << cupsd_.Report();
  EXPECT_EQ(*job, bytes);
}

TEST_F(CupsPrinterQueueTest, AQueueThatRejectsJobsOrIsStoppedIsNotReady) {
  struct Case {
    const char* command;
    const char* undo;
  };
  const Case cases[] = {
      {"cupsreject -r 'paper jam' LPT1SOCK", "cupsaccept LPT1SOCK"},
      {"cupsdisable LPT1SOCK", "cupsenable LPT1SOCK"},
  };
  CupsPrinter printer(Env({{"PRINTER", PrivateCupsd::kQueue}}));
  for (const Case& c : cases) {
    ASSERT_TRUE(printer.ready(1)) << "before " << c.command;
    Tool(c.command);
    EXPECT_FALSE(printer.ready(1)) << c.command;
    EXPECT_EQ(RaisedBy(printer, "text\r\n"), 25) << c.command;
    Tool(c.undo);
    EXPECT_TRUE(printer.ready(1)) << c.undo;
  }
}

TEST_F(CupsPrinterQueueTest, AQueueOutOfPaperRaisesOutOfPaper) {
  auto [status, output] = cupsd_.SetReasons("media-empty");
  if (status == 2) GTEST_SKIP() << output;
  ASSERT_EQ(status, 0) << output;
  CupsPrinter printer(Env({{"PRINTER", PrivateCupsd::kQueue}}));
  // It exists, takes jobs and is not stopped; the paper is found missing when printing.
  EXPECT_TRUE(printer.ready(1));
  EXPECT_EQ(RaisedBy(printer, "text\r\n"), 27);
  ASSERT_EQ(cupsd_.SetReasons("none").first, 0);
  EXPECT_EQ(RaisedBy(printer, "text\r\n"), 0);
  std::optional<std::string> job = cupsd_.AwaitJob(sink_, PrivateCupsd::kQueue);
  ASSERT_TRUE(job.has_value()) << "no job reached the printer\n" << cupsd_.Report();
  EXPECT_EQ(*job, "text\r\n");
}

// A queue with a driver (here the generic PDF printer) gets the stream as UTF-8 text, which
// its filters lay out. The PDF must be the one the same queue makes of the memo's text given
// to lp, as `aeroscribble --text MEMO | lp` prints it. (The text filter writes no Unicode map
// into its PDFs, so pdftotext reads their glyph numbers: the two PDFs are compared through
// it rather than with the text itself.)
TEST_F(CupsPrinterQueueTest, AQueueWithADriverGetsTheMemoAsTextAndPrintsIt) {
  auto [status, output] = cupsd_.AddPdfQueue();
  if (status == 2) GTEST_SKIP() << output;
  ASSERT_EQ(status, 0) << output;
  CupsPrinter printer(Env({{"PRINTER", PrivateCupsd::kPdfQueue}}));
  ASSERT_TRUE(printer.ready(1));
  // Code page 437: 0xF8 the degree sign, 0xB3 a vertical box line, 0x81 u with diaeresis.
  const std::string heading = "Memo File C:\\FLY\\LOG.MEM\r\n" + std::string(61, '-') + "\r\n";
  const std::string stream = heading + "Fuel 40 gal at 15\xF8\r\n\xB3 Z\x81rich \xB3\r\n\r\n\r\n";
  const std::string text =
      heading + "Fuel 40 gal at 15\u00B0\r\n\u2502 Z\u00FCrich \u2502\r\n\r\n\r\n";
  ASSERT_EQ(RaisedBy(printer, stream), 0);
  ASSERT_TRUE(cupsd_.WaitUntilPrinted(PrivateCupsd::kPdfQueue)) << "the job was not printed";
  auto [printed_status, printed] = PrivateCupsd::PdfText(cupsd_.pdf_file());
  ASSERT_EQ(printed_status, 0) << printed;

  const std::string reference = cupsd_.dir() + "/memo.txt";
  std::ofstream(reference, std::ios::binary) << text;
  auto [lp_status, lp_output] = cupsd_.Tool("lp -d MEMOPDF '" + reference + "'");
  ASSERT_EQ(lp_status, 0) << lp_output;
  ASSERT_TRUE(cupsd_.WaitUntilPrinted(PrivateCupsd::kPdfQueue))
      << "the reference job was not printed";
  auto [reference_status, expected] = PrivateCupsd::PdfText(cupsd_.pdf_file());
  ASSERT_EQ(reference_status, 0) << expected;

  // One page with the heading and the memo's two lines, each on a line of its own.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\f'), 1) << printed;
  EXPECT_GE(std::count(printed.begin(), printed.end(), '\n'), 4) << printed;
  EXPECT_EQ(printed, expected);
}

TEST_F(CupsPrinterQueueTest, TheDestinationIsChosenAsLpChoosesIt) {
  const fs::path options = cupsd_.dir() + "/options";
  fs::create_directories(options / ".cups");
  std::ofstream(options / ".cups" / "lpoptions") << "Dest LPT1SOCK cpi=12\nDefault NOSUCH\n";
  std::ofstream(options / "lpoptions") << "Default NOSUCH/draft sides=one-sided\n";
  const std::string home = options;
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    bool ready;
  };
  const Case cases[] = {
      {"the server's default", {}, true},
      {"PRINTER names the queue", {{"PRINTER", "LPT1SOCK"}}, true},
      {"PRINTER names no queue", {{"PRINTER", "NOSUCH"}}, false},
      {"PRINTER=lp stands for no choice", {{"PRINTER", "lp"}}, true},
      {"LPDEST comes before PRINTER", {{"LPDEST", "LPT1SOCK"}, {"PRINTER", "NOSUCH"}}, true},
      {"LPDEST names no queue", {{"LPDEST", "NOSUCH"}, {"PRINTER", "LPT1SOCK"}}, false},
      {"the user's lpoptions Default", {{"HOME", home}}, false},
      {"the server root's lpoptions Default", {{"CUPS_SERVERROOT", home}}, false},
      {"PRINTER comes before lpoptions", {{"HOME", home}, {"PRINTER", "LPT1SOCK"}}, true},
  };
  for (const Case& c : cases) {
    CupsPrinter printer(Env(c.env));
    EXPECT_EQ(printer.ready(1), c.ready) << c.what;
  }
}

}  // namespace
}  // namespace aero::host
