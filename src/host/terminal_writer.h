// The bytes that bring a terminal to the picture wanted: PC cells as glyphs and attributes,
// cursor moves and cursor visibility, built from the terminal's own control strings. The
// writer keeps track of the terminal's state (cursor position, attributes, character set,
// cursor visibility) and sends only what changes it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/locale_glyph.h"
#include "pc/cp437.h"
#include "pc/pc_types.h"

namespace aero::host {

// What the writer uses of a terminal, as its terminfo entry describes it. Strings are ready
// to send (parameters and padding applied); an empty string or function means the terminal
// has no such control. Rows and columns are 0-based.
struct TerminalCaps {
  // Only moves that every terminal claiming xterm carries out as xterm does (tmux and GNU
  // screen included): no REP, no erasing of coloured cells (screen erases them in its own
  // background whatever the entry's bce says).
  std::function<std::string(int row, int col)> cup;
  std::function<std::string(int n)> cub, cuf, cuu, cud;
  std::string cub1, cuf1, cuu1, cr;
  std::string clear;  // erases the screen and homes the cursor
  std::string civis, cnorm;
  std::string sgr0, bold, blink, rev;
  // 0 (none), 8 or 16 colours; fg[n] and bg[n] select ANSI colour n.
  int colours = 0;
  std::array<std::string, 16> fg;
  std::array<std::string, 8> bg;
  // terminfo's ncv bits: attributes the terminal cannot show together with colours.
  unsigned no_colour_video = 0;
  // The attribute strings are ECMA-48 SGR sequences: several may go out as one.
  bool merge_sgr = false;
  std::string smacs, rmacs, enacs;
  // The line-drawing set: the byte that shows each VT100 line-drawing letter, 0 for none.
  std::array<char, 128> acs{};
  // Automatic margins, and whether the cursor waits past the last column instead of
  // wrapping at once.
  bool am = false;
  bool xenl = false;
  std::string rmam, smam, smir, rmir, ich1;
};

// The current terminal's entry (after SetUpTerminfo) as the writer uses it
// (read in terminfo_strings.cpp, beside the other readers of terminfo).
TerminalCaps ReadTerminalCaps();

// The grid cells highlighted in reverse video on a terminal without colours.
struct Highlight {
  int row = 0;  // 0: none
  int col = 0;
  int length = 0;
};

// Gathers the bytes for one terminal; the owner sends them (take()). The writer owns the
// front buffer: what each cell of the terminal shows, as far as it knows. The terminal's
// state starts unknown: the first attribute change resets the attributes, the first move is
// absolute.
class TerminalWriter {
 public:
  // How the locale's character set writes a code point (nullopt when it has none for it).
  using LocaleGlyph = std::function<std::optional<std::string>(char32_t)>;

  // utf8: glyphs go out as UTF-8. Otherwise box glyphs use the line-drawing set, every other
  // glyph that the locale's character set has goes out as in_locale writes it (the C
  // library's conversion by default), and the rest as ASCII stand-ins.
  TerminalWriter(TerminalCaps caps, bool utf8, const LocaleGlyph& in_locale = GlyphInLocale);

  // The terminal's size in rows and columns.
  void set_size(int rows, int cols);
  // Takes nothing for known about the terminal any more (after someone else used it).
  void forget();
  // Normal attributes, the screen erased, the cursor at the top left.
  void clear();
  // The screen erased in the colours of a PC attribute, then normal attributes.
  void clear_to(uint8_t attr);
  // Shows rows 1..rows of grid with grid cell (1, 1) at terminal row top, column left:
  // every cell that the front buffer does not hold already, with its glyph, colours, bright
  // and blink. Cells past the terminal's edges are dropped. On a terminal that would scroll
  // when its bottom-right cell is written, that cell is written without scrolling, or left
  // as it is when the terminal has no way to do so.
  void draw(const Grid& grid, int rows, int top, int left, Highlight highlight = Highlight());
  // Shows printable ASCII text from row, col in the terminal's normal attributes.
  void put_text(int row, int col, std::string_view text);
  void hide_cursor();
  // Moves the cursor to row, col and makes it visible.
  void show_cursor(int row, int col);
  // Moves the cursor to row, col and leaves it hidden.
  void park_cursor(int row, int col);
  // Normal attributes, the normal character set and a visible cursor, for whoever uses
  // the terminal next; the state is then unknown.
  void restore();
  // The bytes gathered since the last take().
  std::string take();
  // The same into bytes (whatever it held is dropped).
  void take_into(std::string& bytes);

 private:
  struct Attrs {
    int fg = -1;  // ANSI colour, -1: the terminal's own
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    friend bool operator==(const Attrs&, const Attrs&) = default;
  };
  enum class State { kUnknown, kOff, kOn };
  struct Glyph {
    std::string bytes;
    bool alternate = false;  // in the line-drawing set
  };
  // What a cell of the terminal shows, as far as the writer knows.
  struct Shown {
    enum Kind : uint8_t { kUnknown, kCell, kText } kind = kUnknown;
    uint8_t ch = 0;       // the PC byte (kCell) or the ASCII character (kText)
    uint8_t attr = 0;     // the PC attribute (kCell); text has the normal attributes
    bool marked = false;  // in reverse video as part of the highlight
  };

  Attrs attrs_of(uint8_t attr) const;
  Shown& shown(int row, int col) { return shown_[static_cast<size_t>(row) * cols_ + col]; }
  void forget_shown();
  void write_glyph(int row, int col, const Glyph& glyph, const Attrs& attrs, Shown what);
  void write_corner(int row, int col, const Glyph& glyph, const Attrs& attrs, Shown what);
  // The shortest bytes from (from_row, from_col) to (row, col); without a known start only
  // absolute moves count.
  std::string move_bytes(bool known, int from_row, int from_col, int row, int col) const;
  // The glyphs of the cells from the cursor to col, when writing them again moves the
  // cursor there without changing anything; empty otherwise.
  std::string rewrite_bytes(int col);
  void move_to(int row, int col);
  void set_attrs(const Attrs& want);
  void set_charset(bool alternate);
  void append_sgr(std::string_view part);
  void end_sgr();

  TerminalCaps caps_;
  std::array<Glyph, 256> glyphs_;
  std::string sgr0_plain_;  // sgr0 without its switch to the normal set
  int rows_ = 0;
  int cols_ = 0;

  std::string out_;
  std::string sgr_params_;  // SGR parameters waiting to go out as one sequence
  bool sgr_open_ = false;

  bool position_known_ = false;
  int row_ = 0;
  int col_ = 0;
  bool attrs_known_ = false;
  Attrs attrs_;
  State charset_ = State::kUnknown;
  State cursor_ = State::kUnknown;
  std::vector<Shown> shown_;  // rows_ x cols_
};

}  // namespace aero::host
