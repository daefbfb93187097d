/*
 * Strips a string in place, resizing it to TrimLength's result.
 */
#include "widgets/stripblk.h"

#include "services/strings.h"

namespace aero {

void StripBlanks(std::string& Text) {
  if (Text.size() < 2) return;
  Text.resize(TrimLength(Text, 3));
}

}  // namespace aero
