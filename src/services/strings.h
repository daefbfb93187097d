// Byte-string services. A service that shortens a string keeps its length: it moves the
// kept bytes to the front and returns how many lead bytes hold the result.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace aero {

// Character class bits for SpanClass.
inline constexpr int kClassLetters = 1, kClassDigits = 2, kClassOther = 4, kClassControl = 8,
                     kClassHigh = 16, kClassSpace = 32;
// Every class except the space: finds the first character that is not a space.
inline constexpr int kClassNotSpace = 0xFFDF;

void ReverseInPlace(std::string& s);
// Removes every occurrence of c's first character; returns the count of bytes kept.
int RemoveChar(std::string& s, std::string_view c);
// flags bit 2: trim blanks (codes <= 32) on the right; bit 1: on the left (the kept bytes
// move to the front). Returns the kept length.
int TrimLength(std::string& s, int flags);
// 1-based position of the first character whose class bit is in flags; 0 when none.
int SpanClass(std::string_view s, int flags);
// Position and length of field n (1-based) of s, fields separated by d's first character.
// An empty d sets length to -1 and leaves position alone.
void FieldPosition(std::string_view s, std::string_view d, int n, int& position, int& length);
// Sorts count records of length L, keyed on characters a..b (1-based, inclusive), in
// ascending unsigned byte order. Two records are sorted as well. Records with equal keys end
// in the order of an exchange sort that swaps whenever key(i) >= key(j); with the whole
// record as the key they are the same bytes, and the sort takes O(N log N).
void SortRecords(std::span<uint8_t> block, int L, int a, int b, int count);

}  // namespace aero
