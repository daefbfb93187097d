// The string services, the record services, the blank stripper and centred text on
// arbitrary bytes and arbitrary arguments, each checked against what its contract says.
//
// Input: twelve argument bytes (flags, field number, delimiter, a 32-bit record number,
// record length, key columns a and b, record count, screen row, two spare), then the text.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "services/files.h"
#include "services/strings.h"
#include "widgets/stripblk.h"
#include "widgets/text_placement.h"

using namespace aero;

namespace {

// The cast keeps bytes 128 to 255 out of the blanks: with a signed char, 0xE9 would be negative
// and pass the test. The space and every control byte below it count, NUL included.
bool Blank(char c) { return static_cast<unsigned char>(c) <= 32; }

void CheckReverse(const std::string& text) {
  std::string s = text;
  ReverseInPlace(s);
  AERO_FUZZ_CHECK(std::equal(s.begin(), s.end(), text.rbegin()), "ReverseInPlace");
}

// Runs twice, once with the one character to remove and once with an empty set. The string keeps
// its length: the survivors move to the front in order, the return value counts them, and the
// bytes from there on stay as they were. Removing b from "abcb" must return 2 and leave "accb".
void CheckRemoveChar(const std::string& text, char c) {
  for (const std::string& which : {std::string(1, c), std::string()}) {
    std::string s = text;
    const int kept = RemoveChar(s, which);
    AERO_FUZZ_CHECK(s.size() == text.size(), "RemoveChar changed the length");
    if (which.empty() || text.empty()) {
      AERO_FUZZ_CHECK(kept == static_cast<int>(text.size()) && s == text, "RemoveChar of nothing");
      continue;
    }
    std::string want;
    std::copy_if(text.begin(), text.end(), std::back_inserter(want),
                 [c](char x) { return x != c; });
    AERO_FUZZ_CHECK(kept == static_cast<int>(want.size()) && s.compare(0, kept, want) == 0,
                    "RemoveChar kept the wrong bytes");
    AERO_FUZZ_CHECK(s.compare(kept, std::string::npos, text, kept, std::string::npos) == 0,
                    "RemoveChar touched the tail");
  }
}

// Bit 2 of flags trims the end and bit 1 the start. For "  ab " the expected count is 2 with flags
// 3, 3 with flags 1 and 4 with flags 2. Behind the kept bytes only the total length is checked.
void CheckTrim(const std::string& text, int flags) {
  std::string s = text;
  const int kept = TrimLength(s, flags);
  AERO_FUZZ_CHECK(s.size() == text.size(), "TrimLength changed the length");
  size_t start = 0, end = text.size();
  if ((flags & 2) != 0)
    while (end > start && Blank(text[end - 1])) --end;
  if ((flags & 1) != 0)
    while (start < end && Blank(text[start])) ++start;
  if ((flags & 3) == 0) start = 0, end = text.size();
  AERO_FUZZ_CHECK(kept == static_cast<int>(end - start), "TrimLength length");
  AERO_FUZZ_CHECK(s.compare(0, kept, text, start, end - start) == 0, "TrimLength bytes");
}

// SpanClass serves as its own reference, so no class table is repeated here. A result of 4 means
// byte 4, counted from 1, is the first in the class: that byte alone must give 1 and the three
// before it 0. For a result of 0 only the range is checked.
void CheckSpan(const std::string& text, int flags) {
  const int p = SpanClass(text, flags);
  AERO_FUZZ_CHECK(p >= 0 && p <= static_cast<int>(text.size()), "SpanClass out of the text");
  const std::string_view s(text);
  if (p > 0) {
    AERO_FUZZ_CHECK(SpanClass(s.substr(p - 1, 1), flags) == 1,
                    "SpanClass found a byte not in class");
    AERO_FUZZ_CHECK(SpanClass(s.substr(0, p - 1), flags) == 0, "SpanClass missed an earlier byte");
  }
}

void CheckField(const std::string& text, char d, int n) {
  // Odd start values show what the call writes: without a delimiter it must set length to -1 and
  // leave position alone.
  int position = 12345, length = 678;
  FieldPosition(text, "", n, position, length);
  AERO_FUZZ_CHECK(length == -1 && position == 12345, "FieldPosition without a delimiter");
  FieldPosition(text, std::string(1, d), n, position, length);
  const int size = static_cast<int>(text.size());
  // This comes before substr, which throws when its start lies past the size. Position size + 1
  // with length 0 is allowed, and substr accepts a start equal to the size.
  AERO_FUZZ_CHECK(
      position >= 1 && position <= size + 1 && length >= 0 && position - 1 + length <= size,
      "FieldPosition outside the text");
  const std::string_view field = std::string_view(text).substr(position - 1, length);
  AERO_FUZZ_CHECK(field.find(d) == std::string_view::npos, "a field holds its delimiter");
  // Positions count from 1, so the byte before the field is at position - 2. In "ab,cd" a field at
  // position 4 with length 2 has the comma at index 2 before it, and it ends with the text, so the
  // next test does not apply.
  if (position > 1 && position <= size)
    AERO_FUZZ_CHECK(text[position - 2] == d, "a field does not follow a delimiter");
  if (position - 1 + length < size)
    AERO_FUZZ_CHECK(text[position - 1 + length] == d, "a field does not end at a delimiter");
}

void CheckSort(const std::string& text, int L, int a, int b, int count) {
  const std::vector<uint8_t> original(text.begin(), text.end());
  std::vector<uint8_t> block = original;
  SortRecords(block, L, a, b, count);
  const bool valid = count >= 2 && L >= 1 && a >= 1 && a <= b && b <= L;
  if (!valid) {
    AERO_FUZZ_CHECK(block == original, "SortRecords with bad arguments moved bytes");
    return;
  }
  // Only whole records that the block really holds take part. With 25 bytes, L 10 and count 5, n
  // is 2 and bytes 20 to 24 must stay put. The validity test above also keeps L from being zero
  // here.
  const size_t n = std::min<size_t>(count, block.size() / L);
  std::vector<std::string> got, want;
  for (size_t i = 0; i < n; ++i) {
    got.emplace_back(reinterpret_cast<const char*>(block.data()) + i * L, L);
    want.push_back(text.substr(i * L, L));
  }
  AERO_FUZZ_CHECK(std::equal(block.begin() + n * L, block.end(), original.begin() + n * L),
                  "SortRecords touched bytes past the records");
  // Sorting copies compares the records as a multiset, so duplicates must survive in the same
  // number. got keeps its order for the key check that follows.
  std::vector<std::string> g = got, w = want;
  std::sort(g.begin(), g.end());
  std::sort(w.begin(), w.end());
  AERO_FUZZ_CHECK(g == w, "SortRecords lost or made a record");
  // Columns a to b are counted from 1 and inclusive. Records with equal keys pass in either order,
  // so a stable sort is not demanded.
  for (size_t i = 1; i < n; ++i)
    AERO_FUZZ_CHECK(got[i - 1].compare(a - 1, b - a + 1, got[i], a - 1, b - a + 1) <= 0,
                    "SortRecords left records out of order");
}

void CheckRecords(const std::string& text, int i, int L) {
  std::vector<uint8_t> block(text.begin(), text.end());
  const std::string source(L, 'R');
  PutRecord(block, i, source);
  std::string dest(L, 'x');
  GetRecord(block, i, dest);
  // The product needs 64 bits, since a record number near the 32-bit limit times L would overflow.
  // Record 3 of length 10 in a 25-byte block starts at 20: five bytes are exchanged, and dest
  // keeps 'x' in its last five.
  const int64_t offset = (int64_t{i} - 1) * L;
  for (int k = 0; k < L; ++k) {
    const int64_t at = offset + k;
    const bool inside = at >= 0 && at < static_cast<int64_t>(block.size());
    AERO_FUZZ_CHECK(dest[k] == (inside ? 'R' : 'x'), "GetRecord after PutRecord");
  }
  for (size_t at = 0; at < block.size(); ++at) {
    const bool in_record =
        static_cast<int64_t>(at) >= offset && static_cast<int64_t>(at) < offset + L;
    AERO_FUZZ_CHECK(block[at] == (in_record ? 'R' : static_cast<uint8_t>(text[at])),
                    "PutRecord wrote outside its record");
  }
}

void CheckStrip(const std::string& text) {
  std::string s = text;
  StripBlanks(s);
  // Even a single blank must be left alone. From two bytes up, the result must be one unbroken
  // piece of the text, so blanks inside it may remain.
  if (text.size() < 2) {
    AERO_FUZZ_CHECK(s == text, "StripBlanks changed a short text");
    return;
  }
  AERO_FUZZ_CHECK(s.empty() || (!Blank(s.front()) && !Blank(s.back())), "StripBlanks left a blank");
  AERO_FUZZ_CHECK(text.find(s) != std::string::npos, "StripBlanks made new text");
}

void CheckCentred(const std::string& text, int row) {
  rig::FakeClock clock;
  rig::FakeTerminal terminal{clock};
  rig::RecordingSpeaker speaker{clock, terminal};
  Console console{terminal, speaker};
  PrintCentered(console, row, text);
  const std::string shown = text.substr(0, kScreenCols);
  // Ten characters start at column 35. With 79 or 80 the division gives 0, which is raised to
  // column 1.
  const int col = std::max(1, (kScreenCols - static_cast<int>(shown.size())) / 2);
  // A text that fills column 80 moves the cursor to the next row, and from row 24 that
  // scrolls rows 1-24 up, as the console's statements do.
  if (row == kScreenRows - 1 && shown.size() == static_cast<size_t>(kScreenCols)) return;
  AERO_FUZZ_CHECK(
      console.grid().text(row, col, col + static_cast<int>(shown.size()) - 1) == shown ||
          shown.empty(),
      "PrintCentered put the text elsewhere");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  const int flags = data[0] | (data[10] << 8);
  const int n = data[1];
  const char d = static_cast<char>(data[2]);
  int32_t i = 0;
  // memcpy is used because data + 3 need not be aligned for a 32-bit read.
  std::memcpy(&i, data + 3, 4);
  // L can be 0 and the columns can exceed it, so SortRecords also meets arguments it has to
  // refuse.
  const int L = data[7] % 80;
  const int a = data[8] % 82, b = data[9] % 82;
  const int count = data[11];
  const int row = 1 + data[10] % 25;
  const std::string text(reinterpret_cast<const char*>(data) + 12, size - 12);

  CheckReverse(text);
  CheckRemoveChar(text, d);
  CheckTrim(text, flags);
  CheckSpan(text, flags);
  CheckField(text, d, n);
  CheckSort(text, L, a, b, count);
  // Record numbers far off either end, as well as inside.
  CheckRecords(text, i, std::max(L, 1));
  // The remainder keeps its sign, so these numbers run from -63 to 63 and often land in or near
  // the block.
  CheckRecords(text, i % 64, std::max(L, 1));
  CheckStrip(text);
  CheckCentred(text, row);
  return 0;
}
