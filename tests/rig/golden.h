// Golden screens: a whole 25 x 80 grid, characters and attributes, compared with a text file
// kept beside the test that shows it.
//
// The file holds a title line, the 25 rows of characters between bars (code page 437 as
// Unicode; byte 0 as "␀" and byte 255 as "⍽", so that neither reads as a blank), the 25 rows
// of attributes as one letter a cell, and the letters' legend ("a = 4e  yellow on red").
// Column rulers stand above both blocks.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "services/types.h"

namespace aero::rig {

// The golden text of a grid, headed by title.
std::string GoldenText(const Grid& grid, std::string_view title);

// Whether grid is the screen of the golden file. A failure names every row that differs:
// for characters both rows with the differing columns marked, for attributes each run of
// columns with the attribute wanted and the one found. The screen found is then written to
// a file in the test's temporary directory, named in the message.
// With AERO_UPDATE_GOLDEN=1 in the environment the golden file is written from the grid
// instead, and the comparison passes.
::testing::AssertionResult MatchesGolden(const Grid& grid, const std::filesystem::path& file,
                                         std::string_view title);

}  // namespace aero::rig
