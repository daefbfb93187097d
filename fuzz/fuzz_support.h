// What the fuzz targets share: fuzz bytes turned into key presses, a failed check that
// stops the run with a message, and a snapshot of a directory tree for before-and-after
// comparisons.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rig/rig.h"

namespace aero::fuzz {

// The grid's characters as 25 lines of 80, for looking into a finding: bytes below 32 and
// 255 shown as '.', others as stored.
inline std::string ScreenText(const Grid& grid) {
  std::string s;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      const uint8_t ch = grid.at(r, c).ch;
      s.push_back(ch < 32 || ch == 255 ? '.' : static_cast<char>(ch));
    }
    s.push_back('\n');
  }
  return s;
}

// Ends the run as a finding: libFuzzer keeps the input that got here.
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "\n*** fuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// Checks a condition; the message is only put together when it fails.
#define AERO_FUZZ_CHECK(condition, message)        \
  do {                                             \
    if (!(condition)) ::aero::fuzz::Fail(message); \
  } while (0)

// One fuzz byte as one step of a key script, weighted toward the keys the program knows:
//   0        half a second without a key (idle polling, the editor's clock)
//   1-31     control keys with the scan codes a PC gives them: BACKSPACE, TAB, ENTER, ESC,
//            Ctrl+letter
//   32-126   printable characters with their scan codes
//   127      two seconds without a key
//   128-255  an extended key (character 0) with scan code byte - 128: the arrows, Home,
//            End, PgUp, PgDn, Ins, Del, Ctrl+Home, Ctrl+End, F1-F10 and every other code
inline rig::Step StepOf(uint8_t b) {
  switch (b) {
    case 0:
      return rig::Step::Idle(500);
    case 8:
      return rig::kBackspace;
    case 9:
      return rig::kTab;
    case 13:
      return rig::kEnter;
    case 27:
      return rig::kEsc;
    case 127:
      return rig::Step::Idle(2000);
    default:
      break;
  }
  if (b >= 1 && b <= 26) return rig::Ctrl(static_cast<char>('a' + b - 1));
  if (b < 32) return Key{b, 0};
  if (b < 127) return rig::Char(static_cast<char>(b));
  return Key{0, static_cast<uint8_t>(b - 128)};
}

// At most limit steps from the bytes.
inline std::vector<rig::Step> StepsOf(std::string_view bytes, size_t limit) {
  std::vector<rig::Step> steps;
  for (size_t i = 0; i < bytes.size() && i < limit; ++i)
    steps.push_back(StepOf(static_cast<uint8_t>(bytes[i])));
  return steps;
}

// One entry of a directory tree: its kind, permission bits and, for a file, its bytes.
struct Entry {
  char kind = '?';  // 'f' file, 'd' directory, 'l' link, '?' anything else
  unsigned mode = 0;
  std::string bytes;
  friend bool operator==(const Entry&, const Entry&) = default;
};

using Tree = std::map<std::string, Entry>;  // path relative to the root -> entry

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything under root, without following links; paths under skip (relative) are left out.
inline Tree Snapshot(const std::filesystem::path& root, const std::string& skip = "") {
  Tree tree;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string rel = std::filesystem::relative(it->path(), root).string();
    if (!skip.empty() && (rel == skip || rel.rfind(skip + "/", 0) == 0)) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    Entry e;
    e.mode = st.st_mode & 07777;
    if (S_ISREG(st.st_mode)) {
      e.kind = 'f';
      e.bytes = ReadAll(it->path());
    } else if (S_ISDIR(st.st_mode)) {
      e.kind = 'd';
    } else if (S_ISLNK(st.st_mode)) {
      e.kind = 'l';
    }
    tree[rel] = e;
  }
  return tree;
}

// What differs between two snapshots, for a failure message; empty when they are equal.
inline std::string TreeDiff(const Tree& before, const Tree& after) {
  std::string out;
  for (const auto& [path, e] : before) {
    auto it = after.find(path);
    if (it == after.end())
      out += "removed " + path + "\n";
    else if (!(it->second == e))
      out += "changed " + path + "\n";
  }
  for (const auto& [path, e] : after)
    if (before.count(path) == 0) out += "created " + path + "\n";
  return out;
}

}  // namespace aero::fuzz
