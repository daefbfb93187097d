// The types every layer shares (the screen cell and grid, a key press, the raised failure),
// as the services and everything above them name them.
#pragma once

#include "pc/pc_types.h"
