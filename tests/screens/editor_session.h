// Helpers for the editor's tests: images described line by line, one call of EditFile on
// MEMO1.MEM with a key script, and what it left in the file and on the screen.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "editor/edit_file.h"
#include "rig/rig.h"
#include "seams/terminal.h"

namespace aero::editor_test {

constexpr uint8_t kTextAttr = 0x1F;    // bright white on blue, the colours set below
constexpr uint8_t kCursorAttr = 0x70;  // black on light grey
constexpr int kForeColor = 15, kBackColor = 1;

// Line n of an image: text, then fill up to its 70 bytes.
struct Line {
  int n;
  std::string text;
  char fill = '\0';
};

// pattern repeated and cut to n characters.
inline std::string Fill(std::string_view pattern, int n) {
  std::string s;
  while (static_cast<int>(s.size()) < n) s += pattern;
  s.resize(n);
  return s;
}

// The 19 lines of 70 bytes (1330), all NUL but for the lines given, applied over base.
inline std::string Image(const std::vector<Line>& lines,
                         std::string base = std::string(1330, '\0')) {
  for (const Line& line : lines) {
    std::string text = line.text;
    text.resize(70, line.fill);
    base.replace((line.n - 1) * 70, 70, text);
  }
  return base;
}

// The bytes of a file holding the image: its first 1278.
inline std::string FileOf(const std::string& image) { return image.substr(0, 1278); }

// Where a text position stands on the screen, worked out apart from the editor's own map.
inline int RowOf(int p) { return 5 + (p - 1) / 70; }
inline int ColOf(int p) { return 6 + (p - 1) % 70; }

// Shows bytes below 32 as '.', so NULs and spaces read apart.
inline std::string Visible(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (static_cast<uint8_t>(ch) < 32) ch = '.';
  return out;
}

// The lines (of a file's bytes, 19 being the 18 overflow bytes) where got differs from
// want, each shown in both forms; empty when they are equal.
inline std::string LineDiff(const std::string& got, const std::string& want) {
  if (got.size() != want.size())
    return "length " + std::to_string(got.size()) + ", want " + std::to_string(want.size());
  std::ostringstream s;
  for (size_t at = 0; at < got.size(); at += 70) {
    std::string_view g = std::string_view(got).substr(at, 70),
                     w = std::string_view(want).substr(at, 70);
    if (g != w)
      s << "line " << at / 70 + 1 << ":\n   got [" << Visible(g) << "]\n  want [" << Visible(w)
        << "]\n";
  }
  return s.str();
}

inline std::string Script(const std::vector<rig::Step>& steps) {
  std::string s;
  for (const rig::Step& step : steps) {
    if (!s.empty()) s += ' ';
    s += step.idle_ms > 0 ? "idle" + std::to_string(step.idle_ms) : rig::KeyName(step.key);
  }
  return s;
}

// Keys that take the cursor from position 1 to p: Down to its line, Right to its column.
inline std::vector<rig::Step> MoveTo(int p) {
  std::vector<rig::Step> keys;
  for (int n = 1; n < (p - 1) / 70 + 1; ++n) keys.push_back(rig::kDown);
  for (int c = 1; c < (p - 1) % 70 + 1; ++c) keys.push_back(rig::kRight);
  return keys;
}

// The position whose cell carries CursorAttr, 0 unless exactly one text cell does.
inline int MarkedPosition(const Grid& grid) {
  int found = 0, count = 0;
  for (int p = 1; p <= 1260; ++p)
    if (grid.at(RowOf(p), ColOf(p)).attr == kCursorAttr) found = p, ++count;
  return count == 1 ? found : 0;
}

// What is wrong with the text area of the screen for an image and a cursor position: every
// cell shows its byte, the cursor's cell alone is marked, every other one in TextAttr.
inline std::string ScreenProblems(const Grid& grid, const std::string& image, int cursor) {
  std::ostringstream s;
  int shown = 0;
  for (int p = 1; p <= 1260 && shown < 5; ++p) {
    const Cell& cell = grid.at(RowOf(p), ColOf(p));
    const uint8_t want = p == cursor ? kCursorAttr : kTextAttr;
    if (cell.ch != static_cast<uint8_t>(image[p - 1]) || cell.attr != want) {
      s << "position " << p << ": char " << int{cell.ch} << " attr " << int{cell.attr}
        << ", want char " << int{static_cast<uint8_t>(image[p - 1])} << " attr " << int{want}
        << "\n";
      ++shown;
    }
  }
  return s.str();
}

// A terminal that keeps a copy of the screen each time a key is asked for, that is after
// every command.
class Snapshots final : public Terminal {
 public:
  explicit Snapshots(rig::FakeTerminal& inner) : inner_(inner) {}
  void stage(const Grid& grid, const CursorState& cursor) override { inner_.stage(grid, cursor); }
  std::optional<Input> read_input(int timeout_ms) override {
    shots.push_back(inner_.staged());
    return inner_.read_input(timeout_ms);
  }
  void pause(int ms) override { inner_.pause(ms); }
  void bell() override { inner_.bell(); }
  std::vector<Grid> shots;

 private:
  rig::FakeTerminal& inner_;
};

// One call of EditFile on MEMO1.MEM in the rig's directory, in bright white on blue, with
// the screen kept at every key read.
class Session {
 public:
  explicit Session(const std::string& file_bytes) {
    m.dir.write("MEMO1.MEM", file_bytes);
    Prepare();
  }
  Session() { Prepare(); }

  // Runs the editor on the keys, ESC added at the end.
  void Run(std::vector<rig::Step> keys) {
    keys.push_back(rig::kEsc);
    m.terminal.add(keys);
    EditFile(app, app.state.CurrentFile);
  }
  std::string File() const { return m.dir.read("MEMO1.MEM"); }
  // The screen when ESC was read: after the last command.
  const Grid& Shown() const { return terminal.shots.back(); }

  rig::Machine m;
  Snapshots terminal{m.terminal};
  Console console{terminal, m.speaker};
  Keyboard keyboard{console, terminal, m.clock};
  App app{console, keyboard, m.files, m.printer_service, m.launcher, {}};

 private:
  void Prepare() {
    app.state.CurrentFile = "MEMO1.MEM";
    app.state.ForeColor = kForeColor;
    app.state.BackColor = kBackColor;
    app.state.BannerText = "TEST BANNER";
  }
};

}  // namespace aero::editor_test
