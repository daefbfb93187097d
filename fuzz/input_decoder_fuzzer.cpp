// The input decoder on arbitrary bytes from the terminal, in reads of any size at any
// times, checked against what its contract says: whatever comes, nothing is held past its
// time, every key is a PC key pair, a paste holds only what pastes type, and no input gives
// more key presses and pasted keys than it had bytes.
//
// Input: the terminal (one byte: its terminfo entry), then reads, each as a length byte
// (0-63), a gap byte (milliseconds since the last read: 0-255 times 8) and the read's bytes.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "host/input_decoder.h"
#include "host/terminfo_strings.h"
#include "rig/terminfo_keys.h"

using namespace aero;
using namespace aero::host;

namespace {

const std::vector<InputDecoder>& Decoders() {
  static const std::vector<InputDecoder> decoders = [] {
    std::vector<InputDecoder> all;
    for (const char* term :
         {"xterm-256color", "tmux-256color", "screen", "linux", "rxvt-unicode-256color"}) {
      auto keys = rig::ReadKeyStringsOf(term);
      all.emplace_back(BuildKeyTable(keys.value_or(std::vector<KeyString>{})));
    }
    return all;
  }();
  return decoders;
}

void Check(const std::deque<Input>& out, size_t bytes) {
  size_t keys = 0;
  for (const Input& input : out) {
    if (!input.is_paste()) {
      AERO_FUZZ_CHECK(!input.key.none(), "a key press of no key");
      ++keys;
      continue;
    }
    AERO_FUZZ_CHECK(input.key.none(), "a paste with a key");
    for (const Key& k : input.paste) {
      const bool line_end_or_tab = k == Key{13, 28} || k == Key{9, 15};
      AERO_FUZZ_CHECK(k.ch >= 32 || line_end_or_tab,
                      "a paste holds a control key " + std::to_string(k.ch));
    }
    keys += input.paste.size();
  }
  AERO_FUZZ_CHECK(keys <= bytes, "more keys than bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& decoders = Decoders();
  InputDecoder decoder = decoders[data[0] % decoders.size()];
  std::deque<Input> out;
  int64_t now = 1'000'000;
  size_t fed = 0;
  for (size_t i = 1; i + 2 <= size;) {
    const size_t length = data[i] % 64;
    now += int64_t{data[i + 1]} * 8'000;
    i += 2;
    const size_t take = std::min(length, size - i);
    decoder.release(now, out);
    decoder.feed(std::string_view(reinterpret_cast<const char*>(data + i), take), now, out);
    fed += take;
    i += take;
    if (const auto due = decoder.due_us()) {
      AERO_FUZZ_CHECK(*due <= now + kSequenceWaitUs, "held past a second");
    }
  }
  decoder.release(now + kSequenceWaitUs, out);
  AERO_FUZZ_CHECK(!decoder.due_us().has_value(), "held after the longest wait");
  Check(out, fed);
  return 0;
}
