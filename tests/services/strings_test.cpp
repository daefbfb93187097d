/*
 * Pins down the byte-string helpers with tables of inputs and expected results, and the record
 * sort also against a plain reference sort. The helpers that shorten text leave the string's size
 * alone and return how many bytes at the front count, so the tests compare that front part and the
 * size separately. Positions and columns start at 1, and SpanClass uses 0 for "not found". Several
 * inputs hold NUL or high bytes, because the helpers must work by length and by unsigned value.
 */
#include "services/strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace aero {
namespace {

// The last case gives its length explicitly, since a string built from the bare literal would end
// at the NUL.
TEST(StringsReverse, ReversesEndForEnd) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"abc", "cba"},
      {"", ""},
      {"x", "x"},
      {"abcd", "dcba"},
      {std::string("a\0\xFF", 3), std::string("\xFF\0a", 3)},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    ReverseInPlace(s);
    EXPECT_EQ(s, c.out) << "input '" << c.in << "'";
  }
}

// The kept bytes move to the front and their number is returned: "a\nb\n\nc\n" without line feeds
// gives 3 and starts with "abc". What lies behind them is left open, so only the size and the
// front are checked.
TEST(StringsRemoveChar, RemovesEveryOccurrenceAndKeepsTheLength) {
  struct Case {
    std::string s, c;
    int kept;
    std::string front;  // the first `kept` bytes afterwards
  } cases[] = {
      {"aab", "a", 1, "b"},
      {"abc", "x", 3, "abc"},
      {"", "a", 0, ""},
      {"aaaa", "a", 0, ""},
      {"a\nb\n\nc\n", "\n", 3, "abc"},
      {"xyx", "xz", 1, "y"},  // only the first character of c counts
      {"\xC4z\xC4", "\xC4", 1, "z"},
  };
  for (const Case& c : cases) {
    std::string s = c.s;
    int kept = RemoveChar(s, c.c);
    EXPECT_EQ(kept, c.kept) << "'" << c.s << "' without '" << c.c << "'";
    EXPECT_EQ(s.size(), c.s.size()) << "'" << c.s << "' changed its length";
    EXPECT_EQ(s.substr(0, c.kept), c.front) << "'" << c.s << "' without '" << c.c << "'";
  }
}

// Flag 1 trims the left side and 2 the right; 0 and 4 trim nothing. A left trim moves the text to
// the front: "  ab  " with 1 keeps 4 bytes, "ab  ". A right trim only lowers the count, so the
// bytes stay as they were. The literal with 7F is split because the hex escape would otherwise
// swallow the letters a and b.
TEST(StringsTrimLength, TrimsBlanksByFlags) {
  struct Case {
    std::string s;
    int flags;
    int kept;
    std::string front;  // the first `kept` bytes afterwards
    bool unchanged;     // the bytes after them are defined too: as they were
  } cases[] = {
      {"  ab  ", 3, 2, "ab", false},
      {"  ab  ", 2, 4, "  ab", true},
      {"  ab  ", 1, 4, "ab  ", false},
      {"  ab  ", 0, 6, "  ab  ", true},
      {"  ab  ", 4, 6, "  ab  ", true},
      {"", 3, 0, "", true},
      {"ab", 3, 2, "ab", true},
      {"\x7F"
       "ab\xFF",
       3, 4,
       "\x7F"
       "ab\xFF",
       true},  // 127 and high bytes are no blanks
      {"\t a b\r\n", 3, 3, "a b", false},
      {"\t a b\r\n", 2, 5, "\t a b", true},
  };
  for (const Case& c : cases) {
    std::string s = c.s;
    int kept = TrimLength(s, c.flags);
    EXPECT_EQ(kept, c.kept) << "'" << c.s << "' flags " << c.flags;
    EXPECT_EQ(s.size(), c.s.size()) << "'" << c.s << "' changed its length";
    EXPECT_EQ(s.substr(0, kept), c.front) << "'" << c.s << "' flags " << c.flags;
    if (c.unchanged) {
      EXPECT_EQ(s, c.s) << "'" << c.s << "' flags " << c.flags;
    }
  }
}

TEST(StringsTrimLength, OnlyBlanksAndControlsGiveZero) {
  // The length of 8 is needed because the text starts with a NUL and would otherwise be empty.
  const std::string blank("\0\x01 \x1F\t  \x20", 8);
  for (int flags : {1, 2, 3}) {
    std::string s = blank;
    EXPECT_EQ(TrimLength(s, flags), 0) << "flags " << flags;
  }
}

// The result is the position, from 1, of the first character that belongs to one of the flagged
// classes, or 0 when there is none. "ab1" searched for digits gives 3.
TEST(StringsSpanClass, FindsTheFirstCharacterOfTheClasses) {
  struct Case {
    std::string s;
    int flags;
    int position;
  } cases[] = {
      {"   x", kClassNotSpace, 4},
      {"    ", kClassNotSpace, 0},
      {"ab1", kClassDigits, 3},
      {"", kClassNotSpace, 0},
      {"", 0xFF, 0},
      {"  \x01", kClassNotSpace, 3},    // control characters are not spaces
      {"ab", 0x100 | kClassDigits, 0},  // bits above the low 8 do not count
      {"a-b", kClassOther, 2},
      {"ab\x7F", kClassControl, 3},
      {"a\x80", kClassHigh, 2},
      {"a b", kClassSpace, 2},
      {"1Z", kClassLetters, 2},
      {"{~@[`", kClassOther, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpanClass(c.s, c.flags), c.position) << "'" << c.s << "' flags " << c.flags;
  }
}

