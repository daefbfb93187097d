#include "services/host/terminfo_strings.h"

#include <curses.h>
#include <term.h>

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

}  // namespace

std::string DropAlternateScreen() {
  std::string leave = Expand(Capability("rmcup"));
  // ncurses reads its own copy of the capability table, not the one these names reach, but
  // both point at the same string bytes: emptied, neither endwin nor a resume sends them.
  for (const char* name : {"smcup", "rmcup"}) {
    if (char* s = tigetstr(name); s != nullptr && s != reinterpret_cast<char*>(-1)) *s = '\0';
  }
  return leave;
}

std::string CapabilityBytes(const char* name) { return Expand(Capability(name)); }

std::string CursorAddressBytes(int row, int col) {
  const char* cup = Capability("cup");
  return cup == nullptr ? std::string() : Expand(tiparm(cup, row, col));
}

}  // namespace aero::host
