#include "host/terminal_writer.h"

#include <algorithm>
#include <utility>

#include "pc/cp437.h"

namespace aero::host {

namespace {

// PC colour number -> ANSI colour number (the PC puts blue at 1 and red at 4, ANSI the
// other way round; 8-15 are the bright ones in both).
constexpr std::array<int, 16> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// terminfo's ncv bits of the attributes the writer uses.
constexpr unsigned kNcvReverse = 4;
constexpr unsigned kNcvBlink = 8;
constexpr unsigned kNcvBold = 32;

// The parameters of an ECMA-48 SGR sequence ("\e[1;44m" -> "1;44", "\e[m" -> "0"), or false
// when part is something else.
bool SgrParameters(std::string_view part, std::string_view& params) {
  if (part.size() < 3 || part.substr(0, 2) != "\033[" || part.back() != 'm') return false;
  params = part.substr(2, part.size() - 3);
  for (char c : params) {
    if ((c < '0' || c > '9') && c != ';') return false;
  }
  if (params.empty()) params = "0";
  return true;
}

// Control strings that output processing of the terminal line may change (a line feed
// becomes CR LF), so that the cursor would not go where they say.
bool Usable(const std::string& s) {
  return !s.empty() && s.find('\n') == std::string::npos && s.find('\t') == std::string::npos;
}

}  // namespace

TerminalWriter::TerminalWriter(TerminalCaps caps, bool utf8, const LocaleGlyph& in_locale)
    : caps_(std::move(caps)) {
  for (int byte = 0; byte < 256; ++byte) {
    Glyph& glyph = glyphs_[byte];
    if (utf8) {
      pc::AppendUtf8(glyph.bytes, pc::kCp437ToUnicode[byte]);
      continue;
    }
    const char letter = pc::kCp437LineDrawing[byte];
    const char in_set = letter != ' ' && !caps_.smacs.empty() ? caps_.acs[letter & 0x7F] : 0;
    if (in_set != 0) {
      glyph.bytes.push_back(in_set);
      glyph.alternate = true;
      continue;
    }
    // Boxes the terminal has no set for stay ASCII, so that a frame stays one kind of line.
    std::optional<std::string> own;
    if (letter == ' ' && in_locale) own = in_locale(pc::kCp437ToUnicode[byte]);
    glyph.bytes = own ? *own : std::string(1, pc::kCp437AsciiStandIn[byte]);
  }
  // Once the normal set is known to be on, its switch inside sgr0 does nothing.
  sgr0_plain_ = caps_.sgr0;
  const std::string& rmacs = caps_.rmacs;
  if (!rmacs.empty() && sgr0_plain_.size() > rmacs.size()) {
    if (sgr0_plain_.starts_with(rmacs)) {
      sgr0_plain_.erase(0, rmacs.size());
    } else if (sgr0_plain_.ends_with(rmacs)) {
      sgr0_plain_.erase(sgr0_plain_.size() - rmacs.size());
    }
  }
}

void TerminalWriter::set_size(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  shown_.assign(static_cast<size_t>(rows) * cols, Shown{});
  position_known_ = false;
}

void TerminalWriter::forget() {
  position_known_ = false;
  attrs_known_ = false;
  charset_ = State::kUnknown;
  cursor_ = State::kUnknown;
  forget_shown();
}

void TerminalWriter::forget_shown() { std::fill(shown_.begin(), shown_.end(), Shown{}); }

void TerminalWriter::clear() {
  // Erasing fills with the current background on many terminals: the normal one first.
  set_attrs(Attrs{});
  if (!caps_.enacs.empty() && !caps_.smacs.empty()) out_ += caps_.enacs;
  if (caps_.clear.empty()) {
    forget_shown();
    return;
  }
  out_ += caps_.clear;
  position_known_ = true;
  row_ = col_ = 0;
  // An erased cell looks like a blank in the normal attributes.
  std::fill(shown_.begin(), shown_.end(), Shown{Shown::kText, ' ', 0});
}

TerminalWriter::Attrs TerminalWriter::attrs_of(uint8_t attr) const {
  const int fg = attr & 15;
  const int bg = (attr >> 4) & 7;
  Attrs a;
  switch (caps_.colours) {
    case 16:
      a.fg = kPcToAnsi[fg];
      a.bg = kPcToAnsi[bg];
      break;
    case 8:
      a.fg = kPcToAnsi[fg & 7];
      a.bg = kPcToAnsi[bg];
      a.bold = fg >= 8;
      break;
    default:
      a.bold = fg >= 8;
      a.reverse = bg > (fg & 7);
      break;
  }
  a.blink = (attr & 128) != 0;
  if (caps_.colours > 0) {
    if (caps_.no_colour_video & kNcvBold) a.bold = false;
    if (caps_.no_colour_video & kNcvBlink) a.blink = false;
    if (caps_.no_colour_video & kNcvReverse) a.reverse = false;
  }
  return a;
}

void TerminalWriter::draw(const Grid& grid, int rows, int top, int left, Highlight highlight) {
  // With colours the highlight shows in its own; without, it would not show at all.
  if (caps_.colours > 0 || caps_.rev.empty()) highlight = {};
  for (int r = 1; r <= rows; ++r) {
    const int row = top + r - 1;
    if (row < 0 || row >= rows_) continue;
    const Shown* front = &shown_[static_cast<size_t>(row) * cols_];
    const bool marked_row = r == highlight.row;
    for (int c = 1; c <= kScreenCols; ++c) {
      const int col = left + c - 1;
      if (col < 0 || col >= cols_) continue;
      const Cell cell = grid.at(r, c);
      const bool marked = marked_row && c >= highlight.col && c < highlight.col + highlight.length;
      const Shown& now = front[col];
      if (now.kind == Shown::kCell && now.ch == cell.ch && now.attr == cell.attr &&
          now.marked == marked) {
        continue;
      }
      Attrs attrs = attrs_of(cell.attr);
      if (marked) attrs.reverse = true;
      write_glyph(row, col, glyphs_[cell.ch], attrs, {Shown::kCell, cell.ch, cell.attr, marked});
    }
  }
}

void TerminalWriter::put_text(int row, int col, std::string_view text) {
  Glyph glyph;
  for (char c : text) {
    if (c < 0x20 || c >= 0x7F) c = ' ';
    glyph.bytes.assign(1, c);
    write_glyph(row, col++, glyph, Attrs{}, {Shown::kText, static_cast<uint8_t>(c), 0});
  }
}

void TerminalWriter::write_glyph(int row, int col, const Glyph& glyph, const Attrs& attrs,
                                 Shown what) {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return;
  if (row == rows_ - 1 && col == cols_ - 1 && caps_.am && !caps_.xenl) {
    write_corner(row, col, glyph, attrs, what);
    return;
  }
  move_to(row, col);
  set_attrs(attrs);
  set_charset(glyph.alternate);
  out_ += glyph.bytes;
  shown(row, col) = what;
  // In the last column the cursor waits to wrap, or has wrapped: where it is depends on
  // the terminal and on what comes next.
  if (col == cols_ - 1) {
    position_known_ = false;
  } else {
    col_ = col + 1;
  }
}

void TerminalWriter::write_corner(int row, int col, const Glyph& glyph, const Attrs& attrs,
                                  Shown what) {
  // Written as usual, the cell would wrap the cursor at once and scroll the screen.
  if (!caps_.rmam.empty() && !caps_.smam.empty()) {
    move_to(row, col);
    set_attrs(attrs);
    set_charset(glyph.alternate);
    out_ += caps_.rmam;
    out_ += glyph.bytes;
    out_ += caps_.smam;
    shown(row, col) = what;
    position_known_ = false;
    return;
  }
  // Otherwise: the corner's glyph goes into the cell before it, and the glyph of that cell
  // is inserted in front of it, pushing it into the corner.
  const bool insert_mode = !caps_.smir.empty() && !caps_.rmir.empty();
  // Without either, or not knowing the cell before, the corner stays as it is.
  if (col == 0 || (!insert_mode && caps_.ich1.empty())) return;
  const Shown before = shown(row, col - 1);
  if (before.kind == Shown::kUnknown) return;
  Glyph before_glyph;
  Attrs before_attrs;
  if (before.kind == Shown::kCell) {
    before_glyph = glyphs_[before.ch];
    before_attrs = attrs_of(before.attr);
    if (before.marked) before_attrs.reverse = true;
  } else {
    before_glyph.bytes.assign(1, static_cast<char>(before.ch));
  }
  move_to(row, col - 1);
  set_attrs(attrs);
  set_charset(glyph.alternate);
  out_ += glyph.bytes;
  col_ = col;
  move_to(row, col - 1);
  set_attrs(before_attrs);
  set_charset(before_glyph.alternate);
  if (insert_mode) {
    out_ += caps_.smir;
    out_ += before_glyph.bytes;
    out_ += caps_.rmir;
  } else {
    out_ += caps_.ich1;
    out_ += before_glyph.bytes;
  }
  shown(row, col) = what;
  position_known_ = false;
}

std::string TerminalWriter::move_bytes(bool known, int from_row, int from_col, int row,
                                       int col) const {
  // Most moves are to the cell before or after, or to the start of the line: nothing is
  // shorter than a one-byte control, so the others are not worked out.
  if (known && row == from_row) {
    for (const std::string* step :
         {col == 0 ? &caps_.cr : nullptr, col == from_col - 1 ? &caps_.cub1 : nullptr,
          col == from_col + 1 ? &caps_.cuf1 : nullptr}) {
      if (step != nullptr && step->size() == 1 && Usable(*step)) return *step;
    }
  }
  std::string best;
  auto consider = [&best](std::string s) {
    if (Usable(s) && (best.empty() || s.size() < best.size())) best = std::move(s);
  };
  if (caps_.cup) consider(caps_.cup(row, col));
  if (known && row == from_row) {
    if (col == 0) consider(caps_.cr);
    if (col == from_col - 1) consider(caps_.cub1);
    if (col == from_col + 1) consider(caps_.cuf1);
    if (col < from_col && caps_.cub) consider(caps_.cub(from_col - col));
    if (col > from_col && caps_.cuf) consider(caps_.cuf(col - from_col));
  } else if (known && col == from_col) {
    if (row == from_row - 1) consider(caps_.cuu1);
    if (row < from_row && caps_.cuu) consider(caps_.cuu(from_row - row));
    if (row > from_row && caps_.cud) consider(caps_.cud(row - from_row));
  }
  return best;
}

std::string TerminalWriter::rewrite_bytes(int col) {
  // A few cells at most: beyond that a move is always shorter.
  constexpr int kMostCells = 8;
  std::string bytes;
  if (!attrs_known_ || charset_ == State::kUnknown || col <= col_ || col - col_ > kMostCells) {
    return bytes;
  }
  for (int c = col_; c < col; ++c) {
    const Shown& cell = shown(row_, c);
    if (cell.kind == Shown::kUnknown) return {};
    const bool text = cell.kind == Shown::kText;
    const Glyph* glyph = text ? nullptr : &glyphs_[cell.ch];
    Attrs attrs = text ? Attrs{} : attrs_of(cell.attr);
    if (cell.marked) attrs.reverse = true;
    const bool alternate = glyph != nullptr && glyph->alternate;
    if (attrs != attrs_ || alternate != (charset_ == State::kOn)) return {};
    if (text) {
      bytes.push_back(static_cast<char>(cell.ch));
    } else {
      bytes += glyph->bytes;
    }
  }
  return bytes;
}

void TerminalWriter::move_to(int row, int col) {
  if (position_known_ && row == row_ && col == col_) return;
  std::string best = move_bytes(position_known_, row_, col_, row, col);
  if (position_known_ && row == row_ && best.size() > 1) {
    std::string again = rewrite_bytes(col);
    if (!again.empty() && (best.empty() || again.size() < best.size())) best = std::move(again);
  }
  out_ += best;
  // Without any way to get there the text lands where it lands; nothing better is known.
  position_known_ = true;
  row_ = row;
  col_ = col;
}

void TerminalWriter::set_attrs(const Attrs& want) {
  const bool reset = !attrs_known_ || (attrs_.bold && !want.bold) ||
                     (attrs_.blink && !want.blink) || (attrs_.reverse && !want.reverse) ||
                     (attrs_.fg >= 0 && want.fg < 0) || (attrs_.bg >= 0 && want.bg < 0);
  if (!reset && attrs_ == want) return;
  if (reset) {
    set_charset(false);
    append_sgr(sgr0_plain_);
    attrs_ = Attrs{};
    attrs_known_ = true;
  }
  if (want.bold && !attrs_.bold) append_sgr(caps_.bold);
  if (want.blink && !attrs_.blink) append_sgr(caps_.blink);
  if (want.reverse && !attrs_.reverse) append_sgr(caps_.rev);
  if (want.fg >= 0 && want.fg != attrs_.fg) append_sgr(caps_.fg[want.fg]);
  if (want.bg >= 0 && want.bg != attrs_.bg) append_sgr(caps_.bg[want.bg]);
  end_sgr();
  attrs_ = want;
}

void TerminalWriter::append_sgr(std::string_view part) {
  if (part.empty()) return;
  std::string_view params;
  if (caps_.merge_sgr && SgrParameters(part, params)) {
    if (sgr_open_) sgr_params_ += ';';
    sgr_params_ += params;
    sgr_open_ = true;
    return;
  }
  end_sgr();
  out_ += part;
}

void TerminalWriter::end_sgr() {
  if (!sgr_open_) return;
  out_ += "\033[";
  out_ += sgr_params_;
  out_ += 'm';
  sgr_params_.clear();
  sgr_open_ = false;
}

void TerminalWriter::set_charset(bool alternate) {
  const State want = alternate ? State::kOn : State::kOff;
  if (charset_ == want) return;
  out_ += alternate ? caps_.smacs : caps_.rmacs;
  charset_ = want;
}

void TerminalWriter::hide_cursor() {
  if (cursor_ == State::kOff) return;
  out_ += caps_.civis;
  cursor_ = State::kOff;
}

void TerminalWriter::park_cursor(int row, int col) {
  move_to(row, col);
  hide_cursor();
}

void TerminalWriter::clear_to(uint8_t attr) {
  set_attrs(attrs_of(attr));
  if (!caps_.clear.empty()) out_ += caps_.clear;
  position_known_ = !caps_.clear.empty();
  row_ = col_ = 0;
  set_attrs(Attrs{});
  forget_shown();
}

void TerminalWriter::show_cursor(int row, int col) {
  move_to(row, col);
  if (cursor_ == State::kOn) return;
  out_ += caps_.cnorm;
  cursor_ = State::kOn;
}

void TerminalWriter::restore() {
  if (charset_ != State::kOff && caps_.sgr0.find(caps_.rmacs) == std::string::npos) {
    out_ += caps_.rmacs;
  }
  out_ += caps_.sgr0;
  if (cursor_ != State::kOn) out_ += caps_.cnorm;
  forget();
}

std::string TerminalWriter::take() { return std::exchange(out_, std::string()); }

void TerminalWriter::take_into(std::string& bytes) {
  bytes.clear();
  // The buffers swap: neither is allocated again from frame to frame.
  bytes.swap(out_);
}

}  // namespace aero::host
