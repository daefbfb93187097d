// The bytes a terminal sends, to PC key pairs: key sequences by a table, UTF-8 characters
// through code page 437, everything else as KeyDecoder maps single characters.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/host/key_decoder.h"
#include "services/host/pc_types.h"

namespace aero::host {

// One key capability of a terminfo entry: its name (kcuu1, kHOM5) and the bytes it sends.
struct KeyString {
  std::string name;
  std::string bytes;
};

// One row of the decoder's table: a byte sequence and the PC key it gives (nullopt: a key
// the terminal has and the PC lacks, whose sequence is taken and gives nothing).
struct KeySequence {
  std::string bytes;
  std::optional<Key> key;
};

// The table for a terminal whose entry has these key capabilities: each of them, then the
// fallback sequences that neither one of them is nor begins one of them.
std::vector<KeySequence> BuildKeyTable(std::span<const KeyString> terminfo);

// How long a held prefix (a lone ESC, an unfinished sequence) waits for more bytes, in
// microseconds.
constexpr int64_t kEscapeDelayUs = 25'000;

// Pure and table-driven: time comes in as an argument (microseconds of any steady clock), so
// that the wait for a lone ESC needs no sleeping. The longest sequence of the table wins; a
// prefix of a longer one is held until its bytes come or kEscapeDelayUs passes without any,
// and is then given out as the keys of its bytes one by one (ESC, then the rest as typed).
// ESC followed by a letter or digit in the same burst (or before the delay ends) is that key
// with Alt, as the PC's Alt pair, which no screen takes for a command. A whole control
// sequence (ESC [ ... final byte) that the table lacks gives nothing; unfinished, it is held
// like a prefix.
// Bytes 128-255 are UTF-8: characters code page 437 lacks give nothing, and a byte that
// starts no valid character is dropped alone.
class InputDecoder {
 public:
  InputDecoder() = default;
  explicit InputDecoder(std::vector<KeySequence> table);

  // Takes bytes that arrived at now_us and appends the keys they complete to out. Bytes held
  // from before whose time is up are given out first.
  void feed(std::string_view bytes, int64_t now_us, std::deque<Key>& out);
  // Gives out the held bytes when kEscapeDelayUs has passed since the last ones came.
  void release(int64_t now_us, std::deque<Key>& out);
  // When the held bytes are due to be given out; nullopt when none are held.
  std::optional<int64_t> due_us() const;

 private:
  // Decodes held_ from its start; unless final, stops at a prefix that may still grow.
  void decode(bool final, std::deque<Key>& out);
  // The length of the longest sequence at the start of bytes (0: none) and its row, and
  // whether a longer one could still follow.
  struct Match {
    size_t length = 0;
    const KeySequence* row = nullptr;
    bool may_grow = false;
  };
  Match match(std::string_view bytes) const;

  std::vector<KeySequence> table_;  // sorted by bytes
  std::array<bool, 256> starts_{};  // bytes that begin a row
  KeyDecoder characters_;
  std::string held_;
  int64_t last_us_ = 0;
};

}  // namespace aero::host
