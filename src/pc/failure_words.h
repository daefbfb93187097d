// Why a file service failed, as every message of the program words it: row 24 of the editor
// and the lines of the command-line forms alike.
#pragma once

#include <cstdint>
#include <string_view>

namespace aero::pc {

// The words for a status code of dos_errors.h ("the disk is full"); an error of the disk for
// any code without words of its own.
std::string_view FailureWords(int16_t code);

}  // namespace aero::pc
