#include "services/strings.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace aero {
namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

int ClassOf(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return kClassLetters;
  if (c >= '0' && c <= '9') return kClassDigits;
  if (c == 32) return kClassSpace;
  if (c < 32 || c == 127) return kClassControl;
  if (c >= 128) return kClassHigh;
  return kClassOther;
}

}  // namespace

void ReverseInPlace(std::string& s) { std::reverse(s.begin(), s.end()); }

int RemoveChar(std::string& s, std::string_view c) {
  if (s.empty() || c.empty()) return static_cast<int>(s.size());
  // Keeps every other byte in order at the front; the tail keeps its stale bytes.
  size_t kept = 0;
  for (char ch : s) {
    if (ch != c.front()) s[kept++] = ch;
  }
  return static_cast<int>(kept);
}

int TrimLength(std::string& s, int flags) {
  flags &= 0xFF;
  size_t end = s.size();
  if (end == 0) return 0;
  if ((flags & 3) == 0) return static_cast<int>(end);
  if ((flags & 2) != 0) {
    while (end > 0 && IsBlank(s[end - 1])) --end;
    if (end == 0) return 0;
  }
  if ((flags & 1) != 0) {
    size_t start = 0;
    while (start < end && IsBlank(s[start])) ++start;
    if (start == end) return 0;
    std::memmove(s.data(), s.data() + start, end - start);
    end -= start;
  }
  return static_cast<int>(end);
}

int SpanClass(std::string_view s, int flags) {
  flags &= 0xFF;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((ClassOf(static_cast<unsigned char>(s[i])) & flags) != 0) return static_cast<int>(i) + 1;
  }
  return 0;
}

void FieldPosition(std::string_view s, std::string_view d, int n, int& position, int& length) {
  if (d.empty()) {
    length = -1;
    return;
  }
  n &= 0xFF;
  size_t start = 0;
  for (int field = 1; field <= n; ++field) {
    size_t end = s.find(d.front(), start);
    if (field == n) {
      position = static_cast<int>(start) + 1;
      length = static_cast<int>((end == std::string_view::npos ? s.size() : end) - start);
      return;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  position = static_cast<int>(s.size()) + 1;
  length = 0;
}

void SortRecords(std::span<uint8_t> block, int L, int a, int b, int count) {
  // The caller's contract is 1 <= a <= b <= L and count records inside the block; outside
  // it nothing is reordered rather than reading past the block.
  if (count < 2 || L <= 0 || a < 1 || b < a || b > L) return;
  const size_t n =
      std::min<size_t>(static_cast<size_t>(count), block.size() / static_cast<size_t>(L));
  if (n < 2) return;  // a block too short for two records
  const size_t len = static_cast<size_t>(L);
  const size_t key = static_cast<size_t>(b - a + 1);
  auto record = [&](size_t i) { return block.data() + i * len; };
  if (key == len) {
    // The key is the whole record, so records with equal keys are the same bytes and every
    // correct sort gives the exchange sort's order: the records are sorted by their offsets
    // and copied back in that order.
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i * len;
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
      return std::memcmp(block.data() + x, block.data() + y, len) < 0;
    });
    std::vector<uint8_t> sorted(n * len);
    for (size_t i = 0; i < n; ++i)
      std::memcpy(sorted.data() + i * len, block.data() + order[i], len);
    std::memcpy(block.data(), sorted.data(), sorted.size());
    return;
  }
  // A key of some columns only: records with equal keys differ, and their order is the one
  // this exchange sort leaves.
  for (size_t i = 0; i + 1 < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      // Greater or equal: records with equal keys change places whenever they meet.
      if (std::memcmp(record(i) + a - 1, record(j) + a - 1, key) >= 0) {
        std::swap_ranges(record(i), record(i) + L, record(j));
      }
    }
  }
}

}  // namespace aero
