// A private print server for tests: a cupsd of its own (cupsd_fixture.sh) whose raw queue
// LPT1SOCK sends every job to a loopback listener of the test (PrinterSink).
//
//   aero::test::PrinterSink sink;
//   aero::test::PrivateCupsd cupsd;
//   AERO_START_PRIVATE_CUPSD(cupsd, sink.port());
//   // the program under test runs with CUPS_SERVER=cupsd.socket() (PRINTER=LPT1SOCK is
//   // optional: the queue is also the server's default) ...
//   std::optional<std::string> job = cupsd.AwaitJob(sink, "LPT1SOCK");
//
// Every wait follows a state (the server answering, a job not yet finished) and has a
// bound far above what a busy machine needs, so a slow machine is never taken for a lost
// job. Header-only so that any test binary can use it; needs AERO_SOURCE_DIR.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace aero::test {

// A stand-in for a network printer on 127.0.0.1: takes connections one after another and
// keeps, for each, everything it sent up to its end.
class PrinterSink {
 public:
  PrinterSink() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::listen(fd_, 8) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      port_ = ntohs(addr.sin_port);
      thread_ = std::thread([this] { Serve(); });
    }
  }
  ~PrinterSink() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  PrinterSink(const PrinterSink&) = delete;
  PrinterSink& operator=(const PrinterSink&) = delete;

  // The listening port; 0 when no listener could be set up.
  int port() const { return port_; }

  // The bytes of the next connection that has ended, waiting for it up to `timeout`.
  std::optional<std::string> NextJob(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!arrived_.wait_for(lock, timeout, [this] { return !jobs_.empty(); })) return {};
    std::string job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
  }

 private:
  // Waits for fd to become readable, a tenth of a second at a time, until stopped.
  bool Readable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0) return true;
    }
    return false;
  }

  void Serve() {
    while (Readable(fd_)) {
      int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) continue;
      std::string got;
      char buf[4096];
      while (Readable(conn)) {
        ssize_t n = ::read(conn, buf, sizeof buf);
        if (n > 0) {
          got.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          break;
        }
      }
      // Closing at once lets the sender, which waits for our end, finish its job.
      ::close(conn);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(got));
      }
      arrived_.notify_all();
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::string> jobs_;
};

// One private cupsd (tests/cups/cupsd_fixture.sh) in its own directory under /tmp,
// listening only on socket(), with the raw queue kQueue as its default destination.
// Stopped (and its directory removed) by Stop() or the destructor.
class PrivateCupsd {
 public:
  static constexpr const char* kQueue = "LPT1SOCK";

