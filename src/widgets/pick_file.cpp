#include "widgets/pick_file.h"

#include <algorithm>
#include <span>
#include <vector>

#include "pc/pc_keys.h"
#include "services/strings.h"
#include "widgets/bwindow.h"
#include "widgets/stripblk.h"

namespace aero {

namespace {

constexpr int kMaxEntries = 2000;
constexpr int kRecordLen = 12;
constexpr uint8_t kDirectoryBit = 16;

// The list as the directory search gives it: one 12-character record per entry, blank
// padded, a directory with the blank after its name turned into "\" (a host name may hold
// blanks of its own). Past 2000 entries the list keeps the 2000 that come first in the order
// it is shown in, byte order of the records, so which ones it shows depends on their names
// alone, never on the directory's order. Gives the number of entries, and in left_out how
// many more matched.
int ReadDirectory(Files& files, std::string_view pattern, int attr, std::span<uint8_t> block,
                  int& left_out) {
  std::vector<std::string> entries;
  int16_t status = files.FindFirst(pattern, static_cast<int16_t>(attr));
  while (status == 0) {
    std::string entry(kRecordLen, ' ');
    const int length = files.FoundName(entry);
    // A name that fills all 12 characters has no blank to mark and stays as it is.
    if ((files.FoundAttribute() & kDirectoryBit) != 0 && length >= 0 && length < kRecordLen)
      entry[length] = '\\';
    entries.push_back(std::move(entry));
    status = files.FindNext();
  }
  left_out = std::max(0, static_cast<int>(entries.size()) - kMaxEntries);
  if (left_out > 0) {
    // std::string compares its characters as unsigned bytes, as SortRecords does.
    std::nth_element(entries.begin(), entries.begin() + kMaxEntries, entries.end());
    entries.resize(kMaxEntries);
  }
  int n = 0;
  for (const std::string& entry : entries) PutRecord(block, ++n, entry);
  return n;
}

// The name as a list row shows it: the base padded or cut to 8 characters, then "." and
// everything after the first dot, of which nothing is shown when the name begins with the
// dot. A name without a dot is its base padded to 8 and never cut, so a directory of eight
// characters keeps its "\".
std::string DisplayForm(std::string entry) {
  StripBlanks(entry);
  const size_t dot = entry.find('.');
  if (dot == std::string::npos) {
    if (entry.size() < 8) entry.resize(8, ' ');
    return entry;
  }
  std::string base = entry.substr(0, dot);
  base.resize(8, ' ');
  return base + "." + (dot == 0 ? std::string() : entry.substr(dot + 1));
}

std::string HelpLine() {
  std::string s = "Use ";
  s += static_cast<char>(24);
  s += ' ';
  s += static_cast<char>(25);
  s += " to select ";
  s += static_cast<char>(17);
  s += static_cast<char>(196);
  s += static_cast<char>(196);
  s += static_cast<char>(217);
  s += " to choose";
  return s;
}

}  // namespace

std::string PickFile(Console& console, Keyboard& keyboard, Files& files, std::string_view Pattern,
                     const PickFileOptions& options) {
  const int top = options.TopRow, left = options.LeftCol, bottom = options.BottomRow;
  std::vector<uint8_t> block(kMaxEntries * kRecordLen);
  int left_out = 0;
  const int n = ReadDirectory(files, Pattern, options.SearchAttr, block, left_out);
  SortRecords(block, kRecordLen, 1, kRecordLen, n);

  const int h = bottom - top + 1;
  int first = 1;
  int bar = n > 0 ? 1 : 0;

  const int save_top = top - 1, save_left = left - 1, save_bottom = bottom + 1,
            save_right = left + 14;
  std::vector<uint16_t> saved(
      std::max(0, RegionSize(save_top, save_left, save_bottom, save_right)));
  console.SaveRegion(saved, save_top, save_left, save_bottom, save_right);

  const uint8_t frame = options.FrameAttr;
  const int fore = (frame & 128) != 0 ? (frame & 15) + 16 : frame & 15;
  const int back = (frame & 112) / 16;
  DrawWindow(console, {top, left, bottom, left + 13},
             {.FrameStyle = kDoubleFrame,
              .Fore = fore,
              .Back = back,
              .TitleFore = 15,
              .Title = options.Title});

  console.Locate(17, 30);
  console.PrintLine(HelpLine());
  console.Locate(18, 34);
  console.PrintLine("PgUp-PgDn scrolls window");

  auto draw = [&] {
    for (int i = 1; i <= h; ++i) {
      const int k = first + i - 1;
      std::string text(kRecordLen, ' ');
      if (k <= n) {
        GetRecord(block, k, text);
        text = DisplayForm(text);
      }
      console.WriteText(" " + text + " ", top + i - 1, left,
                        i == bar ? options.HighlightAttr : options.NormalAttr);
    }
  };
  draw();
  if (left_out > 0 && options.ShowLeftOut) options.ShowLeftOut(left_out);

  std::string chosen;  // "" after ESC
  for (;;) {
    Key key;
    if (bar > 0) console.SetFocus(top + bar - 1, left, kRecordLen + 2);
    // The list does nothing while no key comes: one wait for a key, not a poll each tick.
    key = keyboard.WaitKey();

    const bool extended = key.ch == 0;
    if (key.ch == pc::kEsc) break;
    if (key.ch == pc::kEnter) {
      if (n == 0 || first + bar - 1 > n) continue;
      std::string record(kRecordLen, ' ');
      GetRecord(block, first + bar - 1, record);
      record.resize(TrimLength(record, 2));
      chosen = std::move(record);
      break;
    }
    if (key.ch == pc::Ctrl('E') || (extended && key.scan == pc::scan::kUp)) {  // line up
      if (bar < 2 && first < 2) continue;
      if (bar > 1)
        --bar;
      else
        --first;
    } else if (key.ch == pc::Ctrl('X') || (extended && key.scan == pc::scan::kDown)) {  // line down
      if (bar < h && first + bar - 1 < n)
        ++bar;
      else if (first + h - 1 < n)
        ++first;
      else
        continue;
    } else if (key.ch == pc::Ctrl('R') || (extended && key.scan == pc::scan::kPgUp)) {  // page up
      first = first > h ? first - h : 1;
    } else if (key.ch == pc::Ctrl('C') || (extended && key.scan == pc::scan::kPgDn)) {  // page down
      first = first + h < n ? first + h : std::max(1, n - h + 1);
      if (first + bar - 1 > n) bar = n - first + 1;
    } else if (extended && key.scan == pc::scan::kHome) {  // home
      first = 1;
      bar = n > 0 ? 1 : 0;
    } else if (extended && key.scan == pc::scan::kEnd) {  // end
      first = std::max(1, n - h + 1);
      bar = n > 0 ? 1 : 0;
    } else {
      continue;
    }
    draw();
  }

  console.RestoreRegion(saved, save_top, save_left, save_bottom, save_right);
  return chosen;
}

}  // namespace aero
