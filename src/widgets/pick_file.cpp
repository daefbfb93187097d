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

// The entries shown: their records, how many there are, the rows of the window, the entry
// at its top and the bar's row in it (0 when there is no entry), counted from 1.
struct PickList {
  std::vector<uint8_t> block = std::vector<uint8_t>(kMaxEntries * kRecordLen);
  int count = 0;
  int rows = 0;
  int first = 1;
  int bar = 0;
};

// The window's frame, and the two help lines beside the list.
void DrawFrame(Console& console, const PickFileOptions& options) {
  const uint8_t frame = options.FrameAttr;
  const int fore = (frame & 128) != 0 ? (frame & 15) + 16 : frame & 15;
  const int back = (frame & 112) / 16;
  DrawWindow(console, {options.TopRow, options.LeftCol, options.BottomRow, options.LeftCol + 13},
             {.FrameStyle = kDoubleFrame,
              .Fore = fore,
              .Back = back,
              .TitleFore = 15,
              .Title = options.Title});

  console.Locate(17, 30);
  console.PrintLine(HelpLine());
  console.Locate(18, 34);
  console.PrintLine("PgUp-PgDn scrolls window");
}

// Every row of the window, the bar's in the highlight.
void DrawRows(Console& console, const PickList& list, const PickFileOptions& options) {
  for (int i = 1; i <= list.rows; ++i) {
    const int k = list.first + i - 1;
    std::string text(kRecordLen, ' ');
    if (k <= list.count) {
      GetRecord(list.block, k, text);
      text = DisplayForm(text);
    }
    console.WriteText(" " + text + " ", options.TopRow + i - 1, options.LeftCol,
                      i == list.bar ? options.HighlightAttr : options.NormalAttr);
  }
}

// Moves the bar, or the window over the list, for a key that moves them: whether the rows
// are drawn again. A key the list does not take, or a move past an end, draws nothing.
bool Move(PickList& list, Key key) {
  const bool extended = key.ch == 0;
  const int n = list.count, h = list.rows;
  int& first = list.first;
  int& bar = list.bar;
  if (key.ch == pc::Ctrl('E') || (extended && key.scan == pc::scan::kUp)) {  // line up
    if (bar < 2 && first < 2) return false;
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
      return false;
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
    return false;
  }
  return true;
}

// Reads keys until ENTER on an entry or ESC: the entry's name without trailing blanks, or
// "" after ESC.
std::string Choose(Console& console, Keyboard& keyboard, PickList& list,
                   const PickFileOptions& options) {
  for (;;) {
    if (list.bar > 0)
      console.SetFocus(options.TopRow + list.bar - 1, options.LeftCol, kRecordLen + 2);
    // The list does nothing while no key comes: one wait for a key, not a poll each tick.
    const Key key = keyboard.WaitKey();
    if (key.ch == pc::kEsc) return "";
    if (key.ch == pc::kEnter) {
      const int chosen = list.first + list.bar - 1;
      if (list.count == 0 || chosen > list.count) continue;
      std::string record(kRecordLen, ' ');
      GetRecord(list.block, chosen, record);
      record.resize(TrimLength(record, 2));
      return record;
    }
    if (Move(list, key)) DrawRows(console, list, options);
  }
}

}  // namespace

std::string PickFile(Console& console, Keyboard& keyboard, Files& files, std::string_view Pattern,
                     const PickFileOptions& options) {
  PickList list;
  int left_out = 0;
  list.count = ReadDirectory(files, Pattern, options.SearchAttr, list.block, left_out);
  SortRecords(list.block, kRecordLen, 1, kRecordLen, list.count);
  list.rows = options.BottomRow - options.TopRow + 1;
  list.bar = list.count > 0 ? 1 : 0;

  // The screen under the window, its frame included.
  const int save_top = options.TopRow - 1, save_left = options.LeftCol - 1,
            save_bottom = options.BottomRow + 1, save_right = options.LeftCol + 14;
  std::vector<uint16_t> saved(
      std::max(0, RegionSize(save_top, save_left, save_bottom, save_right)));
  console.SaveRegion(saved, save_top, save_left, save_bottom, save_right);

  DrawFrame(console, options);
  DrawRows(console, list, options);
  if (left_out > 0 && options.ShowLeftOut) options.ShowLeftOut(left_out);
  const std::string chosen = Choose(console, keyboard, list, options);

  console.RestoreRegion(saved, save_top, save_left, save_bottom, save_right);
  return chosen;
}

}  // namespace aero
