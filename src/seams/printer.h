// The printer seam: the first parallel printer (LPT1) on the host.
#pragma once

#include <string_view>

namespace aero {

class Printer {
 public:
  virtual ~Printer() = default;
  // True when the printer on the port (1-3) would take a job now. Bounded in time.
  virtual bool ready(int port) = 0;
  // Sends one complete printing as one job named title (the memo's name, which print queues
  // and PDF printers show). Raises 25 (device fault) or 27 (out of paper).
  virtual void print(std::string_view bytes, std::string_view title) = 0;
};

}  // namespace aero
