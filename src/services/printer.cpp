#include "services/printer.h"

#include <utility>

namespace aero {

namespace {
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
}  // namespace

int16_t PrinterService::PrinterReady(int16_t port) {
  if (port < 1 || port > 3) return 0;
  return printer_.ready(port) ? -1 : 0;
}

void PrinterService::SetWidth(int width) { width_ = width; }

void PrinterService::PrintLine(std::string_view text) {
  for (char ch : text) Put(static_cast<uint8_t>(ch));
  Put(kCr);
}

void PrinterService::EndJob(std::string_view title) {
  // The stream is handed over before sending, so a job the printer refuses is not sent
  // again with the next printing.
  std::string job = std::exchange(stream_, {});
  column_ = 0;
  if (job.empty()) return;
  printer_.print(job, title);
}

void PrinterService::Put(uint8_t ch) {
  stream_.push_back(static_cast<char>(ch));
  if (ch == kCr) {
    stream_.push_back(static_cast<char>(kLf));
    column_ = 0;
  } else if (ch == kBackspace) {
    if (column_ > 0) --column_;
  } else if (ch >= 32) {
    ++column_;
    if (width_ > 0 && column_ >= width_) Put(kCr);
  }
}

}  // namespace aero
