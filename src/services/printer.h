// The printer services: readiness of a parallel port and the printer output stream.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "seams/printer.h"

namespace aero {

class PrinterService {
 public:
  explicit PrinterService(Printer& printer) : printer_(printer) {}

  // -1 when the printer on the port (1-3) is ready, 0 otherwise (and for any other port).
  int16_t PrinterReady(int16_t port);

  // The printer output of one printing, built up statement by statement and sent as one
  // job by EndJob. Characters of code 32 or more are counted since the last CR (a
  // backspace counts one back); when the count reaches the width, CR LF is sent at once.
  // Every CR sent is followed by an LF.
  void SetWidth(int width);
  // One print statement: the text, then its line end (CR LF).
  void PrintLine(std::string_view text);
  // Sends what was printed as one job named title (the memo's name) and starts a new one.
  // Raises 25 or 27.
  void EndJob(std::string_view title);
  // The bytes of the job being built (for tests).
  const std::string& pending() const { return stream_; }

 private:
  void Put(uint8_t ch);
  Printer& printer_;
  std::string stream_;
  int width_ = 80;
  int column_ = 0;
};

}  // namespace aero
