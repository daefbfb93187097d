// The writer against a small model terminal (ECMA-48 as xterm does it, with automatic
// margins that wrap at once or wait, as the entry says): whatever the writer sends, the
// terminal must show the grid and never scroll. Then the bytes of the common small changes,
// and the entries of real terminals as terminfo gives them.
#include "host/terminal_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pc/cp437.h"

namespace aero::host {
namespace {

// ---- A model terminal ----------------------------------------------------------------------

struct ModelCell {
  // A fresh cell is a blank in the terminal's default colours. The -1 stands for those, apart from
  // 0 to 15, so a cell never painted is not taken for one painted black.
  std::string glyph = " ";
  bool line_drawing = false;
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

// Understands what the test entries below send; anything else is recorded as a fault.
class ModelTerminal {
 public:
  // With xenl, a glyph in the last column leaves the wrap waiting; without it, the cursor wraps at
  // once. With bce, erased cells take the colours of the pen.
  ModelTerminal(int rows, int cols, bool xenl, bool bce)
      : rows_(rows),
        cols_(cols),
        xenl_(xenl),
        bce_(bce),
        cells_(static_cast<size_t>(rows) * cols) {}

  // The parser's state outlives the call, so a sequence or a UTF-8 glyph may be split between two
  // feeds. The cast keeps bytes from 0x80 up positive for the comparisons in byte().
  void feed(const std::string& bytes) {
    for (char ch : bytes) byte(static_cast<unsigned char>(ch));
  }

  const ModelCell& at(int row, int col) const { return cells_[row * cols_ + col]; }
  int scrolls() const { return scrolls_; }
  const std::string& faults() const { return faults_; }
  bool cursor_visible() const { return cursor_visible_; }
  int row() const { return row_; }
  int col() const { return col_; }

 private:
  void byte(unsigned char b) {
    if (state_ == kEscape) {
      // Back to ground first, so that an unknown escape costs one fault and the bytes after it are
      // read as usual.
      state_ = kGround;
      if (b == '[') {
        state_ = kCsi;
        params_.clear();
      } else if (b == '(') {
        state_ = kCharset;
      } else {
        fault("ESC " + std::string(1, static_cast<char>(b)));
      }
      return;
    }
    if (state_ == kCharset) {
      // ESC ( 0 turns the line-drawing set on; any other letter, such as B, turns it off.
      line_drawing_ = b == '0';
      state_ = kGround;
      return;
    }
    if (state_ == kCsi) {
      // A byte from 0x40 to 0x7E ends the sequence. Everything before it, the ? of private modes
      // included, is kept as parameter text for csi() to take apart.
      if (b >= 0x40 && b <= 0x7E) {
        state_ = kGround;
        csi(static_cast<char>(b));
      } else {
        params_.push_back(static_cast<char>(b));
      }
      return;
    }
    // The lead byte gives the length: 0xE2 needs three bytes, so E2 95 90 is printed as one glyph,
    // in one cell, at its third byte. The exchange empties the buffer, without which the next
    // ASCII byte would be taken as part of a glyph.
    if (!utf8_.empty() || b >= 0x80) {
      utf8_.push_back(static_cast<char>(b));
      const auto lead = static_cast<unsigned char>(utf8_[0]);
      const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      if (utf8_.size() == need) print(std::exchange(utf8_, std::string()));
      return;
    }
    switch (b) {
      case 0x1B:
        state_ = kEscape;
        break;
      case '\b':
        // Moving back cancels a waiting wrap. The cursor still counts as standing in the last
        // column, so a backspace there goes from column 79 to 78.
        pending_wrap_ = false;
        if (col_ > 0) --col_;
        break;
      case '\r':
        pending_wrap_ = false;
        col_ = 0;
        break;
      default:
        // Other controls are faults, line feed among them, so a writer that moved down by one
        // would be noticed.
        if (b < 0x20 || b == 0x7F) {
          fault("control " + std::to_string(b));
        } else {
          print(std::string(1, static_cast<char>(b)));
        }
    }
  }

  // Splits the parameters at semicolons: "5;80" gives 5 and 80, "?25" gives 25 because the mark is
  // skipped, and an empty string gives a single 0. There is thus at least one number, and csi()
  // may read n[0] without asking.
  std::vector<int> numbers() const {
    std::vector<int> out{0};
    for (char c : params_) {
      if (c == ';') {
        out.push_back(0);
      } else if (c >= '0' && c <= '9') {
        out.back() = out.back() * 10 + (c - '0');
      }
    }
    return out;
  }

