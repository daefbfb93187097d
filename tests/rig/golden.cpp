/*
 * Turns a screen grid into readable text, and compares a grid with such text read from a file.
 * MatchesGolden drives it: GoldenText renders the grid, then either that text is written as the
 * new golden file, or the old file goes through Parse into a Golden and Differences compares it
 * cell by cell with the grid. The writer and the parser must agree on the row form and the legend
 * heading, so a change to one needs the other changed as well. Differences relies on the checks
 * Parse has made.
 */
#include "rig/golden.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "pc/cp437.h"

namespace aero::rig {

namespace {

constexpr std::string_view kCharsHeading =
    "Characters, between the bars (byte 0 shows as \u2400, byte 255 as \u237D):";
constexpr std::string_view kAttrsHeading = "Attributes, one letter a cell:";
// Parse looks for this exact line to start reading the legend. The other two headings are for the
// reader alone: Parse skips them, as they do not have the form of a row.
constexpr std::string_view kLegendHeading = "Letters:";
// The letters that stand for attributes, in the order the screen first shows them.
constexpr std::string_view kLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kShownRows = 12;  // rows a failure describes before it counts the rest

constexpr const char* kColourNames[16] = {"black",     "blue",          "green",       "cyan",
                                          "red",       "magenta",       "brown",       "light grey",
                                          "dark grey", "light blue",    "light green", "light cyan",
                                          "light red", "light magenta", "yellow",      "white"};

char32_t Glyph(uint8_t ch) {
  if (ch == 0) return U'\u2400';    // SYMBOL FOR NULL
  if (ch == 255) return U'\u237D';  // SHOULDERED OPEN BOX, a common sign for a no-break space
  return pc::kCp437ToUnicode[ch];
}

std::string Utf8(char32_t cp) {
  std::string s;
  pc::AppendUtf8(s, cp);
  return s;
}

// The code points of UTF-8 text; a malformed byte stands for itself.
std::u32string Decode(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    // The lead byte tells how many bytes follow. ASCII and stray continuation bytes give 0 and are
    // taken singly, as is a lead byte whose sequence would run past the end.
    const size_t extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (extra == 0 || i + extra >= s.size()) {
      out.push_back(b);
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead byte. For E2 90 80, extra is 2 and the mask
    // 0x0F, so cp goes from 0x2 to 0x90 to 0x2400.
    char32_t cp = b & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

// The low four bits pick the foreground, the next three the background, and the top bit is
// blinking: 0x9f is "white on blue, blinking".
std::string AttrName(uint8_t attr) {
  std::string s = kColourNames[attr & 15];
  s += " on ";
  s += kColourNames[(attr >> 4) & 7];
  if (attr & 0x80) s += ", blinking";
  return s;
}

std::string Hex(uint8_t attr) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02x", attr);
  return buf;
}

// Two digits even below 10, since Parse takes a line for a row only if it starts with two digits.
std::string RowLabel(int row) { return (row < 10 ? "0" : "") + std::to_string(row); }

// Two ruler lines, tens and units, over the 80 columns.
std::string Ruler() {
  // As wide as the "07|" before a row, so that each column number stands over its cell.
  std::string tens = "  |", units = "  |";
  for (int c = 1; c <= kScreenCols; ++c) {
    tens += c % 10 == 0 ? static_cast<char>('0' + c / 10) : ' ';
    units += static_cast<char>('0' + c % 10);
  }
  return tens + "|\n" + units + "|\n";
}

// "3-5, 9, 12-80"
std::string Ranges(const std::vector<int>& cols) {
  std::string s;
  for (size_t i = 0; i < cols.size();) {
    // j ends on the last column of a run, which needs cols in ascending order. From 3, 4, 5, 9 the
    // first pass writes "3-5" and the second "9".
    size_t j = i;
    while (j + 1 < cols.size() && cols[j + 1] == cols[j] + 1) ++j;
    if (!s.empty()) s += ", ";
    s += std::to_string(cols[i]);
    if (j > i) s += "-" + std::to_string(cols[j]);
    i = j + 1;
  }
  return s;
}

// What a golden file holds, read back.
struct Golden {
  std::vector<std::u32string> chars;  // rows of cells
  std::vector<std::string> attrs;     // rows of letters
  std::map<char, uint8_t> legend;
};

// Rows are "NN|...|"; the first 25 are characters, the next 25 attributes.
bool Parse(const std::string& text, Golden& g, std::string& problem) {
  std::istringstream in(text);
  std::string line;
  bool in_legend = false;
  while (std::getline(in, line)) {
    if (line == kLegendHeading) {
      in_legend = true;
      continue;
    }
    if (in_legend) {
      unsigned value = 0;
      char letter = 0;
      // The colour name after the hex value is not read, so editing it changes nothing.
      if (std::sscanf(line.c_str(), "%c = %2x", &letter, &value) == 2) {
        g.legend[letter] = static_cast<uint8_t>(value);
      }
      continue;
    }
    // The size test comes first because the others index into the line. Rulers fail the digit
    // tests.
    if (line.size() < 4 || !std::isdigit(static_cast<unsigned char>(line[0])) ||
        !std::isdigit(static_cast<unsigned char>(line[1])) || line[2] != '|' || line.back() != '|')
      continue;
    // Drops the three characters of the label and the closing bar. Bars within the row stay, so a
    // screen may show "|" itself.
    const std::string_view body = std::string_view(line).substr(3, line.size() - 4);
    // Order alone decides where a row goes; its printed number is not checked.
    if (g.chars.size() < kScreenRows)
      g.chars.push_back(Decode(body));
    else
      g.attrs.emplace_back(body);
  }
  if (g.chars.size() != kScreenRows || g.attrs.size() != kScreenRows) {
    problem = "it holds " + std::to_string(g.chars.size()) + " rows of characters and " +
              std::to_string(g.attrs.size()) + " of attributes, not 25 of each";
    return false;
  }
  for (int r = 0; r < kScreenRows; ++r) {
    if (g.chars[r].size() != kScreenCols || g.attrs[r].size() != kScreenCols) {
      problem = "row " + std::to_string(r + 1) + " is not 80 cells wide";
      return false;
    }
    for (char letter : g.attrs[r]) {
      // Differences looks letters up with legend.at, which would throw on one that is missing.
      if (g.legend.count(letter) == 0) {
        problem = "the letter '" + std::string(1, letter) + "' of attribute row " +
                  std::to_string(r + 1) + " is not in the legend";
        return false;
      }
    }
  }
  return true;
}

// Every difference between the golden screen and the grid, row by row.
std::string Differences(const Golden& g, const Grid& grid) {
  std::ostringstream out;
  int rows = 0;
  for (int r = 1; r <= kScreenRows; ++r) {
    std::vector<int> chars;
    std::u32string got_row;
    for (int c = 1; c <= kScreenCols; ++c) {
      got_row.push_back(Glyph(grid.at(r, c).ch));
      if (got_row.back() != g.chars[r - 1][c - 1]) chars.push_back(c);
    }
    // Runs of columns with one (wanted, found) pair of attributes.
    std::vector<std::string> attr_runs;
    for (int c = 1; c <= kScreenCols;) {
      // Attributes are compared, not letters. A new colour near the top of the screen can shift
      // the letters of all that follow, and cells that kept their attribute must not count as
      // different.
      const uint8_t want = g.legend.at(g.attrs[r - 1][c - 1]);
      const uint8_t got = grid.at(r, c).attr;
      int end = c;
      // end is a column counted from 1, while the golden row is indexed from 0, so index end is
      // already the next column.
      while (end < kScreenCols && g.legend.at(g.attrs[r - 1][end]) == want &&
             grid.at(r, end + 1).attr == got)
        ++end;
      if (want != got) {
        attr_runs.push_back((c == end
                                 ? "column " + std::to_string(c)
                                 : "columns " + std::to_string(c) + "-" + std::to_string(end)) +
                            ": want " + Hex(want) + " (" + AttrName(want) + "), found " + Hex(got) +
                            " (" + AttrName(got) + ")");
      }
      c = end + 1;
    }
    if (chars.empty() && attr_runs.empty()) continue;
    // Counting goes on past the limit: with 15 differing rows, 12 are described and the last line
    // reports 3 more.
    if (++rows > kShownRows) continue;
    if (!chars.empty()) {
      std::string want_text, got_text, marks(kScreenCols, ' ');
      for (int c = 1; c <= kScreenCols; ++c) {
        want_text += Utf8(g.chars[r - 1][c - 1]);
        got_text += Utf8(got_row[c - 1]);
      }
      for (int c : chars) marks[c - 1] = '^';
      while (!marks.empty() && marks.back() == ' ') marks.pop_back();
      out << "row " << r << ", characters in column" << (chars.size() > 1 ? "s " : " ")
          << Ranges(chars) << ":\n"
          << "   want |" << want_text << "|\n"
          << "  found |" << got_text << "|\n"
          << "         " << marks << "\n";
    }
    for (const std::string& run : attr_runs)
      out << "row " << r << ", attributes in " << run << "\n";
  }
  if (rows > kShownRows) out << "... and " << rows - kShownRows << " more rows differ\n";
  return out.str();
}

std::string ReadFile(const std::filesystem::path& file, bool& found) {
  std::ifstream in(file, std::ios::binary);
  found = static_cast<bool>(in);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteFile(const std::filesystem::path& file, const std::string& text) {
  // Binary keeps line ends as a bare "\n" on any platform. Parse needs the bar to be the last
  // character of a row, and a "\r" after it would hide the row.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing here brings out a write error while it can still be returned; the destructor would
  // swallow it.
  return static_cast<bool>(out.flush());
}

}  // namespace

std::string GoldenText(const Grid& grid, std::string_view title) {
  // Indexed by attribute byte, with '\0' for one not met yet. order keeps the attributes as they
  // were first met, for the legend.
  std::string letters_of(256, '\0');
  std::vector<uint8_t> order;
  for (const Cell& cell : grid.cells) {
    if (letters_of[cell.attr] != '\0') continue;
    // Past 62 attributes on one screen the last letter stands for the rest, and the file
    // compares unequal; no screen of the program comes near.
    letters_of[cell.attr] = kLetters[std::min(order.size(), kLetters.size() - 1)];
    order.push_back(cell.attr);
  }
  std::string s(title);
  s += "\n";
  s += kCharsHeading;
  s += "\n" + Ruler();
  for (int r = 1; r <= kScreenRows; ++r) {
    s += RowLabel(r) + "|";
    for (int c = 1; c <= kScreenCols; ++c) s += Utf8(Glyph(grid.at(r, c).ch));
    s += "|\n";
  }
  s += kAttrsHeading;
  s += "\n" + Ruler();
  for (int r = 1; r <= kScreenRows; ++r) {
    s += RowLabel(r) + "|";
    for (int c = 1; c <= kScreenCols; ++c) s += letters_of[grid.at(r, c).attr];
    s += "|\n";
  }
  s += kLegendHeading;
  s += "\n";
  for (uint8_t attr : order)
    s += std::string(1, letters_of[attr]) + " = " + Hex(attr) + "  " + AttrName(attr) + "\n";
  return s;
}

::testing::AssertionResult MatchesGolden(const Grid& grid, const std::filesystem::path& file,
                                         std::string_view title) {
  const std::string found_text = GoldenText(grid, title);
  if (const char* update = std::getenv("AERO_UPDATE_GOLDEN"); update && *update == '1') {
    if (!WriteFile(file, found_text))
      return ::testing::AssertionFailure() << "cannot write the golden file " << file;
    return ::testing::AssertionSuccess() << "wrote " << file;
  }
  const std::filesystem::path found_file = std::filesystem::path(::testing::TempDir()) /
                                           ("aero-golden-found-" + file.filename().string());
  const std::string how =
      "The screen found is in " + found_file.string() +
      "; AERO_UPDATE_GOLDEN=1 writes it to the golden file when the change is meant.";
  bool exists = false;
  const std::string text = ReadFile(file, exists);
  Golden golden;
  std::string problem;
  if (!exists) {
    problem = "it cannot be read";
  } else if (Parse(text, golden, problem)) {
    const std::string differences = Differences(golden, grid);
    // Only cells decide: a changed title or legend wording still passes.
    if (differences.empty()) return ::testing::AssertionSuccess();
    WriteFile(found_file, found_text);
    return ::testing::AssertionFailure()
           << "the screen differs from the golden file " << file.string() << ":\n"
           << differences << how;
  }
  // Reached when the file cannot be read or Parse rejects it; problem then holds the reason.
  WriteFile(found_file, found_text);
  return ::testing::AssertionFailure()
         << "golden file " << file.string() << ": " << problem << ".\n"
         << how;
}

}  // namespace aero::rig
