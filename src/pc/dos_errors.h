// The status codes of the file, directory and printer services, as DOS numbers them. A
// service reports one in the caller's FileError and never interrupts; these are not the
// codes of raised failures (see error_codes.h), though some share a number.
#pragma once

#include <cstdint>

namespace aero::dos {

inline constexpr int16_t kNoError = 0;
// Not a DOS code: a block transfer moved fewer bytes than asked.
inline constexpr int16_t kShortTransfer = -1;
// Not a DOS code: an empty search pattern, refused before any search.
inline constexpr int16_t kNoPattern = -1;
// Not a DOS code: the file is there but its text could not be read, so it must never be
// written over.
inline constexpr int16_t kNotRead = -2;
// Not a DOS code: the history could keep the bytes a change would replace nowhere, so nothing
// was changed.
inline constexpr int16_t kNotKept = -3;

inline constexpr int16_t kNotFound = 2;        // file not found
inline constexpr int16_t kPathNotFound = 3;    // a folder of the name is missing or unusable
inline constexpr int16_t kNoHandles = 4;       // too many open files
inline constexpr int16_t kAccessDenied = 5;    // refused: read-only, a folder, not allowed
inline constexpr int16_t kBadHandle = 6;       // invalid handle
inline constexpr int16_t kBadAccess = 12;      // invalid access mode
inline constexpr int16_t kNotSameDevice = 17;  // a rename across devices
inline constexpr int16_t kNoMoreFiles = 18;    // a search found nothing (more)
// A write in place failed and so did putting the old bytes back: the file may hold new bytes
// and old ones.
inline constexpr int16_t kWriteFault = 29;
inline constexpr int16_t kGeneralFailure = 31;  // the device reported an error
inline constexpr int16_t kInUse = 32;           // sharing violation: another program holds it
inline constexpr int16_t kLockViolation = 33;   // lock violation: a lock of the file is held
inline constexpr int16_t kChanged = 34;         // changed elsewhere since it was read
inline constexpr int16_t kDiskFull = 39;        // no room left
inline constexpr int16_t kFileExists = 80;      // an exclusive create found the file there

}  // namespace aero::dos
