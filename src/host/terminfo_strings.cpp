#include "host/terminfo_strings.h"

#include <term.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "host/terminal_writer.h"

namespace aero::host {

namespace {

// tputs hands each byte to a plain function: collect them here.
std::string g_collected;
int Collect(int byte) {
  g_collected.push_back(static_cast<char>(byte));
  return byte;
}

const char* Capability(const char* name) {
  const char* s = tigetstr(name);
  // (char*)-1: the name is no string capability.
  return s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

std::string Expand(const char* bytes) {
  g_collected.clear();
  if (bytes != nullptr) tputs(bytes, 1, Collect);
  return g_collected;
}

// The raw string capability (parameters not applied), empty when the entry has none.
std::string Raw(const char* name) {
  const char* s = Capability(name);
  return s == nullptr ? std::string() : std::string(s);
}

std::string Plain(const char* name) {
  const std::string raw = Raw(name);
  return raw.empty() ? raw : Expand(raw.c_str());
}

// A parameterised string is expanded once for each set of parameters and then reused: the
// writer asks for the same few moves again and again, and tiparm is far dearer than a copy.
template <typename Expansion>
std::function<std::string(int, int)> Remembered(Expansion expand) {
  auto seen = std::make_shared<std::unordered_map<int64_t, std::string>>();
  return [seen, expand](int a, int b) {
    const int64_t key = (int64_t{a} << 32) | static_cast<uint32_t>(b);
    auto it = seen->find(key);
    if (it == seen->end()) it = seen->emplace(key, expand(a, b)).first;
    return it->second;
  };
}

// Most entries give their moves as plain ECMA-48 sequences, "ESC [ n F" or "ESC [ n ; m F"
// with the parameters counted from 0 or from 1. A string found to be one (its expansion
// matches for a spread of parameters) is written here: far cheaper than tiparm, and each
// new position would otherwise cost an expansion.
struct CsiForm {
  int base = 0;    // added to each parameter
  char final = 0;  // the final byte
};

void AppendNumber(std::string& out, int n) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

// The sequence with one parameter (a) or two (a, b).
std::string Csi(const CsiForm& form, int a, int b, bool two) {
  std::string s = "\033[";
  AppendNumber(s, a + form.base);
  if (two) {
    s += ';';
    AppendNumber(s, b + form.base);
  }
  s += form.final;
  return s;
}

std::optional<CsiForm> FindCsiForm(const std::string& raw, bool two) {
  auto expand = [&raw, two](int a, int b) {
    return two ? Expand(tiparm(raw.c_str(), a, b)) : Expand(tiparm(raw.c_str(), a));
  };
  const std::string probe = expand(5, 7);
  if (probe.size() < 4 || !probe.starts_with("\033[")) return std::nullopt;
  const char final = probe.back();
  if (final < 0x40 || final > 0x7E) return std::nullopt;
  for (const int base : {0, 1}) {
    const CsiForm form{base, final};
    bool all = true;
    for (const auto& [a, b] : {std::pair{0, 0}, {5, 7}, {9, 99}, {24, 79}, {123, 456}}) {
      if (expand(a, b) != Csi(form, a, b, two)) {
        all = false;
        break;
      }
    }
    if (all) return form;
  }
  return std::nullopt;
}

std::function<std::string(int)> OneParameter(const char* name) {
  std::string raw = Raw(name);
  if (raw.empty()) return {};
  if (const auto form = FindCsiForm(raw, false)) {
    return [form = *form](int n) { return Csi(form, n, 0, false); };
  }
  auto remembered = Remembered([raw](int n, int) { return Expand(tiparm(raw.c_str(), n)); });
  return [remembered](int n) { return remembered(n, 0); };
}

bool Flag(const char* name) { return tigetflag(name) > 0; }

bool IsSgr(std::string_view s) {
  if (s.size() < 3 || s.substr(0, 2) != "\033[" || s.back() != 'm') return false;
  for (char c : s.substr(2, s.size() - 3)) {
    if ((c < '0' || c > '9') && c != ';') return false;
  }
  return true;
}

// ANSI colour n -> the number setf and setb take (their order has blue at 1 and red at 4).
constexpr int kAnsiToSetf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

bool SetUpTerminfo(std::string& error) {
  const char* term = std::getenv("TERM");
  const std::string name = term == nullptr ? std::string() : std::string(term);
  int status = 0;
  if (!name.empty() && setupterm(name.c_str(), STDOUT_FILENO, &status) == 0) {
    // A terminal that cannot place the cursor cannot show the grid.
    if (Capability("cup") != nullptr) return true;
    error = "terminal type '" + name + "' cannot place the cursor";
  } else if (name.empty()) {
    error = "TERM is not set";
  } else {
    error = "unknown terminal type '" + name + "'";
  }
  if (cur_term != nullptr) {
    del_curterm(cur_term);
    cur_term = nullptr;
  }
  // Suggest an entry this machine has.
  for (const char* candidate : {"xterm-256color", "xterm", "vt100"}) {
    if (name == candidate) continue;
    if (setupterm(candidate, STDOUT_FILENO, &status) == 0) {
      del_curterm(cur_term);
      cur_term = nullptr;
      error += std::string(" (try TERM=") + candidate + ")";
      break;
    }
  }
  return false;
}

std::string CapabilityBytes(const char* name) { return Expand(Capability(name)); }

BracketedPaste BracketedPasteBytes() {
  BracketedPaste paste{Plain("BE"), Plain("BD")};
  if (!paste.on.empty()) {
    if (paste.off.empty()) paste.off = "\033[?2004l";
    return paste;
  }
  const char* term = std::getenv("TERM");
  std::string_view family = term == nullptr ? std::string_view() : std::string_view(term);
  family = family.substr(0, family.find_first_of("-."));
  for (const std::string_view taker :
       {"xterm", "tmux", "screen", "rxvt", "st", "foot", "kitty", "alacritty"}) {
    if (family == taker) return {"\033[?2004h", "\033[?2004l"};
  }
  return {};
}

std::string CursorAddressBytes(int row, int col) {
  const char* cup = Capability("cup");
  return cup == nullptr ? std::string() : Expand(tiparm(cup, row, col));
}

std::vector<KeyString> ReadKeyStrings() {
  std::vector<KeyString> keys;
  auto add = [&keys](const char* name) {
    if (name == nullptr || name[0] != 'k') return;
    const char* bytes = Capability(name);
    if (bytes != nullptr && bytes[0] != '\0') keys.push_back({name, bytes});
  };
  for (size_t i = 0; strnames[i] != nullptr; ++i) add(strnames[i]);
  if (cur_term == nullptr) return keys;
  // The entry's own capabilities: the last names of ext_Names, after its own flags and
  // numbers, are its strings.
  const TERMTYPE& type = cur_term->type;
  const size_t first_string = size_t{type.ext_Booleans} + type.ext_Numbers;
  for (size_t i = 0; i < type.ext_Strings; ++i) add(type.ext_Names[first_string + i]);
  return keys;
}

TerminalCaps ReadTerminalCaps() {
  TerminalCaps caps;
  if (std::string cup = Raw("cup"); !cup.empty()) {
    if (const auto form = FindCsiForm(cup, true)) {
      caps.cup = [form = *form](int row, int col) { return Csi(form, row, col, true); };
    } else {
      caps.cup =
          Remembered([cup](int row, int col) { return Expand(tiparm(cup.c_str(), row, col)); });
    }
  }
  caps.cub = OneParameter("cub");
  caps.cuf = OneParameter("cuf");
  caps.cuu = OneParameter("cuu");
  caps.cud = OneParameter("cud");
  // The strings taken as the entry has them, with their padding dropped.
  static constexpr std::pair<std::string TerminalCaps::*, const char*> kPlainStrings[] = {
      {&TerminalCaps::cub1, "cub1"},   {&TerminalCaps::cuf1, "cuf1"},
      {&TerminalCaps::cuu1, "cuu1"},   {&TerminalCaps::cr, "cr"},
      {&TerminalCaps::clear, "clear"}, {&TerminalCaps::civis, "civis"},
      {&TerminalCaps::cnorm, "cnorm"}, {&TerminalCaps::sgr0, "sgr0"},
      {&TerminalCaps::bold, "bold"},   {&TerminalCaps::blink, "blink"},
      {&TerminalCaps::rev, "rev"},     {&TerminalCaps::smacs, "smacs"},
      {&TerminalCaps::rmacs, "rmacs"}, {&TerminalCaps::enacs, "enacs"},
      {&TerminalCaps::rmam, "rmam"},   {&TerminalCaps::smam, "smam"},
      {&TerminalCaps::smir, "smir"},   {&TerminalCaps::rmir, "rmir"},
      {&TerminalCaps::ich1, "ich1"},
  };
  for (const auto& [member, name] : kPlainStrings) caps.*member = Plain(name);
  if (caps.clear.empty() && caps.cup) {
    if (std::string ed = Plain("ed"); !ed.empty()) caps.clear = caps.cup(0, 0) + ed;
  }

  const int colours = tigetnum("colors");
  const std::string setaf = Raw("setaf");
  const std::string setab = Raw("setab");
  const std::string setf = Raw("setf");
  const std::string setb = Raw("setb");
  const bool ansi = !setaf.empty() && !setab.empty();
  if (colours >= 8 && (ansi || (!setf.empty() && !setb.empty()))) {
    caps.colours = colours >= 16 && ansi ? 16 : 8;
    for (int n = 0; n < caps.colours; ++n) {
      caps.fg[n] =
          ansi ? Expand(tiparm(setaf.c_str(), n)) : Expand(tiparm(setf.c_str(), kAnsiToSetf[n]));
    }
    for (int n = 0; n < 8; ++n) {
      caps.bg[n] =
          ansi ? Expand(tiparm(setab.c_str(), n)) : Expand(tiparm(setb.c_str(), kAnsiToSetf[n]));
    }
    const int ncv = tigetnum("ncv");
    caps.no_colour_video = ncv > 0 ? static_cast<unsigned>(ncv) : 0;
  }
  // One SGR sequence may carry all attributes only when each of them is one.
  caps.merge_sgr = true;
  for (const std::string* s : {&caps.bold, &caps.blink, &caps.rev}) {
    if (!s->empty() && !IsSgr(*s)) caps.merge_sgr = false;
  }
  for (int n = 0; n < caps.colours; ++n) {
    if (!IsSgr(caps.fg[n]) || (n < 8 && !IsSgr(caps.bg[n]))) caps.merge_sgr = false;
  }

  const std::string acsc = Raw("acsc");
  for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
    const auto letter = static_cast<unsigned char>(acsc[i]);
    if (letter < caps.acs.size()) caps.acs[letter] = acsc[i + 1];
  }

  caps.am = Flag("am");
  caps.xenl = Flag("xenl");
  if (caps.ich1.empty()) {
    if (auto ich = OneParameter("ich")) caps.ich1 = ich(1);
  }
  return caps;
}

}  // namespace aero::host
