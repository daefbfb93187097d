/*
 * Translates between key scripts and the key pairs the program reads. Keys takes plain characters
 * through Char and hands each bracketed name to Named, which tries the table, the patterns for
 * Ctrl, Alt and function keys, and last a number pair. ScriptOf goes the other way and falls back
 * to the number pair, so a key without a name can still be written and read back.
 */
#include "rig/key_script.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

#include "rig/rig.h"

namespace aero::rig {

namespace {

struct NamedKey {
  std::string_view name;
  Key key;
};

constexpr NamedKey kNamed[] = {
    {"Enter", kEnter},   {"Esc", kEsc},   {"Tab", kTab},   {"BS", kBackspace},
    {"Space", kSpace},   {"Up", kUp},     {"Down", kDown}, {"Left", kLeft},
    {"Right", kRight},   {"Home", kHome}, {"End", kEnd},   {"PgUp", kPgUp},
    {"PgDn", kPgDn},     {"Ins", kIns},   {"Del", kDel},   {"C-Home", kCtrlHome},
    {"C-End", kCtrlEnd},
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// "127,14": two numbers 0-255.
bool ParsePair(std::string_view s, Key& key) {
  const size_t comma = s.find(',');
  if (comma == std::string_view::npos) return false;
  int ch = -1, scan = -1;
  auto [p1, e1] = std::from_chars(s.data(), s.data() + comma, ch);
  auto [p2, e2] = std::from_chars(s.data() + comma + 1, s.data() + s.size(), scan);
  // Both numbers must use up their whole part, so "127,14x", "127," and "300,1" are all refused.
  if (e1 != std::errc{} || p1 != s.data() + comma || e2 != std::errc{} ||
      p2 != s.data() + s.size() || ch < 0 || ch > 255 || scan < 0 || scan > 255)
    return false;
  key = {static_cast<uint8_t>(ch), static_cast<uint8_t>(scan)};
  return true;
}

Key Named(std::string_view name, std::string_view script, size_t at) {
  const std::string lower = Lower(name);
  for (const NamedKey& n : kNamed)
    if (Lower(n.name) == lower) return n.key;
  if (lower == "lt") return Char('<');
  // Only names of exactly three characters get here as Ctrl or Alt, so "C-Home" is left to the
  // table. <C-q> gives 17,16 and <A-q> gives 0,16: the same scan code, but no character code for
  // Alt.
  if (lower.size() == 3 && lower[1] == '-' && IsLetter(lower[2])) {
    if (lower[0] == 'c') return Ctrl(lower[2]);
    if (lower[0] == 'a') return {0, Char(lower[2]).scan};
  }
  if (lower.size() >= 2 && lower[0] == 'f') {
    int n = 0;
    auto [p, e] = std::from_chars(lower.data() + 1, lower.data() + lower.size(), n);
    if (e == std::errc{} && p == lower.data() + lower.size() && n >= 1 && n <= 10) return F(n);
  }
  if (Key pair; ParsePair(name, pair)) return pair;
  // Places are reported counted from 1, and at is the index of the opening bracket.
  throw std::invalid_argument("key script \"" + std::string(script) + "\": unknown key <" +
                              std::string(name) + "> at " + std::to_string(at + 1));
}

}  // namespace

std::vector<Key> Keys(std::string_view script) {
  std::vector<Key> keys;
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '<') {
      keys.push_back(Char(script[i]));
      continue;
    }
    const size_t close = script.find('>', i + 1);
    if (close == std::string_view::npos)
      throw std::invalid_argument("key script \"" + std::string(script) + "\": \"<\" at " +
                                  std::to_string(i + 1) + " has no \">\" (write <lt>)");
    keys.push_back(Named(script.substr(i + 1, close - i - 1), script, i));
    // Leaves i on the closing bracket; the loop's own step then moves past it.
    i = close;
  }
  return keys;
}

std::string ScriptOf(const std::vector<Key>& keys) {
  std::string s;
  for (const Key& key : keys) {
    if (key.ch == '<' && key == Char('<')) {
      s += "<lt>";
      continue;
    }
    // A printable code counts as plain only with the scan code Char gives it; with another one it
    // needs a name or a number pair, or the scan code would be lost.
    if (key.ch >= 32 && key.ch <= 126 && key == Char(static_cast<char>(key.ch))) {
      s.push_back(static_cast<char>(key.ch));
      continue;
    }
    std::string name;
    for (const NamedKey& n : kNamed)
      if (n.key == key) name = n.name;
    // Runs only while no name has been found, so a key in the table keeps its table name even if a
    // Ctrl letter has the same pair.
    for (char c = 'a'; c <= 'z' && name.empty(); ++c) {
      if (key == Ctrl(c)) name = std::string("C-") + c;
      if (key == Key{0, Char(c).scan}) name = std::string("A-") + c;
    }
    for (int n = 1; n <= 10 && name.empty(); ++n)
      if (key == F(n)) name = "F" + std::to_string(n);
    if (name.empty()) name = std::to_string(key.ch) + "," + std::to_string(key.scan);
    s += "<" + name + ">";
  }
  return s;
}

}  // namespace aero::rig
