#include "editor/reflow.h"

#include <algorithm>
#include <string>

#include "services/strings.h"

namespace aero {

namespace {

// A line without its trailing bytes of code 32 or less (NULs and spaces alike).
std::string Trimmed(std::string line) {
  line.resize(TrimLength(line, 2));
  return line;
}

// Cut or padded with spaces to one line.
std::string Padded(std::string text) {
  text.resize(LineWidth, ' ');
  return text;
}

// 1-based position of the first space at or after position from; 0 when there is none.
int FindSpace(const std::string& s, int from) {
  if (from < 1 || from > static_cast<int>(s.size())) return 0;
  const size_t at = s.find(' ', static_cast<size_t>(from - 1));
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

// Characters of s from 1-based position from on; empty past its end.
std::string From(const std::string& s, int from) {
  return from > static_cast<int>(s.size()) ? std::string() : s.substr(from - 1);
}

// What one step of an insertion works on: line n, column c, and the text still to go in.
struct Insertion {
  int n;
  int c;
  std::string Carry;
};

// Puts Carry into line n at column c and leaves in Carry whatever no longer fits.
void InsertIntoLine(TextImage& image, Insertion& ins, std::vector<int>& rewritten) {
  std::string t = Trimmed(image.Line(ins.n));
  // A line shorter than c - 1 simply takes Carry at its end.
  const size_t left = std::min(t.size(), static_cast<size_t>(ins.c - 1));
  t = t.substr(0, left) + ins.Carry + t.substr(left);
  if (ins.n > LineCount) {
    // The overflow line takes what fits; the rest is lost.
    image.SetLine(ins.n, Padded(t));
    rewritten.push_back(ins.n);
    ins.Carry.clear();
    return;
  }
  if (t.size() <= static_cast<size_t>(LineWidth)) {
    ins.Carry.clear();
  } else {
    int k = LineWidth;
    while (k >= 1 && t[k - 1] != ' ') --k;
    if (k >= 1) {
      // The space at the break is dropped; one space separates the pushed words from the
      // words already on the next line.
      ins.Carry = From(t, k + 1) + ' ';
      t.resize(k - 1);
    } else {
      ins.Carry = From(t, LineWidth + 1);
      t.resize(LineWidth);
    }
  }
  image.SetLine(ins.n, Padded(t));
  rewritten.push_back(ins.n);
  ins.c = 1;
  ++ins.n;
}

// Moves the words of line r + 1 that fit onto the receiving text u of line r, then makes
// what is left of line r + 1 the receiving text of the next step. False: stop, nothing
// changed.
bool PullUpWords(TextImage& image, int& r, std::string& u, std::vector<int>& rewritten) {
  std::string v = image.Line(r + 1);
  int k = 0;
  if (v[0] == ' ') {
    k = SpanClass(v, kClassNotSpace);
    if (k == 0) return false;
    // The leading spaces travel with the first word.
    v = Trimmed(v) + ' ';
    k = FindSpace(v, k);
  } else {
    v = Trimmed(v) + ' ';
    k = FindSpace(v, 1);
  }
  if (k + 1 > LineWidth || static_cast<int>(u.size()) + k > LineWidth) return false;
  while (k != 0) {
    u += v.substr(0, k);
    v = From(v, k + 1);
    k = FindSpace(v, 1);
    if (static_cast<int>(u.size()) + k > LineWidth) k = 0;
  }
  image.SetLine(r, Padded(u));
  rewritten.push_back(r);
  ++r;
  u = v;
  image.SetLine(r, Padded(v));
  rewritten.push_back(r);
  return true;
}

}  // namespace

std::vector<int> InsertBlank(TextImage& image, int CursorPos) {
  std::vector<int> rewritten;
  Insertion ins{LineOf(CursorPos), ColumnOf(CursorPos), " "};
  while (!ins.Carry.empty()) InsertIntoLine(image, ins, rewritten);
  return rewritten;
}

std::vector<int> DeleteAtCursor(TextImage& image, int CursorPos) {
  const int n = LineOf(CursorPos), c = ColumnOf(CursorPos);
  const std::string t = image.Line(n);
  image.SetLine(n, t.substr(0, c - 1) + t.substr(c) + ' ');
  return {n};
}

std::vector<int> Backspace(TextImage& image, int& CursorPos) {
  if (CursorPos == 1) return {};
  const int n = LineOf(CursorPos), c = ColumnOf(CursorPos);
  CursorPos -= 1;
  if (c > 1) return DeleteAtCursor(image, CursorPos);
  const std::string above = image.Line(n - 1);
  if (above[LineWidth - 1] != ' ') return DeleteAtCursor(image, CursorPos);
  std::string trimmed = above;
  const int L = TrimLength(trimmed, 2);
  std::string u = above.substr(0, L) + ' ';
  CursorPos = FirstOfLine(n - 1) + L;
  std::vector<int> rewritten;
  int r = n - 1;
  while (r <= LineCount && PullUpWords(image, r, u, rewritten)) {
  }
  return rewritten;
}

}  // namespace aero
