/*
 * Picks a fixed phrase for a status code; each view returned points at a string literal, so it
 * stays valid for the whole run.
 */
#include "pc/failure_words.h"

#include "pc/dos_errors.h"

namespace aero::pc {

std::string_view FailureWords(int16_t code) {
  switch (code) {
    case dos::kNotRead:
      return "the file could not be read";
    case dos::kNotFound:
      return "the file is gone";
    case dos::kPathNotFound:
      return "the folder or name cannot be used";
    case dos::kNoHandles:
      return "too many files are open";
    case dos::kAccessDenied:
      return "the file is read-only";
    case dos::kInUse:
      return "it is in use elsewhere";
    case dos::kChanged:
      return "it was changed elsewhere";
    // kNoPattern is also -1, so it cannot have a case of its own beside this one.
    case dos::kShortTransfer:
    case dos::kDiskFull:
      return "the disk is full";
    case dos::kWriteFault:
      return "the disk reported an error and the file may be mixed";
    case dos::kNotKept:
      return "the old text could not be kept";
    // Codes such as kGeneralFailure and kLockViolation end here.
    default:
      return "the disk reported an error";
  }
}

}  // namespace aero::pc