  void csi(char final) {
    const bool is_private = !params_.empty() && params_[0] == '?';
    const std::vector<int> n = numbers();
    // For moves and counts a missing or zero parameter means one, so "\033[C" goes one column
    // right. The clear, the modes and the attributes read the raw numbers, where 0 has a meaning
    // of its own.
    const int count = std::max(1, n[0]);
    // Finals other than these four drop a waiting wrap. Attributes have to keep it, since the
    // writer may change colours between the glyph in the last column and the next one.
    if (final != 'm' && final != 'b' && final != 'X' && final != '@') pending_wrap_ = false;
    switch (final) {
      case 'H':
        // Addresses count from 1 and are held inside the screen: "5;80" is row 4, column 79, and
        // with no parameters the cursor goes home.
        row_ = std::clamp(std::max(1, n[0]) - 1, 0, rows_ - 1);
        col_ = std::clamp((n.size() > 1 ? std::max(1, n[1]) : 1) - 1, 0, cols_ - 1);
        break;
      case 'G':
        col_ = std::clamp(count - 1, 0, cols_ - 1);
        break;
      case 'd':
        row_ = std::clamp(count - 1, 0, rows_ - 1);
        break;
      case 'A':
        row_ = std::max(0, row_ - count);
        break;
      case 'B':
        row_ = std::min(rows_ - 1, row_ + count);
        break;
      case 'C':
        col_ = std::min(cols_ - 1, col_ + count);
        break;
      case 'D':
        col_ = std::max(0, col_ - count);
        break;
      case '@':
        // Works from the right edge leftwards, so each cell is read before it is overwritten. With
        // one insertion at column 78 of 80, the cell at 78 moves to 79 and 78 becomes blank;
        // whatever stood at 79 is lost.
        for (int c = cols_ - 1; c >= col_; --c) {
          cell(row_, c) = c - count >= col_ ? cell(row_, c - count) : erased();
        }
        break;
      case 'X':
        for (int c = col_; c < std::min(cols_, col_ + count); ++c) cell(row_, c) = erased();
        break;
      case 'J':
        // Only the clear of the whole screen is known. It leaves the cursor where it is, which is
        // why the entry's clear string sends it home first.
        if (n[0] == 2) {
          for (ModelCell& c : cells_) c = erased();
        } else {
          fault("ED " + params_);
        }
        break;
      case 'b':
        // Repeats go through print(), so they use the present pen and can wrap and scroll like
        // typed glyphs, but they keep the character set of the glyph repeated.
        for (int i = 0; i < count; ++i) print(last_, last_line_drawing_);
        break;
      case 'm':
        sgr(n);
        break;
      case 'h':
      case 'l':
        mode(is_private, n[0], final == 'h');
        break;
      default:
        fault("CSI " + params_ + final);
    }
  }

  void mode(bool is_private, int number, bool on) {
    // The private mark is part of the meaning: 7, 25 and 12 count only with ?, and insert mode 4
    // only without it. Just the first number of a sequence is looked at.
    if (is_private && number == 7) {
      autowrap_ = on;
    } else if (is_private && number == 25) {
      cursor_visible_ = on;
    } else if (is_private && number == 12) {
      // cursor blinking: nothing to show
    } else if (!is_private && number == 4) {
      insert_ = on;
    } else {
      fault("mode " + std::to_string(number));
    }
  }

  void sgr(const std::vector<int>& n) {
    // Parameters act from left to right, so "0;1" clears all and then sets bold. An empty list
    // arrives as a single 0 and is therefore a reset.
    for (int p : n) {
      if (p == 0) {
        // The reset covers colours and attributes only. The character set is kept in
        // line_drawing_, so "\033[m" alone leaves line drawing on.
        pen_ = ModelCell{};
      } else if (p == 1) {
        pen_.bold = true;
      } else if (p == 5) {
        pen_.blink = true;
      } else if (p == 7) {
        pen_.reverse = true;
      } else if (p >= 30 && p <= 37) {
        pen_.fg = p - 30;
      } else if (p >= 40 && p <= 47) {
        pen_.bg = p - 40;
      } else if (p >= 90 && p <= 97) {
        // The bright colours follow the eight plain ones: 97 becomes 97 - 90 + 8 = 15.
        pen_.fg = p - 90 + 8;
      } else {
        fault("SGR " + std::to_string(p));
      }
    }
  }

  // An erased cell takes at most the pen's colours, never its bold, blink or reverse. LooksAlike()
  // allows for that difference where it cannot be seen.
  ModelCell erased() const {
    ModelCell blank;
    if (bce_) {
      blank.fg = pen_.fg;
      blank.bg = pen_.bg;
    }
    return blank;
  }

  void print(const std::string& glyph) { print(glyph, line_drawing_); }

  void print(const std::string& glyph, bool line_drawing) {
    // A waiting wrap is carried out only when another glyph comes. A glyph in the bottom-right
    // corner is thus harmless by itself, and the one after it would scroll the screen.
    if (pending_wrap_) {
      pending_wrap_ = false;
      col_ = 0;
      line_feed();
    }
    if (insert_) {
      // Insert mode shifts the rest of the row right, starting at the edge so that no cell is
      // overwritten before it is copied. The last cell drops off.
      for (int c = cols_ - 1; c > col_; --c) cell(row_, c) = cell(row_, c - 1);
    }
    ModelCell& target = cell(row_, col_);
    // Copies the whole pen, its blank glyph too, so the real glyph and its set must be filled in
    // afterwards.
    target = pen_;
    target.glyph = glyph;
    target.line_drawing = line_drawing;
    last_ = glyph;
    last_line_drawing_ = line_drawing;
    if (col_ < cols_ - 1) {
      // With automatic margins off neither branch below runs: the cursor stays in the last column
      // and the next glyph overwrites that cell. This lets the corner be written on a terminal
      // that wraps at once.
      ++col_;
    } else if (autowrap_) {
      if (xenl_) {
        pending_wrap_ = true;
      } else {
        // Here the wrap follows the glyph immediately, so printing at row 24, column 79 of a 25 by
        // 80 screen scrolls it.
        col_ = 0;
        line_feed();
      }
    }
  }

  void line_feed() {
    if (row_ < rows_ - 1) {
      ++row_;
      return;
    }
    // Scrolling removes the top row and adds default blanks at the bottom. It is counted as well,
    // because a scroll could go unseen when the rows look alike.
    ++scrolls_;
    cells_.erase(cells_.begin(), cells_.begin() + cols_);
    cells_.resize(static_cast<size_t>(rows_) * cols_);
  }

