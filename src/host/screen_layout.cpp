#include "host/screen_layout.h"

#include "pc/pc_types.h"

namespace aero::host {

namespace {

constexpr std::string_view kSizeNotice = "Please make this terminal 80 x 24 or larger";
constexpr std::string_view kShortSizeNotice = "80 x 24 or more";

}  // namespace

ScreenLayout LayOutScreen(int rows, int cols) {
  if (rows >= kScreenRows && cols >= kScreenCols) {
    return {true, (rows - kScreenRows) / 2, (cols - kScreenCols) / 2, kScreenRows};
  }
  if (rows == kScreenRows - 1 && cols >= kScreenCols) {
    return {true, 0, (cols - kScreenCols) / 2, kScreenRows - 1};
  }
  return {};
}

SizeNotice SizeNoticeFor(int rows, int cols) {
  std::string_view text =
      static_cast<int>(kSizeNotice.size()) <= cols ? kSizeNotice : kShortSizeNotice;
  if (static_cast<int>(text.size()) > cols) text = text.substr(0, cols > 0 ? cols : 0);
  return {text, rows / 2, (cols - static_cast<int>(text.size())) / 2};
}

}  // namespace aero::host
