/*
 * Loads the named terminfo entry as the current terminal, collects its key strings and frees the
 * entry again.
 */
#include "rig/terminfo_keys.h"

#include <term.h>
#include <unistd.h>

namespace aero::rig {

std::optional<std::vector<host::KeyString>> ReadKeyStringsOf(const char* term) {
  int status = 0;
  // Because a status pointer is passed, setupterm returns an error for an unknown entry instead of
  // printing a message and exiting.
  if (setupterm(term, STDERR_FILENO, &status) != 0) return std::nullopt;
  std::vector<host::KeyString> keys = host::ReadKeyStrings();
  del_curterm(cur_term);
  return keys;
}

}  // namespace aero::rig
