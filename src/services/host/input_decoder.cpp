#include "services/host/input_decoder.h"

#include <algorithm>
#include <utility>

namespace aero::host {

namespace {

bool Less(const KeySequence& a, const KeySequence& b) { return a.bytes < b.bytes; }

// Whether some row other than the exact one begins with bytes: rows are sorted, so the rows
// that begin with bytes follow one another from lower_bound(bytes) on.
bool BeginsAny(const std::vector<KeySequence>& sorted, std::string_view bytes) {
  auto it =
      std::lower_bound(sorted.begin(), sorted.end(), bytes,
                       [](const KeySequence& row, std::string_view b) { return row.bytes < b; });
  if (it != sorted.end() && it->bytes == bytes) ++it;
  return it != sorted.end() && std::string_view(it->bytes).starts_with(bytes);
}

enum class Utf8 { kCharacter, kInvalid, kUnfinished };

struct Utf8Result {
  Utf8 status;
  char32_t code_point = 0;
  size_t length = 0;
};

// The UTF-8 character at the start of bytes (whose first byte is 128 or above). Overlong
// forms, surrogates and code points beyond U+10FFFF are invalid.
Utf8Result DecodeUtf8(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  size_t length = 0;
  char32_t cp = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {Utf8::kInvalid};
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {Utf8::kUnfinished};
    const auto b = static_cast<unsigned char>(bytes[i]);
    // Only the second byte has a narrower range.
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return {Utf8::kInvalid};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {Utf8::kCharacter, cp, length};
}

// The length of the ECMA-48 control sequence at the start of bytes, which begin with ESC [:
// parameter bytes, intermediate bytes, then a final byte. 0 while it is unfinished; npos
// when a byte that belongs to no control sequence comes first.
size_t ControlSequenceLength(std::string_view bytes) {
  size_t i = 2;
  while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;
  while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
  if (i == bytes.size()) return 0;
  return bytes[i] >= 0x40 && bytes[i] <= 0x7E ? i + 1 : std::string_view::npos;
}

}  // namespace

std::vector<KeySequence> BuildKeyTable(std::span<const KeyString> terminfo) {
  std::vector<KeySequence> table;
  auto has = [&table](std::string_view bytes) {
    return std::any_of(table.begin(), table.end(), [bytes](const KeySequence& row) {
      return std::string_view(row.bytes).starts_with(bytes);
    });
  };
  for (const KeyString& cap : terminfo) {
    // Entries give some sequences twice (kri and kUP): the first name keeps it, and a later
    // one that would only begin an earlier sequence is left out.
    if (!cap.bytes.empty() && !has(cap.bytes)) {
      table.push_back({cap.bytes, KeyOfCapability(cap.name)});
    }
  }
  for (const FallbackKey& fallback : FallbackKeys()) {
    if (!has(fallback.bytes)) table.push_back({fallback.bytes, fallback.key});
  }
  return table;
}

InputDecoder::InputDecoder(std::vector<KeySequence> table) : table_(std::move(table)) {
  std::sort(table_.begin(), table_.end(), Less);
  for (const KeySequence& row : table_) {
    if (!row.bytes.empty()) starts_[static_cast<unsigned char>(row.bytes[0])] = true;
  }
}

void InputDecoder::feed(std::string_view bytes, int64_t now_us, std::deque<Key>& out) {
  if (bytes.empty()) return;
  release(now_us, out);
  held_.append(bytes);
  last_us_ = now_us;
  decode(false, out);
}

void InputDecoder::release(int64_t now_us, std::deque<Key>& out) {
  if (!held_.empty() && now_us - last_us_ >= kEscapeDelayUs) decode(true, out);
}

std::optional<int64_t> InputDecoder::due_us() const {
  if (held_.empty()) return std::nullopt;
  return last_us_ + kEscapeDelayUs;
}

InputDecoder::Match InputDecoder::match(std::string_view bytes) const {
  Match result;
  for (size_t length = 1; length <= bytes.size(); ++length) {
    const std::string_view prefix = bytes.substr(0, length);
    auto it =
        std::lower_bound(table_.begin(), table_.end(), prefix,
                         [](const KeySequence& row, std::string_view b) { return row.bytes < b; });
    if (it == table_.end() || !std::string_view(it->bytes).starts_with(prefix)) {
      result.may_grow = false;
      return result;
    }
    if (it->bytes.size() == length) {
      result.length = length;
      result.row = &*it;
    }
    result.may_grow = BeginsAny(table_, prefix);
    if (!result.may_grow) return result;
  }
  return result;
}

void InputDecoder::decode(bool final, std::deque<Key>& out) {
  const std::string_view bytes = held_;
  size_t pos = 0;
  while (pos < bytes.size()) {
    const std::string_view rest = bytes.substr(pos);
    const auto first = static_cast<unsigned char>(rest[0]);
    if (starts_[first]) {
      const Match m = match(rest);
      if (m.may_grow && !final) break;
      if (m.row != nullptr) {
        if (m.row->key) out.push_back(*m.row->key);
        pos += m.length;
        continue;
      }
    }
    // A control sequence of a key the table lacks (xterm's modifier forms, which tmux sends
    // whatever TERM says) is taken whole, as a key the PC lacks: as ESC and text it would
    // close a window and type into the next screen.
    if (first == 0x1B && rest.size() >= 2 && rest[1] == '[') {
      const size_t length = ControlSequenceLength(rest);
      if (length == 0 && !final) break;
      if (length != 0 && length != std::string_view::npos) {
        pos += length;
        continue;
      }
    }
    // ESC and a letter or digit in the same burst: that key with Alt.
    if (first == 0x1B && rest.size() >= 2) {
      if (auto alt = AltKey(rest[1])) {
        out.push_back(*alt);
        pos += 2;
        continue;
      }
    }
    if (first < 0x80) {
      if (auto key = characters_.decode(first)) out.push_back(*key);
      ++pos;
      continue;
    }
    const Utf8Result ch = DecodeUtf8(rest);
    if (ch.status == Utf8::kUnfinished && !final) break;
    if (ch.status != Utf8::kCharacter) {
      // Only the lead byte goes: what follows it is decoded on its own.
      ++pos;
      continue;
    }
    if (auto key = characters_.decode(ch.code_point)) out.push_back(*key);
    pos += ch.length;
  }
  held_.erase(0, pos);
}

}  // namespace aero::host
