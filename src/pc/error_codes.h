// The numbers of raised failures, which only the error trap catches. A type of their own:
// the status codes of the file services (dos_errors.h) share numbers with them but not
// meanings (DOS 5 is "access denied", raised failure 5 "illegal function call").
#pragma once

#include <cstdint>

namespace aero {

enum class ErrorCode : int16_t {
  kIllegalFunctionCall = 5,  // e.g. a screen position outside the screen
  kOverflow = 6,
  kOutOfMemory = 7,
  kSubscriptOutOfRange = 9,
  kOutOfStringSpace = 14,
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// The number as the "USER ERROR" screen shows it.
constexpr int16_t NumberOf(ErrorCode code) { return static_cast<int16_t>(code); }

}  // namespace aero