TEST(StringsSpanClass, EveryByteIsInExactlyOneClass) {
  for (int b = 0; b < 256; ++b) {
    std::string s(1, static_cast<char>(b));
    int classes = 0;
    // On a one-byte string the position found is 1 for a member and 0 otherwise, so the sum over
    // the six class bits is the number of classes that claim the byte. A gap would give 0 and an
    // overlap 2 or more.
    for (int bit = 1; bit <= 32; bit <<= 1) classes += SpanClass(s, bit);
    EXPECT_EQ(classes, 1) << "byte " << b;
  }
}

// Fields are numbered from 1, and two delimiters in a row enclose an empty field. A field past the
// last one has length 0 and a position one beyond the text, as 10 for the 9 characters of
// "MEMO1.MEM". The number wraps at 256, so 258 asks for field 2.
TEST(StringsFieldPosition, LocatesDelimitedFields) {
  struct Case {
    std::string s, d;
    int n;
    int position, length;
  } cases[] = {
      {"MEMO1.MEM", ".", 1, 1, 5},
      {"MEMO1.MEM", ".", 2, 7, 3},
      {"MEMO1.MEM", ".", 3, 10, 0},
      {".MEM", ".", 1, 1, 0},
      {"a,,b", ",", 2, 3, 0},
      {"a,,b", ",", 3, 4, 1},
      {"a,", ",", 2, 3, 0},
      {"", ".", 1, 1, 0},
      {"", ".", 5, 1, 0},
      {"MEMO1", ".", 1, 1, 5},
      {"MEMO1.MEM", ".", 0, 10, 0},       // field 0 is no field
      {"MEMO1.MEM", ".", 256 + 2, 7, 3},  // n counts modulo 256
      {"MEMO1.MEM", ".x", 2, 7, 3},       // only the first delimiter character counts
  };
  for (const Case& c : cases) {
    // Neither value can be a proper result, so an output that was not written shows up.
    int position = -99, length = -99;
    FieldPosition(c.s, c.d, c.n, position, length);
    EXPECT_EQ(position, c.position) << "field " << c.n << " of '" << c.s << "' by '" << c.d << "'";
    EXPECT_EQ(length, c.length) << "field " << c.n << " of '" << c.s << "' by '" << c.d << "'";
  }
}

// Length -1 is the mark for an empty delimiter. The position keeps the caller's 42, so callers
// must look at the length first.
TEST(StringsFieldPosition, EmptyDelimiterLeavesThePosition) {
  int position = 42, length = 7;
  FieldPosition("MEMO1.MEM", "", 1, position, length);
  EXPECT_EQ(length, -1);
  EXPECT_EQ(position, 42);
}

// Records of the block as strings of length L.
std::vector<std::string> Records(const std::string& block, size_t L) {
  std::vector<std::string> out;
  // A tail shorter than L is left out. L must be above zero, or the loop would not advance.
  for (size_t i = 0; i + L <= block.size(); i += L) out.push_back(block.substr(i, L));
  return out;
}

// Columns a to b, counted from 1 and both included, form the key, while whole records move. A
// count beyond the block is cut to the records present. For B1 A1 B2 A2 the first pass leaves A2
// B1 B2 A1, the second A2 A1 B1 B2, and the third swaps the equal B's to give A2 A1 B2 B1.
TEST(StringsSortRecords, SortsByTheKeyColumns) {
  struct Case {
    const char* what;
    std::vector<std::string> records;
    int a, b, count;
    std::vector<std::string> sorted;
  } cases[] = {
      {"three names",
       {"C           ", "A           ", "B           "},
       1,
       12,
       3,
       {"A           ", "B           ", "C           "}},
      {"count 0", {"C ", "A "}, 1, 2, 0, {"C ", "A "}},
      {"count 1", {"C ", "A "}, 1, 2, 1, {"C ", "A "}},
      {"two records are sorted too", {"B ", "A "}, 1, 2, 2, {"A ", "B "}},
      {"key in the middle", {"1C9", "2A8", "3B7"}, 2, 2, 3, {"2A8", "3B7", "1C9"}},
      {"key columns only", {"zA", "aB"}, 2, 2, 2, {"zA", "aB"}},
      {"unsigned bytes", {"\xC9", "a", "\x01"}, 1, 1, 3, {"\x01", "a", "\xC9"}},
      {"only count records move", {"C", "B", "A"}, 1, 1, 2, {"B", "C", "A"}},
      {"a count past the block", {"C", "B", "A"}, 1, 1, 9, {"A", "B", "C"}},
      // Equal keys change places whenever they meet: 1,2,3 -> 2,1,3 -> 3,1,2 -> 3,2,1.
      {"equal keys", {"A1", "A2", "A3"}, 1, 1, 3, {"A3", "A2", "A1"}},
      {"equal and unequal keys", {"B1", "A1", "B2", "A2"}, 1, 1, 4, {"A2", "A1", "B2", "B1"}},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& r : c.records) joined += r;
    std::vector<uint8_t> block(joined.begin(), joined.end());
    // The first record sets the length for the whole block, so the records of a case must be
    // equally long.
    const int L = static_cast<int>(c.records[0].size());
    SortRecords(block, L, c.a, c.b, c.count);
    EXPECT_EQ(Records(std::string(block.begin(), block.end()), L), c.sorted) << c.what;
  }
}