  PrivateCupsd() {
    static std::atomic<int> serial{0};
    dir_ = "/tmp/aero-cups-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  }
  ~PrivateCupsd() { Stop(); }
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  // Starts the server with kQueue sending to 127.0.0.1:printer_port. False when cupsd is
  // not installed (installed() is then false) or did not start; why_not() says why.
  bool Start(int printer_port) {
    if (printer_port <= 0) {
      why_not_ = "no loopback listener for the queue";
      return false;
    }
    auto [status, output] = Script("start " + dir_ + " " + std::to_string(printer_port));
    running_ = status == 0;
    installed_ = status != 2;
    if (status == 2) why_not_ = "cupsd is not installed: " + output;
    if (status != 0 && status != 2) why_not_ = "cupsd could not be started: " + output;
    return running_;
  }
  bool installed() const { return installed_; }

  // Stops the server (SIGTERM, then a bounded wait) and removes its directory.
  void Stop() {
    if (!running_) return;
    Script("stop " + dir_);
    running_ = false;
  }

  // The value for CUPS_SERVER.
  std::string socket() const { return dir_ + "/cups.sock"; }
  const std::string& dir() const { return dir_; }
  const std::string& why_not() const { return why_not_; }

  // Runs a CUPS tool against this server only, e.g. Tool("cupsreject LPT1SOCK"); its exit
  // status and everything it wrote.
  std::pair<int, std::string> Tool(const std::string& command) const {
    return Run("CUPS_SERVER='" + socket() + "' " + command);
  }

  // Adds the queue kPdfQueue, the generic PDF printer's driver writing each job to
  // pdf_file(). Exit status 0 when done, 2 when that driver or pdftotext is missing.
  static constexpr const char* kPdfQueue = "MEMOPDF";
  std::pair<int, std::string> AddPdfQueue() const { return Script("pdf " + dir_); }
  std::string pdf_file() const { return dir_ + "/out/memo.pdf"; }

  // Adds the queue kPassThroughQueue on socket://127.0.0.1:printer_port with a driver that
  // takes nothing but raw data. Exit status 0 when done, 2 when its filter is missing.
  static constexpr const char* kPassThroughQueue = "LPTPPD";
  std::pair<int, std::string> AddPassThroughQueue(int printer_port) const {
    return Script("passthrough " + dir_ + " " + std::to_string(printer_port));
  }

  // How long a job may stay queued or printing before a test takes it for stuck: far more
  // than any machine, however busy, needs for a job of a few kilobytes.
  static constexpr std::chrono::seconds kJobBound{120};

  // Waits until the server has finished a job of `queue` (printed, aborted or cancelled)
  // and has none left queued or printing, at most `bound`: a job that is still on its way
  // from a program is waited for too. False when that did not come about.
  bool WaitUntilPrinted(const std::string& queue,
                        std::chrono::milliseconds bound = kJobBound) const {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!AllFinished(queue)) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  // The bytes of the next job that reaches sink from `queue`. Waits for as long as the job
  // may still come: until the server has finished a job of that queue and has none left, at
  // most kJobBound. The listener then gets a few seconds more for the end of its
  // connection. nullopt when no job came; Report() then tells what became of it.
  std::optional<std::string> AwaitJob(PrinterSink& sink, const std::string& queue) const {
    const auto end = std::chrono::steady_clock::now() + kJobBound;
    for (;;) {
      if (std::optional<std::string> job = sink.NextJob(std::chrono::milliseconds(200))) {
        return job;
      }
      if (AllFinished(queue)) return sink.NextJob(std::chrono::seconds(5));
      if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    }
  }

  // The text pdftotext finds in the PDF at path, with its layout kept.
  static std::pair<int, std::string> PdfText(const std::string& path) {
    return Run("pdftotext -layout -enc UTF-8 '" + path + "' -");
  }

  // What the server says of its queues and jobs, and the end of its log: for the message of
  // a test whose job did not come.
  std::string Report() const {
    std::string report = Tool("lpstat -t").second + Tool("lpstat -W all -l -o").second;
    report += "---- error_log:\n" + Run("tail -n 40 '" + dir_ + "/log/error_log'").second;
    return report;
  }

  // The name of every job of `queue`, oldest first, one a line. Exit status 0 when done, 2
  // when ipptool is missing.
  std::pair<int, std::string> JobNames(const std::string& queue) const {
    return Script("jobs " + dir_ + " " + queue);
  }

  // Sets the queue's printer-state-reasons as a printer would report them ("media-empty";
  // "none" clears them). Exit status 0 when done, 2 when ipptool is missing.
  std::pair<int, std::string> SetReasons(const std::string& reasons) const {
    return Script("reasons " + dir_ + " " + reasons);
  }

 private:
  // Whether the server has finished a job of `queue` and lists none that is queued, held or
  // printing.
  bool AllFinished(const std::string& queue) const {
    return Lists("completed", queue) && !Lists("not-completed", queue);
  }
  // Whether the server lists a job of `queue` among `which` ("completed": printed, aborted
  // or cancelled; "not-completed": queued, held or printing).
  bool Lists(const std::string& which, const std::string& queue) const {
    auto [status, output] = Tool("lpstat -W " + which + " -o " + queue);
    return status == 0 && !output.empty();
  }

  std::pair<int, std::string> Script(const std::string& args) const {
    return Run(std::string("/bin/sh '") + AERO_SOURCE_DIR + "/tests/cups/cupsd_fixture.sh' " +
               args);
  }

  static std::pair<int, std::string> Run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1 </dev/null").c_str(), "r");
    if (pipe == nullptr) return {-1, "popen failed"};
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
    int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
  }

  std::string dir_;
  std::string why_not_;
  bool running_ = false;
  bool installed_ = true;
};

}  // namespace aero::test

// Starts `cupsd` for the test in which it stands, with its queue on printer_port: the test is
// skipped where cupsd is not installed, and fails where it is installed but does not start.
#define AERO_START_PRIVATE_CUPSD(cupsd, printer_port)              \
  do {                                                             \
    if (!(cupsd).Start(printer_port)) {                            \
      if (!(cupsd).installed()) GTEST_SKIP() << (cupsd).why_not(); \
      FAIL() << (cupsd).why_not();                                 \
    }                                                              \
  } while (false)
