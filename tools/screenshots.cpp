// Renders pictures of the program's own screens for the README: runs the whole program on
// the test twins up to each screen and writes its 80 x 25 grid as an SVG image.
//
//   screenshots <output directory>
#include <cstdio>
#include <fstream>
#include <string>

#include "pc/cp437.h"
#include "pc/memo_geometry.h"
#include "rig/rig.h"

namespace aero {
namespace {

// The sixteen PC text colours as the VGA showed them.
constexpr const char* kPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};
constexpr int kCellW = 9, kCellH = 18;

std::string Escaped(char32_t cp) {
  switch (cp) {
    case U'&':
      return "&amp;";
    case U'<':
      return "&lt;";
    case U'>':
      return "&gt;";
    default: {
      std::string out;
      pc::AppendUtf8(out, cp);
      return out;
    }
  }
}

// The grid as SVG: one background rectangle per run of cells of one background colour,
// then every visible character in its foreground colour.
std::string Svg(const Grid& grid) {
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    std::to_string(kScreenCols * kCellW) + "\" height=\"" +
                    std::to_string(kScreenRows * kCellH) +
                    "\" font-family=\"DejaVu Sans Mono, Consolas, monospace\" font-size=\"15\">\n";
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols;) {
      const int bg = (grid.at(r, c).attr >> 4) & 7;
      int end = c;
      while (end < kScreenCols && ((grid.at(r, end + 1).attr >> 4) & 7) == bg) ++end;
      svg += "<rect x=\"" + std::to_string((c - 1) * kCellW) + "\" y=\"" +
             std::to_string((r - 1) * kCellH) + "\" width=\"" +
             std::to_string((end - c + 1) * kCellW) + "\" height=\"" + std::to_string(kCellH) +
             "\" fill=\"" + kPalette[bg] + "\"/>\n";
      c = end + 1;
    }
  }
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      const Cell cell = grid.at(r, c);
      const char32_t cp = pc::kCp437ToUnicode[cell.ch];
      if (cp == U' ') continue;
      svg += "<text x=\"" + std::to_string((c - 1) * kCellW) + "\" y=\"" +
             std::to_string(r * kCellH - 4) + "\" textLength=\"" + std::to_string(kCellW) +
             "\" fill=\"" + kPalette[cell.attr & 15] + "\">" + Escaped(cp) + "</text>\n";
    }
  }
  return svg + "</svg>\n";
}

std::string MemoImage(std::initializer_list<const char*> lines) {
  std::string bytes(ImageSize, '\0');
  int n = 0;
  for (const char* line : lines) {
    std::string text = line;
    bytes.replace(n++ * LineWidth, text.size(), text);
  }
  return bytes;
}

// A machine on the demo configuration with a few memos, stopped at a screen.
Grid Shoot(std::initializer_list<rig::Step> keys) {
  rig::Machine m;
  m.configure("", "AeroScribble demo - help and memo pad", 15, 1);
  m.dir.write("PREFLITE.MEM",
              MemoImage({"Preflight for N4721K, Saturday", "",
                         "- Fuel: top off both tanks, check for water in the sumps.",
                         "- Weather: call briefing at 0700; ceilings forecast 4500 broken.",
                         "- Route: direct to the VOR, then V23 north; alternate field",
                         "  has fuel until 1800 local.", "",
                         "Remember the tie-down ropes and the pitot cover."}));
  m.dir.write("WEATHER.MEM", MemoImage({"Winds aloft at 6000: 270 at 15."}));
  m.dir.write("HANGAR.MEM", MemoImage({"Hangar rent due on the first."}));
  m.clock.set_time(10, 15, 0);
  m.terminal.add(keys);
  m.run();
  return m.screen();
}

}  // namespace
}  // namespace aero

int main(int argc, char** argv) {
  using namespace aero;
  using namespace aero::rig;
  if (argc != 2) {
    std::fputs("usage: screenshots <output directory>\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  const std::pair<const char*, Grid> shots[] = {
      {"home.svg", Shoot({})},
      {"memo-pad.svg", Shoot({kTab, kTab, kEnter})},
      {"memo-list.svg", Shoot({kTab, kTab, kEnter, Char('s'), kDown})},
      {"editor.svg", Shoot({kTab, kTab, kEnter, Char('s'), kDown, kEnter, Step::Idle(100)})},
  };
  for (const auto& [name, grid] : shots) {
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out << Svg(grid);
    if (!out) {
      std::fprintf(stderr, "screenshots: cannot write %s/%s\n", dir.c_str(), name);
      return 1;
    }
  }
  return 0;
}