TEST(StringsSortRecords, LeavesABlockShorterThanTwoRecords) {
  for (size_t size : {0, 5, 12, 23}) {
    std::vector<uint8_t> block(size, 'x');
    // The larger first byte would tempt a sort that treats the 11 bytes after the first record as
    // a second one: size 23 is one short of two full records.
    if (size > 0) block[0] = 'z';
    const std::vector<uint8_t> before = block;
    SortRecords(block, 12, 1, 12, 3);
    EXPECT_EQ(block, before) << size << " bytes";
  }
}

// The exchange sort the pick list always had: (N - 1) x N / 2 comparisons, a swap whenever
// key(i) >= key(j). The quicker sort must leave every block as this one does.
void ExchangeSort(std::vector<uint8_t>& block, size_t L, size_t a, size_t b, size_t n) {
  // Writing i + 1 < n instead of i < n - 1 keeps an empty block from wrapping the unsigned count.
  // The comparison with >= is what makes equal keys change places, so > would give a different
  // order.
  for (size_t i = 0; i + 1 < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (std::memcmp(&block[i * L + a - 1], &block[j * L + a - 1], b - a + 1) >= 0)
        std::swap_ranges(&block[i * L], &block[i * L] + L, &block[j * L]);
}

// n records of length L drawn from the given bytes (fixed seed per case).
std::string RandomRecords(size_t n, size_t L, std::string_view bytes, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  // Taking the generator's output modulo the size gives the same records with every standard
  // library, which the library's distributions do not promise. The byte set must not be empty.
  for (size_t i = 0; i < n * L; ++i) s.push_back(bytes[rng() % bytes.size()]);
  return s;
}

// With the key spanning the whole record, equal keys mean identical records and their order cannot
// be seen. The two cases with 300 records use part of the record as key, so they are the ones that
// expose a wrong order among equals. Small alphabets make such ties frequent.
TEST(StringsSortRecords, LeavesTheExchangeSortsOrder) {
  const std::string names =
      "MEMO1.MEM   MEMO2.MEM   A.MEM       MEMO1.MEM   ZULU.MEM    "
      "MEMO1.MEM   B.MEM       A.MEM       ";
  struct Case {
    const char* what;
    std::string block;
    int L, a, b;
  } cases[] = {
      {"pick list names with duplicates", names, 12, 1, 12},
      {"all the same", std::string(12 * 40, 'Q'), 12, 1, 12},
      {"blank and empty-looking records",
       std::string(12, ' ') + std::string(12, '\0') + "A" + std::string(11, ' ') +
           std::string(12, ' ') + std::string(12, '\0'),
       12, 1, 12},
      {"directory marks and odd bytes",
       std::string("DOCS\\       \xFF\x80\x01.MEM    \x7F           ") + "DOCS\\       " +
           "\xC9\xCD\xBB.MEM     " + std::string(11, ' ') + "\xFF",
       12, 1, 12},
      {"already sorted", "AAAABBBBCCCCDDDD", 4, 1, 4},
      {"reversed", "DDDDCCCCBBBBAAAA", 4, 1, 4},
      {"two records", "ZZA", 1, 1, 1},
      {"2,000 names of few letters", RandomRecords(2000, 12, "AB. \xE9", 1), 12, 1, 12},
      {"2,000 names of odd bytes",
       RandomRecords(2000, 12, std::string("\0\x01 ~\x7F\x80\xFF", 7), 2), 12, 1, 12},
      {"300 records keyed on one column", RandomRecords(300, 5, "abc", 3), 5, 2, 2},
      {"300 records keyed on columns 2-4", RandomRecords(300, 6, "xy\0", 4), 6, 2, 4},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> want(c.block.begin(), c.block.end());
    const size_t n = c.block.size() / static_cast<size_t>(c.L);
    // The reference makes 1,999,000 comparisons for 2,000 records, which bounds how large a case
    // can sensibly grow.
    ExchangeSort(want, c.L, c.a, c.b, n);
    std::vector<uint8_t> got(c.block.begin(), c.block.end());
    SortRecords(got, c.L, c.a, c.b, static_cast<int>(n));
    EXPECT_EQ(Records(std::string(got.begin(), got.end()), c.L),
              Records(std::string(want.begin(), want.end()), c.L))
        << c.what;
  }
}

}  // namespace
}  // namespace aero
