// The few types every layer shares: the screen cell and grid, a key press,
// and the raised failure that only the error trap catches.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "pc/error_codes.h"

namespace aero {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;
inline constexpr int kScreenCells = kScreenRows * kScreenCols;

// One cell of the PC text buffer: a code page 437 byte and an attribute byte
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  uint8_t ch = 32;
  uint8_t attr = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The 25 x 80 text buffer, a plain value. Rows and columns are 1-based.
// Writes that would fall past the last cell (row 25, column 80) are dropped.
struct Grid {
  std::array<Cell, kScreenCells> cells{};

  // Cell number (row - 1) * 80 + (col - 1); valid for 1..25, 1..80.
  Cell& at(int row, int col) { return cells[(row - 1) * kScreenCols + (col - 1)]; }
  const Cell& at(int row, int col) const { return cells[(row - 1) * kScreenCols + (col - 1)]; }

  // Characters cols first..last (inclusive) of one row.
  std::string text(int row, int first, int last) const;
  friend bool operator==(const Grid& a, const Grid& b) {
    // A cell has no padding: equal bytes are equal cells, and one memcmp is far quicker
    // than 2,000 comparisons.
    static_assert(std::has_unique_object_representations_v<Cell>);
    return std::memcmp(a.cells.data(), b.cells.data(), sizeof a.cells) == 0;
  }
};

// One PC key press: character code and scan code. {0, 0} means "no key".
struct Key {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool none() const { return ch == 0 && scan == 0; }
  friend bool operator==(const Key&, const Key&) = default;
};

// What the terminal gives: one key press, or one paste. A paste is not a key press: it
// holds the pasted text as the keys that would type it (its characters, Enter for each line
// end, Tab), and only the screens that take a paste ever see it.
struct Input {
  Key key;                 // the key pressed; none for a paste
  std::vector<Key> paste;  // the pasted text; empty for a key press
  bool is_paste() const { return !paste.empty(); }
  bool none() const { return key.none() && paste.empty(); }
  friend bool operator==(const Input&, const Input&) = default;
};

// The one raised failure of the system. It carries the ErrorCode and is caught
// only by the error trap at the top of the main loop.
struct RaisedError {
  ErrorCode code;
};

// Ends the run with an exit status (the program's exits: DOS, X, USER ERROR, hang-up).
// Thrown instead of calling exit() so every layer unwinds and the terminal is restored.
struct ProgramExit {
  int status;
};

[[noreturn]] inline void Raise(ErrorCode code) { throw RaisedError{code}; }

inline std::string Grid::text(int row, int first, int last) const {
  std::string s;
  for (int c = first; c <= last; ++c) s.push_back(static_cast<char>(at(row, c).ch));
  return s;
}

}  // namespace aero