  ModelCell& cell(int row, int col) { return cells_[row * cols_ + col]; }
  void fault(const std::string& what) { faults_ += what + "; "; }

  enum State { kGround, kEscape, kCsi, kCharset };
  int rows_, cols_;
  bool xenl_, bce_;
  std::vector<ModelCell> cells_;
  State state_ = kGround;
  std::string params_;
  std::string utf8_;
  ModelCell pen_;
  int row_ = 0;
  int col_ = 0;
  bool pending_wrap_ = false;
  bool autowrap_ = true;
  bool insert_ = false;
  bool line_drawing_ = false;
  bool cursor_visible_ = true;
  std::string last_ = " ";
  bool last_line_drawing_ = false;
  int scrolls_ = 0;
  std::string faults_;
};

// ---- Terminal entries ----------------------------------------------------------------------

std::string Csi(int n, char final) { return "\033[" + std::to_string(n) + final; }

// An xterm-like entry in ECMA-48 terms, which the variants below take apart.
TerminalCaps XtermLike() {
  // The writer counts rows and columns from 0 and the terminal from 1, so cup(4, 79) must give
  // "\033[5;80H".
  TerminalCaps caps;
  caps.cup = [](int row, int col) {
    return "\033[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
  };
  caps.cub = [](int n) { return Csi(n, 'D'); };
  caps.cuf = [](int n) { return Csi(n, 'C'); };
  caps.cuu = [](int n) { return Csi(n, 'A'); };
  caps.cud = [](int n) { return Csi(n, 'B'); };
  // The one-step strings are given beside the counted ones because they can be shorter: a
  // backspace is one byte, "\033[1D" four.
  caps.cub1 = "\b";
  caps.cuf1 = "\033[C";
  caps.cuu1 = "\033[A";
  caps.cr = "\r";
  caps.clear = "\033[H\033[2J";
  caps.civis = "\033[?25l";
  caps.cnorm = "\033[?12l\033[?25h";
  // This reset also leaves the line-drawing set, which not every entry's does; the restore test
  // below swaps in one that does not.
  caps.sgr0 = "\033(B\033[m";
  caps.bold = "\033[1m";
  caps.blink = "\033[5m";
  caps.rev = "\033[7m";
  caps.colours = 16;
  // Colours 0 to 7 are 30 to 37 and 8 to 15 are 90 to 97, so 15 gives 97. Backgrounds have only
  // the first eight, as bit 7 of a cell's attribute means blink.
  for (int n = 0; n < 16; ++n) caps.fg[n] = Csi(n < 8 ? 30 + n : 90 + n - 8, 'm');
  for (int n = 0; n < 8; ++n) caps.bg[n] = Csi(40 + n, 'm');
  caps.merge_sgr = true;
  caps.smacs = "\033(0";
  caps.rmacs = "\033(B";
  // Each letter is sent as itself. Letters not listed keep no mapping, which Expected() reads as a
  // glyph the set does not have.
  for (char letter : std::string("ajklmnqtuvwx")) caps.acs[letter] = letter;
  caps.am = true;
  caps.xenl = true;
  caps.rmam = "\033[?7l";
  caps.smam = "\033[?7h";
  caps.smir = "\033[4h";
  caps.rmir = "\033[4l";
  caps.ich1 = "\033[@";
  return caps;
}

// One change to the full entry. Both the writer and Expected() get the changed capabilities, so
// each variant checks the way round for what was taken away.
struct Variant {
  const char* name;
  void (*change)(TerminalCaps&);
  bool utf8 = true;
  bool corner_stays = false;  // the entry has no way to write the bottom-right cell
};

// Found by GoogleTest through the argument's namespace; it makes failures show the name in place
// of the raw bytes of the struct.
void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

const Variant kVariants[] = {
    {"xterm-like", [](TerminalCaps&) {}},
    {"wraps at once, margins switchable", [](TerminalCaps& c) { c.xenl = false; }},
    {"wraps at once, insert mode",
     [](TerminalCaps& c) {
       // The next four variants take away, one after the other, the ways of filling the corner on
       // a terminal that wraps at once: margins off, insert mode, insert character, and finally
       // all of them.
       c.xenl = false;
       c.rmam = c.smam = "";
     }},
    {"wraps at once, insert character",
     [](TerminalCaps& c) {
       c.xenl = false;
       c.rmam = c.smam = c.smir = c.rmir = "";
     }},
    {"wraps at once, no way round it",
     [](TerminalCaps& c) {
       c.xenl = false;
       c.rmam = c.smam = c.smir = c.rmir = c.ich1 = "";
     },
     true, true},
    {"attributes one by one", [](TerminalCaps& c) { c.merge_sgr = false; }},
    {"eight colours", [](TerminalCaps& c) { c.colours = 8; }},
    {"no colours", [](TerminalCaps& c) { c.colours = 0; }},
    {"cursor address only",
     [](TerminalCaps& c) {
       // Empty functions test as false, so the writer has to do every move with cup.
       c.cub = c.cuf = c.cuu = c.cud = {};
       c.cub1 = c.cuf1 = c.cuu1 = c.cr = "";
     }},
    {"no Unicode", [](TerminalCaps&) {}, false},
    {"no Unicode, no line-drawing set", [](TerminalCaps& c) { c.smacs = c.rmacs = ""; }, false},
};

// ---- What the terminal should show ---------------------------------------------------------

constexpr int kAnsiOfPc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Works out the cell from the tables and the attribute byte without asking the writer. The low
// four bits are the foreground, the next three the background, the top one blink: 0x1F is
// foreground 15 on background 1, which in the terminal's order of colours is 15 on 4.
ModelCell Expected(Cell cell, const TerminalCaps& caps, bool utf8) {
  ModelCell want;
  const char letter = pc::kCp437LineDrawing[cell.ch];
  if (utf8) {
    // The default glyph is a blank, and AppendUtf8 adds to what is there, so it has to go first.
    want.glyph.clear();
    pc::AppendUtf8(want.glyph, pc::kCp437ToUnicode[cell.ch]);
  } else if (letter != ' ' && !caps.smacs.empty() && caps.acs[letter] != 0) {
    want.glyph = std::string(1, letter);
    want.line_drawing = true;
  } else {
    want.glyph = std::string(1, pc::kCp437AsciiStandIn[cell.ch]);
  }
  const int fg = cell.attr & 15;
  const int bg = (cell.attr >> 4) & 7;
  if (caps.colours == 16) {
    want.fg = kAnsiOfPc[fg];
    want.bg = kAnsiOfPc[bg];
  } else if (caps.colours == 8) {
    want.fg = kAnsiOfPc[fg & 7];
    want.bg = kAnsiOfPc[bg];
    // With eight colours a bright foreground is the plain one in bold: 14 becomes colour 3 with
    // bold set.
    want.bold = fg >= 8;
  } else {
    want.bold = fg >= 8;
    // Without colours the numbers are compared to tell dark on light from light on dark: 0x70 has
    // 7 > 0 and is reversed, 0x1F has 1 < 7 and is only bold.
    want.reverse = bg > (fg & 7);
  }
  want.blink = (cell.attr & 128) != 0;
  return want;
}

std::string Describe(const ModelCell& c) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "'%s'%s fg %d bg %d%s%s%s", c.glyph.c_str(),
                c.line_drawing ? " (line set)" : "", c.fg, c.bg, c.bold ? " bold" : "",
                c.blink ? " blink" : "", c.reverse ? " reverse" : "");
  return buf;
}

// Erased blanks and written ones look alike, and so do blanks that differ only in what
// does not show on a blank: the writer may use either.
bool LooksAlike(const ModelCell& a, const ModelCell& b) {
  // On a blank only the background is seen, or the foreground too when reversed. Bold, blink and
  // the character set are left out, so a blank in 0x9E may stand for one in 0x1E.
  if (a.glyph == " " && b.glyph == " ") {
    return a.bg == b.bg && a.reverse == b.reverse && (!a.reverse || a.fg == b.fg);
  }
  return a.glyph == b.glyph && a.line_drawing == b.line_drawing && a.fg == b.fg && a.bg == b.bg &&
         a.bold == b.bold && a.blink == b.blink && a.reverse == b.reverse;
}

// ---- Frames as the presenter sends them ----------------------------------------------------

constexpr int kRows = 25;
constexpr int kCols = 80;

// Takes positions from 0, as the terminal model does, and turns them into the grid's, which start
// at 1.
struct Picture {
  Grid grid;
  Cell& at(int row, int col) { return grid.at(row + 1, col + 1); }
};

// Shows a frame as the presenter does: the whole picture after a clear, or what changed.
void Present(TerminalWriter& writer, bool first, const Picture& now) {
  // The clear gives the writer a known screen to start from; later frames send only what differs
  // from the one before.
  if (first) writer.clear();
  writer.draw(now.grid, kRows, 0, 0);
}

// Random changes of the kinds screens make: single cells, runs of one cell (frames, blank
// fills), text, and always some at the right edge and in the bottom-right corner.
void Change(Picture& picture, std::mt19937& random) {
  const uint8_t attrs[] = {0x07, 0x1F, 0x70, 0x9E, 0x4E, 0x0F, 0x17, 0x71, 0x08, 0xF1};
  const uint8_t bytes[] = {' ', 'a', 'Z', 0xC9, 0xCD, 0xBA, 0xB0, 0xDB, 0x01, 0x00, 0xFF, 0xE1};
  // Gives 0 to n - 1. Plain remainders of mt19937 come out the same with every standard library,
  // which the standard distributions do not promise, so a failing frame number can be reproduced.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const int changes = 1 + pick(6);
  for (int i = 0; i < changes; ++i) {
    const Cell cell{bytes[pick(std::size(bytes))], attrs[pick(std::size(attrs))]};
    const int row = pick(4) == 0 ? kRows - 1 : pick(kRows);
    // A third of the changes may be up to a full row long, the others 1 to 4 cells. A length of 80
    // leaves column 0 as the only start, since pick(1) is 0.
    const int length = pick(3) == 0 ? 1 + pick(kCols) : 1 + pick(4);
    const int col = pick(3) == 0 ? kCols - length : pick(kCols - length + 1);
    const bool run = pick(2) == 0;
    for (int c = col; c < col + length; ++c) {
      picture.at(row, c) = run ? cell : Cell{bytes[pick(std::size(bytes))], cell.attr};
    }
  }
}

class WriterOnTerminal : public ::testing::TestWithParam<Variant> {};

// The screen is cleared once and then only updated for 300 frames, with writer and model both
// keeping their state. If the writer's idea of the cursor, the colours or a cell drifts from the
// model, a later comparison finds it.
TEST_P(WriterOnTerminal, EveryFrameShowsThePictureAndNothingScrolls) {
  const Variant& v = GetParam();
  TerminalCaps caps = XtermLike();
  v.change(caps);
  // The model is built after the change so that it wraps just as the writer has been told. It
  // erases in the pen's colours, so a clear or an erase sent with the wrong pen shows.
  ModelTerminal terminal(kRows, kCols, caps.xenl, true);
  TerminalWriter writer(caps, v.utf8);
  writer.set_size(kRows, kCols);
  std::mt19937 random(7);

  Picture now;
  for (int frame = 0; frame < 300; ++frame) {
    Change(now, random);
    Present(writer, frame == 0, now);
    const bool show = frame % 7 == 3;
    // Both numbers are drawn on hidden frames too, so the pictures do not depend on when the
    // cursor is shown.
    const int cursor_row = static_cast<int>(random() % kRows);
    const int cursor_col = static_cast<int>(random() % kCols);
    if (show) {
      writer.show_cursor(cursor_row, cursor_col);
    } else {
      writer.hide_cursor();
    }
    terminal.feed(writer.take());

    ASSERT_EQ(terminal.faults(), "") << v.name << ", frame " << frame;
    ASSERT_EQ(terminal.scrolls(), 0) << v.name << ", frame " << frame;
    ASSERT_EQ(terminal.cursor_visible(), show) << v.name << ", frame " << frame;
    if (show) {
      ASSERT_EQ(terminal.row(), cursor_row) << v.name << ", frame " << frame;
      ASSERT_EQ(terminal.col(), cursor_col) << v.name << ", frame " << frame;
    }
    for (int row = 0; row < kRows; ++row) {
      for (int col = 0; col < kCols; ++col) {
        // Where the entry offers no way to fill this cell without a scroll, its content is not
        // compared; the scroll count above still is.
        if (v.corner_stays && row == kRows - 1 && col == kCols - 1) continue;
        const ModelCell want = Expected(now.at(row, col), caps, v.utf8);
        ASSERT_TRUE(LooksAlike(terminal.at(row, col), want))
            << v.name << ", frame " << frame << ", cell (" << row << "," << col << "): shows "
            << Describe(terminal.at(row, col)) << ", wanted " << Describe(want);
      }
    }
  }
}

// Checks that nothing the writer remembers from before forget() is relied on afterwards: the model
// receives none of the earlier bytes, so an attribute or move left out as already set would give a
// wrong picture.
TEST_P(WriterOnTerminal, AfterForgettingTheStateTheNextFrameStandsOnItsOwn) {
  const Variant& v = GetParam();
  TerminalCaps caps = XtermLike();
  v.change(caps);
  TerminalWriter writer(caps, v.utf8);
  writer.set_size(kRows, kCols);
  Picture picture;
  std::mt19937 random(11);
  Change(picture, random);
  Present(writer, true, picture);
  // A double-line corner in bright, blinking colours puts the writer into an unusual state just
  // before it restores the terminal.
  picture.at(3, 3) = Cell{0xC9, 0x9E};
  Present(writer, false, picture);
  writer.restore();
  writer.take();

  // Someone else drew meanwhile: the terminal is in whatever state it was left in.
  ModelTerminal terminal(kRows, kCols, caps.xenl, true);
  // Leaves bold, blink, reverse, yellow on red, the line-drawing set and a cursor in the middle of
  // the screen. Insert mode is switched on and then off again, so the new frame does not start in
  // it.
  terminal.feed("\033[1;5;7;33;41m\033(0\033[4h\033[9;9H");
  terminal.feed("\033[4l");
  writer.forget();
  Present(writer, true, picture);
  writer.hide_cursor();
  terminal.feed(writer.take());
  EXPECT_EQ(terminal.faults(), "");
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      if (v.corner_stays && row == kRows - 1 && col == kCols - 1) continue;
      const ModelCell want = Expected(picture.at(row, col), caps, v.utf8);
      ASSERT_TRUE(LooksAlike(terminal.at(row, col), want))
          << v.name << ", cell (" << row << "," << col << "): shows "
          << Describe(terminal.at(row, col)) << ", wanted " << Describe(want);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, WriterOnTerminal, ::testing::ValuesIn(kVariants),
                         [](const auto& info) {
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so "xterm-like" becomes "xterm_like". Two variants must not become
                           // the same name.
                           std::string name;
                           for (const char* p = info.param.name; *p != '\0'; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// ---- What small changes cost ---------------------------------------------------------------

std::string Visible(const std::string& bytes) {
  std::string out;
  // Reading as unsigned char matters: where char is signed, bytes from 0x80 up would be negative
  // and be written as controls. They are passed on unchanged.
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      out += "\\e";
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Cells drawn as the presenter draws them: into a grid, which the writer then brings to the
// terminal. The grid starts as blanks in base_attr, drawn whole after a clear, and the
// bytes of that first frame are dropped.
class Drawing {
 public:
  // The writer must have its size before this is built, since the first frame is drawn here. A
  // base attribute other than that of the test's cells makes blanks around them count as
  // different.
  explicit Drawing(TerminalWriter& writer, uint8_t base_attr = 0x07) : writer_(writer) {
    grid_.cells.fill(Cell{' ', base_attr});
    writer_.clear();
    writer_.draw(grid_, kRows, 0, 0);
    writer_.take();
  }
  // Cells from row, col (0-based) to the right, as far as the last column.
  void put(int row, int col, std::span<const Cell> cells) {
    // Cells past column 79 are dropped, not carried to the next row.
    for (size_t i = 0; i < cells.size() && col + static_cast<int>(i) < kCols; ++i) {
      grid_.at(row + 1, col + 1 + static_cast<int>(i)) = cells[i];
    }
    writer_.draw(grid_, kRows, 0, 0);
  }

 private:
  TerminalWriter& writer_;
  Grid grid_;
};

struct Put {
  int col;
  std::vector<Cell> cells;
};

// The puts in before set up the row and leave the cursor behind their last cell; only what
// change_puts sends is compared, in the spelling Visible() gives.
struct CostCase {
  const char* what;
  void (*change)(TerminalCaps&);
  std::vector<Put> before;  // on row 4, after a clear
  std::vector<Put> change_puts;
  const char* bytes;
};

// In the first case the cursor stands at column 6 after "ab", so one backspace reaches column 5;
// 0x1F then gives 97;44 and 0x70 gives 30;47. After the "A" at column 4, reaching column 7 takes
// two bytes by writing "bc" again but four by "\e[2C", so the jump is used only where other
// colours would be needed. After column 79 the wrap may be waiting, so a full address is sent.
const std::vector<CostCase> kCostCases = {
    {"a typed character: the old cursor cell in text colours, the next one painted",
     [](TerminalCaps&) {},
     {{4, {{'a', 0x1F}, {'b', 0x70}}}},
     {{5, {{'x', 0x1F}, {'r', 0x70}}}},
     "\\x08\\e[97;44mx\\e[30;47mr"},
    {"eight colours: bright is bold, which only a reset takes away",
     [](TerminalCaps& c) { c.colours = 8; },
     {{4, {{'a', 0x1F}, {'b', 0x70}}}},
     {{5, {{'x', 0x1F}, {'r', 0x70}}}},
     "\\x08\\e[1;37;44mx\\e[0;30;47mr"},
    {"attributes one by one",
     [](TerminalCaps& c) { c.merge_sgr = false; },
     {{4, {{'a', 0x1F}, {'b', 0x70}}}},
     {{5, {{'x', 0x1F}, {'r', 0x70}}}},
     "\\x08\\e[97m\\e[44mx\\e[30m\\e[47mr"},
    {"the same colours again need no attributes",
     [](TerminalCaps&) {},
     {{4, {{'a', 0x1F}}}},
     {{5, {{'b', 0x1F}}}},
     "b"},
    {"two unchanged cells are written again rather than jumped",
     [](TerminalCaps&) {},
     {{4, {{'a', 0x1F}, {'b', 0x1F}, {'c', 0x1F}, {'d', 0x1F}}}, {4, {{'A', 0x1F}}}},
     {{7, {{'x', 0x1F}}}},
     "bcx"},
    {"unchanged cells in other colours are jumped",
     [](TerminalCaps&) {},
     {{4, {{'a', 0x1F}, {'b', 0x70}, {'c', 0x70}, {'d', 0x1F}}}, {4, {{'A', 0x1F}}}},
     {{7, {{'x', 0x1F}}}},
     "\\e[2Cx"},
    {"the last column leaves the cursor unknown",
     [](TerminalCaps&) {},
     {{78, {{'a', 0x1F}, {'b', 0x1F}}}},
     {{79, {{'c', 0x1F}}}},
     "\\e[5;80Hc"},
};

TEST(WriterCost, SmallChangesSendFewBytes) {
  for (const CostCase& c : kCostCases) {
    TerminalCaps caps = XtermLike();
    c.change(caps);
    TerminalWriter writer(caps, true);
    writer.set_size(kRows, kCols);
    Drawing drawing(writer);
    for (const Put& put : c.before) drawing.put(4, put.col, put.cells);
    // Drops the bytes of the preparation; the writer still knows the cells, the colours and the
    // cursor it left.
    writer.take();
    for (const Put& put : c.change_puts) drawing.put(4, put.col, put.cells);
    EXPECT_EQ(Visible(writer.take()), c.bytes) << c.what;
  }
}

TEST(WriterCost, NothingPutSendsNothingAndTheCursorIsSetOnlyWhenItChanges) {
  TerminalWriter writer(XtermLike(), true);
  writer.set_size(kRows, kCols);
  writer.clear();
  writer.hide_cursor();
  writer.take();
  writer.hide_cursor();
  EXPECT_EQ(Visible(writer.take()), "");
  writer.show_cursor(2, 3);
  // The address comes before the strings that show the cursor, so it does not appear at its old
  // place first. Row 2, column 3 is sent as 3;4.
  EXPECT_EQ(Visible(writer.take()), "\\e[3;4H\\e[?12l\\e[?25h");
  writer.show_cursor(2, 3);
  EXPECT_EQ(Visible(writer.take()), "");
}

TEST(WriterCost, RestoreGivesNormalAttributesTheNormalSetAndTheCursor) {
  TerminalCaps caps = XtermLike();
  caps.sgr0 = "\033[m";  // which leaves the line-drawing set on
  TerminalWriter writer(caps, false);
  writer.set_size(kRows, kCols);
  Drawing drawing(writer);
  writer.hide_cursor();
  const Cell corner{0xC9, 0x9E};
  // Without Unicode this corner is drawn from the line-drawing set, so that set is on when
  // restore() is called.
  drawing.put(1, 1, std::span<const Cell>(&corner, 1));
  writer.take();
  writer.restore();
  // The normal set is asked for by itself, since the reset chosen above does not bring it back.
  // The cursor strings are there because it was hidden.
  EXPECT_EQ(Visible(writer.take()), "\\e(B\\e[m\\e[?12l\\e[?25h");
}

// Without Unicode, a glyph the locale's character set has is written as that set writes it;
// boxes keep the line-drawing set and the rest their ASCII stand-ins.
TEST(WriterGlyphs, WithoutUnicodeTheLocalesOwnCharactersComeFirstAfterBoxes) {
  // A stand-in for a Latin-1 locale: the code points up to 255 are its bytes.
  const TerminalWriter::LocaleGlyph latin1 = [](char32_t cp) -> std::optional<std::string> {
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp > 0xFF) return std::nullopt;
    return std::string(1, static_cast<char>(cp));
  };
  TerminalWriter writer(XtermLike(), false, latin1);
  writer.set_size(kRows, kCols);
  Drawing drawing(writer);
  writer.hide_cursor();
  writer.take();
  // The degree sign, u with diaeresis, a box corner, a face, pi.
  const std::vector<Cell> cells = {
      {0xF8, 0x07}, {0x81, 0x07}, {0xC9, 0x07}, {0x01, 0x07}, {0xE3, 0x07}};
  drawing.put(1, 1, cells);
  const std::string bytes = writer.take();
  // The degree sign and the u go out as single bytes. The corner is letter l between the strings
  // that turn line drawing on and off, and the face and pi, neither of which the set has, both
  // become a question mark.
  EXPECT_NE(bytes.find("\xB0\xFC\e(0l\e(B??"), std::string::npos) << Visible(bytes);
}

// ---- Real entries --------------------------------------------------------------------------

// The writer's view of the named terminfo entry; false when there is none. Defined at the
// end, after <term.h>, whose macros would take the names above apart.
bool ReadEntry(const char* term, TerminalCaps& caps);

// What terminfo itself makes of an entry's parameterised strings, for a spread of
// parameters (defined at the end too); nullopt when there is no such entry.
struct TerminfoExpansions {
  // One expansion of one string for one parameter. The name is kept so that the test can find the
  // matching function in the writer's capabilities.
  struct One {
    std::string name;
    int n;
    std::string bytes;  // empty: the entry has no such string
  };
  struct Two {
    int row, col;
    std::string bytes;
  };
  std::vector<One> one;
  std::vector<Two> cup;
};
std::optional<TerminfoExpansions> ExpandEntry(const char* term);

// A null pointer means a name not known here, while a pointer to an empty function means the entry
// has no such string. The caller checks the two separately.
const std::function<std::string(int)>* OneParameterCap(const TerminalCaps& caps,
                                                       const std::string& name) {
  if (name == "cub") return &caps.cub;
  if (name == "cuf") return &caps.cuf;
  if (name == "cuu") return &caps.cuu;
  if (name == "cud") return &caps.cud;
  return nullptr;
}

struct EntryCase {
  const char* term;
  int colours;
  bool merge;
  const char* typed;  // what the typed character above costs there
};

TEST(TerminfoEntries, AreReadAsTheWriterNeedsThem) {
  // On linux the x adds bold without a reset, and the r needs a 0 to lose it. On vt220 the b
  // before was reversed, so both glyphs start with a reset: 0;1 for bright, 0;7 for dark on light.
  const EntryCase cases[] = {
      {"xterm-256color", 16, true, "\\x08\\e[97;44mx\\e[30;47mr"},
      {"tmux-256color", 16, true, "\\x08\\e[97;44mx\\e[30;47mr"},
      {"screen-256color", 16, true, "\\x08\\e[97;44mx\\e[30;47mr"},
      {"linux", 8, true, "\\x08\\e[1;37;44mx\\e[0;30;47mr"},
      {"vt220", 0, true, "\\x08\\e[0;1mx\\e[0;7mr"},
  };
  for (const EntryCase& c : cases) {
    TerminalCaps caps;
    if (!ReadEntry(c.term, caps)) {
      // Reports the entry and goes on, so one that is not installed does not keep the others from
      // being checked.
      ADD_FAILURE() << "no terminfo entry " << c.term;
      continue;
    }
    EXPECT_EQ(caps.colours, c.colours) << c.term;
    EXPECT_EQ(caps.merge_sgr, c.merge) << c.term;
    EXPECT_TRUE(caps.am && caps.xenl) << c.term;
    ASSERT_TRUE(static_cast<bool>(caps.cup)) << c.term;
    EXPECT_EQ(Visible(caps.cup(4, 9)), "\\e[5;10H") << c.term;
    EXPECT_EQ(caps.acs['q'] != 0, true) << c.term;

    TerminalWriter writer(caps, true);
    writer.set_size(kRows, kCols);
    Drawing drawing(writer);
    const std::vector<Cell> first = {{'a', 0x1F}, {'b', 0x70}};
    const std::vector<Cell> change = {{'x', 0x1F}, {'r', 0x70}};
    drawing.put(4, 4, first);
    writer.take();
    drawing.put(4, 5, change);
    EXPECT_EQ(Visible(writer.take()), c.typed) << c.term;
  }
}

// tmux does not repeat a UTF-8 glyph with REP and GNU screen drops repeated blanks;
// screen erases in its own background whatever the entry's bce says. So runs go out
// glyph by glyph, whatever the entry offers.
TEST(TerminfoEntries, RunsOfEqualCellsUseNeitherRepeatNorErase) {
  TerminalCaps caps;
  ASSERT_TRUE(ReadEntry("xterm-256color", caps));
  TerminalWriter writer(caps, true);
  writer.set_size(kRows, kCols);
  Drawing drawing(writer);
  // 0xCD is a double horizontal line and takes three bytes in UTF-8, the kind of run where a
  // repeat would save most.
  const std::vector<Cell> frame(60, Cell{0xCD, 0x1F});
  const std::vector<Cell> blanks(60, Cell{' ', 0x1F});
  drawing.put(2, 5, frame);
  drawing.put(3, 5, blanks);
  const std::string bytes = writer.take();
  size_t glyphs = 0;
  // Counts the glyphs one by one; a repeat would leave fewer than 60 in the bytes.
  for (size_t at = bytes.find("\u2550"); at != std::string::npos;
       at = bytes.find("\u2550", at + 1)) {
    ++glyphs;
  }
  EXPECT_EQ(glyphs, 60u);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), ' '), 60);
  // These letters end the sequences for repeat, erase characters and erase to the end of the line.
  // Neither run contains them as text, so finding one means such a sequence was sent.
  for (const char final : {'b', 'X', 'K'}) {
    EXPECT_EQ(bytes.find(final), std::string::npos) << Visible(bytes);
  }
}

// Moves are written without terminfo when the entry's strings are plain
// ECMA-48 ones; either way they must be exactly what terminfo makes of them.
TEST(TerminfoEntries, ParameterisedStringsAreWhatTerminfoMakesOfThem) {
  for (const char* term : {"xterm-256color", "linux", "vt220", "vt52", "ansi", "screen"}) {
    const std::optional<TerminfoExpansions> want = ExpandEntry(term);
    TerminalCaps caps;
    if (!want || !ReadEntry(term, caps)) {
      ADD_FAILURE() << "no terminfo entry " << term;
      continue;
    }
    for (const auto& [name, n, bytes] : want->one) {
      const std::function<std::string(int)>* f = OneParameterCap(caps, name);
      ASSERT_NE(f, nullptr) << name;
      // A capability must be callable exactly when the entry has the string, since the writer
      // chooses its moves by that.
      EXPECT_EQ(static_cast<bool>(*f), !bytes.empty()) << term << " " << name;
      if (*f) {
        EXPECT_EQ(Visible((*f)(n)), Visible(bytes)) << term << " " << name << " " << n;
      }
    }
    for (const auto& [row, col, bytes] : want->cup) {
      ASSERT_TRUE(static_cast<bool>(caps.cup)) << term;
      EXPECT_EQ(Visible(caps.cup(row, col)), Visible(bytes)) << term << " " << row << "," << col;
    }
  }
}

TEST(TerminfoEntries, AnEntryThatWrapsAtOnceGetsItsCornerByInsertion) {
  TerminalCaps caps;
  ASSERT_TRUE(ReadEntry("ansi", caps));
  EXPECT_TRUE(caps.am);
  EXPECT_FALSE(caps.xenl);
  EXPECT_EQ(Visible(caps.ich1), "\\e[1@");
  // Its cursor-left is no backspace; the cell before the corner is inserted again.
  TerminalWriter writer(caps, true);
  writer.set_size(kRows, kCols);
  // The rest of the screen in other colours, so that the two cells are written.
  Drawing drawing(writer, 0x70);
  const std::vector<Cell> last_two = {{'y', 0x07}, {'z', 0x07}};
  drawing.put(kRows - 1, kCols - 2, last_two);
  // The y goes to column 78, the cursor steps back and z replaces it. After another step back the
  // insertion pushes z into the corner and y is written again at 78. No glyph is ever printed in
  // column 79, so the terminal does not wrap and scroll.
  EXPECT_EQ(Visible(writer.take()), "\\e[25;79H\\e[37;40my\\e[Dz\\e[D\\e[1@y");
}

}  // namespace
}  // namespace aero::host

