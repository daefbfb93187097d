// The host's first parallel printer: the CUPS default queue, or a file or device named by
// AEROSCRIBBLE_LPT1. Ports 2 and 3 are never ready on either.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "seams/environment.h"
#include "seams/printer.h"

namespace aero::host {

// A file or device. Ready when the path can be opened for appending (created with mode
// 0666 if missing; the open does not wait on a device or a pipe with no reader). Each job
// is appended to it; a write that fails raises 25.
class FilePrinter final : public Printer {
 public:
  explicit FilePrinter(std::string path) : path_(std::move(path)) {}
  bool ready(int port) override;
  // The title has no place in a file: only the bytes are appended.
  void print(std::string_view bytes, std::string_view title) override;

 private:
  std::string path_;
};

// The CUPS default destination, chosen as lp chooses it: LPDEST, then PRINTER, then the
// Default of ~/.cups/lpoptions or of the server root's lpoptions, then the server's own
// default. libcups is loaded at the first call, not before; without it nothing is ready.
// Ready when the queue exists, accepts jobs and is not stopped; a server that is down or
// hung gives "not ready" within about two seconds. Each printing is one job. A raw queue (a
// line printer: no driver, or one that takes nothing but raw data) gets exactly the bytes;
// a queue with a driver gets them as text/plain in UTF-8, each byte its code page 437 glyph
// with CR, LF and form feed kept, for its filters to lay out (such a queue that takes no
// plain text is not ready). The queue's own attributes tell which it is. Raises 27 when the
// printer reports it is out of paper, 25 for any other failure. CUPS_SERVER, LPDEST,
// PRINTER, HOME and CUPS_SERVERROOT are read through env.
class CupsPrinter final : public Printer {
 public:
  // env empty: the process environment.
  explicit CupsPrinter(Environment env);
  bool ready(int port) override;
  // The job's name is title ("memo" when it is empty).
  void print(std::string_view bytes, std::string_view title) override;

 private:
  Environment env_;
};

// The printer this host uses: a FilePrinter on $AEROSCRIBBLE_LPT1 when that is set and not
// empty, else a CupsPrinter. env looks up the environment (the process environment when
// empty).
std::unique_ptr<Printer> MakeHostPrinter(Environment env = {});

}  // namespace aero::host
