// The blank stripper. It cannot fail.
#pragma once

#include <string>

namespace aero {

// Removes every leading and trailing character of code 32 or less; a text shorter than
// two characters is left as it is.
void StripBlanks(std::string& Text);

}  // namespace aero