#include <term.h>

namespace aero::host {
namespace {

// tputs takes a plain function with no context argument, so the bytes have to be collected in a
// global.
std::string g_expanded;
int Keep(int byte) {
  g_expanded.push_back(static_cast<char>(byte));
  return byte;
}

std::optional<TerminfoExpansions> ExpandEntry(const char* term) {
  int status = 0;
  // With a status pointer setupterm returns an error for an unknown entry; with a null one it
  // would end the program.
  if (setupterm(term, STDERR_FILENO, &status) != 0) return std::nullopt;
  auto expand = [](const char* s) {
    // Cleared for each string, as Keep() only appends. The copy returned is independent of the
    // buffers that terminfo uses again.
    g_expanded.clear();
    tputs(s, 1, Keep);
    return g_expanded;
  };
  auto raw = [](const char* name) -> const char* {
    const char* s = tigetstr(name);
    // tigetstr gives -1 for a name that is no string capability and null for one the entry lacks.
    // Both become null here.
    return s == reinterpret_cast<char*>(-1) ? nullptr : s;
  };
  TerminfoExpansions out;
  // Covers one, two and three digits and the steps between them, such as 9 to 10 and 99 to 100,
  // where a number written by hand could differ from terminfo's.
  const int numbers[] = {0, 1, 2, 9, 10, 79, 99, 100, 199, 250};
  for (const char* name : {"cub", "cuf", "cuu", "cud"}) {
    for (const int n : numbers) {
      // tiparm's result lasts only until its next call, so it is expanded and copied at once. A
      // missing string is stored as empty, which the test reads as absent.
      const char* s = raw(name);
      out.one.push_back({name, n, s == nullptr ? std::string() : expand(tiparm(s, n))});
    }
  }
  if (const char* address = raw("cup")) {
    for (const int row : numbers) {
      for (const int col : {0, 5, 79, 180}) {
        out.cup.push_back({row, col, expand(tiparm(address, row, col))});
      }
    }
  }
  // Comes after the last use of the strings, which belong to the entry being freed.
  del_curterm(cur_term);
  return out;
}

bool ReadEntry(const char* term, TerminalCaps& caps) {
  int status = 0;
  if (setupterm(term, STDERR_FILENO, &status) != 0) return false;
  // ReadTerminalCaps takes no argument and works on the entry setupterm has just made current, so
  // it must run before that is freed. When setupterm fails, caps is left as it was.
  caps = ReadTerminalCaps();
  del_curterm(cur_term);
  return true;
}

}  // namespace
}  // namespace aero::host
