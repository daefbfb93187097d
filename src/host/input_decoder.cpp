#include "host/input_decoder.h"

#include <algorithm>
#include <utility>

#include "pc/cp437.h"
#include "pc/pc_keys.h"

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

constexpr uint8_t kEscByte = 0x1B;
constexpr char kEsc = '\033';
constexpr char kBel = '\a';
constexpr std::string_view kPasteStart = "\033[200~";
constexpr std::string_view kPasteEnd = "\033[201~";
// A paste longer than this keeps its start: the editor's 1,260 cells and the name field's
// eight are full long before.
constexpr size_t kMaxPasteBytes = size_t{1} << 20;

// ESC and one of these begins a string that runs to BEL or ST: OSC, DCS, SOS, PM, APC.
bool BeginsString(char c) { return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_'; }
bool IsIntroducer(char c) { return c == '[' || c == 'O' || BeginsString(c); }

enum class Shape { kUnfinished, kWhole, kBroken };

struct Extent {
  Shape shape = Shape::kUnfinished;
  size_t length = 0;  // whole: its length; broken: the bytes before the one that broke it
  bool mouse = false;
};

// The ECMA-48 shape of the CSI or SS3 sequence at the start of bytes (ESC [ or ESC O and at
// least one more byte).
Extent SequenceExtent(std::string_view bytes) {
  size_t i = 2;
  while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;
  if (bytes[1] == '[') {
    while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
    if (i == bytes.size()) return {};
    const char c = bytes[i];
    if (c < 0x40 || c > 0x7E) return {Shape::kBroken, i};
    if (i == 2 && c == 'M') {
      // The X10 mouse report: three bytes follow, of any value.
      if (bytes.size() < 6) return {};
      return {Shape::kWhole, 6, true};
    }
    return {Shape::kWhole, i + 1};
  }
  // SS3 and one character (which older xterms precede with a modifier).
  if (i == bytes.size()) return {};
  const char c = bytes[i];
  if (c < 0x20 || c > 0x7E) return {Shape::kBroken, i};
  return {Shape::kWhole, i + 1};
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
    // The mouse's report is read by its shape: its capability names only its start.
    if (cap.name == "kmous") continue;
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

std::vector<Key> PasteKeys(std::string_view text) {
  const KeyDecoder characters;
  std::vector<Key> keys;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\r' || b == '\n') {
      keys.push_back(pc::kEnterKey);
      i += b == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
      continue;
    }
    if (b < 0x80) {
      if (b == '\t' || (b >= 0x20 && b != 0x7F)) keys.push_back(*characters.decode(b));
      ++i;
      continue;
    }
    const pc::Utf8Char ch = pc::DecodeUtf8Char(text.substr(i));
    if (ch.status != pc::Utf8Status::kCharacter) {
      ++i;
      continue;
    }
    // The pictures of the control codes (a smiling face for 1) stand for no control here.
    if (auto key = characters.decode(ch.code_point); key && key->ch >= 0x20) keys.push_back(*key);
    i += ch.length;
  }
  return keys;
}

InputDecoder::InputDecoder(std::vector<KeySequence> table) : table_(std::move(table)) {
  std::sort(table_.begin(), table_.end(), Less);
  for (const KeySequence& row : table_) {
    if (!row.bytes.empty()) starts_[static_cast<unsigned char>(row.bytes[0])] = true;
  }
}

void InputDecoder::feed(std::string_view bytes, int64_t now_us, std::deque<Input>& out) {
  if (bytes.empty()) return;
  release(now_us, out);
  held_.append(bytes);
  state_.last_us = now_us;
  decode(false, out);
}

void InputDecoder::release(int64_t now_us, std::deque<Input>& out) {
  if (const auto due = due_us(); due && now_us >= *due) decode(true, out);
}

std::optional<int64_t> InputDecoder::due_us() const {
  if (state_.mode == Mode::kPaste) return state_.last_us + kSequenceWaitUs;
  if (state_.mode == Mode::kString) return state_.since_us + kSequenceWaitUs;
  if (held_.empty()) return std::nullopt;
  return state_.hold_long ? state_.since_us + kSequenceWaitUs : state_.last_us + kEscapeDelayUs;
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

void InputDecoder::give(const KeySequence& row, std::deque<Input>& out) const {
  // A key of the entry that the PC lacks (kf13, kRIT6): xterm's forms tell whether it has
  // a PC key after all (Shift and Ctrl with the cursor keys do).
  give(row.key ? row.key : XtermKey(row.bytes), out);
}

void InputDecoder::give(std::optional<Key> key, std::deque<Input>& out) const {
  // After an ESC (Alt) a key gives nothing: the PC's Alt forms of these keys act nowhere.
  // The step that gives it ends the Alt (advance).
  if (key && !state_.alt) out.push_back(Input{*key, {}});
}

void InputDecoder::end_paste(std::deque<Input>& out) {
  std::vector<Key> keys = PasteKeys(paste_);
  paste_.clear();
  if (!keys.empty()) out.push_back(Input{Key{}, std::move(keys)});
}

void InputDecoder::decode(bool final, std::deque<Input>& out) {
  const std::string_view bytes = held_;
  size_t pos = 0;
  Did last = Did::kTake;
  while (pos < bytes.size()) {
    const Step step = decode_step(bytes.substr(pos), final, out);
    pos += step.taken;
    last = step.did;
    if (!advance(step.did)) break;
  }
  held_.erase(0, pos);
  settle(final, last, out);
}

InputDecoder::Step InputDecoder::decode_step(std::string_view rest, bool final,
                                             std::deque<Input>& out) {
  if (state_.mode == Mode::kPaste) return read_paste(rest, final, out);
  if (state_.mode == Mode::kString) return read_string(rest, final);
  if (static_cast<unsigned char>(rest[0]) == kEscByte) return decode_escape(rest, final, out);
  return decode_character(rest, final, out);
}

bool InputDecoder::advance(Did did) {
  switch (did) {
    case Did::kHold:
    case Did::kHoldLong:
      return false;
    case Did::kTake:
      state_.alt = false;
      state_.since_us = -1;
      break;
    case Did::kTakeAlt:
      state_.alt = true;
      break;
    case Did::kBeginPaste:
      state_.mode = Mode::kPaste;
      state_.alt = false;
      break;
    case Did::kEndPaste:
      state_.mode = Mode::kNormal;
      break;
    case Did::kBeginString:
      // A string whose introducer was held waits from when the introducer came.
      state_.mode = Mode::kString;
      state_.alt = false;
      if (state_.since_us < 0) state_.since_us = state_.last_us;
      break;
    case Did::kEndString:
      state_.mode = Mode::kNormal;
      state_.since_us = -1;
      break;
  }
  return true;
}

void InputDecoder::settle(bool final, Did last, std::deque<Input>& out) {
  if (final) {
    // Nothing is held past its time: a paste ends, a string is dropped.
    if (state_.mode == Mode::kPaste) end_paste(out);
    state_.mode = Mode::kNormal;
  }
  state_.hold_long = !final && last == Did::kHoldLong;
  // A begun sequence waits from when it began, across reads.
  if (state_.hold_long && state_.since_us < 0) state_.since_us = state_.last_us;
  if (!state_.hold_long && state_.mode == Mode::kNormal) state_.since_us = -1;
}

InputDecoder::Step InputDecoder::read_paste(std::string_view rest, bool final,
                                            std::deque<Input>& out) {
  const size_t end = rest.find(kPasteEnd);
  size_t text = end == std::string_view::npos ? rest.size() : end;
  if (end == std::string_view::npos) {
    // What may be the start of the end marker is kept back (dropped at the end).
    for (size_t k = std::min(rest.size(), kPasteEnd.size() - 1); k > 0; --k) {
      if (kPasteEnd.starts_with(rest.substr(rest.size() - k))) {
        text = rest.size() - k;
        break;
      }
    }
  }
  paste_.append(rest.substr(0, std::min(text, kMaxPasteBytes - paste_.size())));
  if (end == std::string_view::npos && !final) return {Did::kHold, text};
  end_paste(out);
  return {Did::kEndPaste, end != std::string_view::npos ? end + kPasteEnd.size() : rest.size()};
}

InputDecoder::Step InputDecoder::read_string(std::string_view rest, bool final) {
  // Up to BEL or ST (ESC \); an ESC that begins anything else ends the string and is read
  // afresh.
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == kBel) return {Did::kEndString, i + 1};
    if (rest[i] != kEsc) continue;
    if (i + 1 == rest.size())
      return final ? Step{Did::kEndString, rest.size()} : Step{Did::kHold, i};
    return {Did::kEndString, rest[i + 1] == '\\' ? i + 2 : i};
  }
  return final ? Step{Did::kEndString, rest.size()} : Step{Did::kHold, rest.size()};
}

InputDecoder::Step InputDecoder::decode_escape(std::string_view rest, bool final,
                                               std::deque<Input>& out) const {
  const Key esc = *characters_.decode(kEscByte);
  if (rest.size() == 1) {
    if (!final) return {Did::kHold};
    out.push_back(Input{esc, {}});
    return {Did::kTake, 1};
  }
  const char second = rest[1];
  if (second == kEsc) {
    // ESC before a whole sequence in the same burst: that key with Alt (rxvt).
    if (rest.size() >= 3 && (rest[2] == '[' || rest[2] == 'O')) return {Did::kTakeAlt, 1};
    // Two ESCs: the first goes at once.
    out.push_back(Input{esc, {}});
    return {Did::kTake, 1};
  }
  if (rest.starts_with(kPasteStart)) return {Did::kBeginPaste, kPasteStart.size()};
  const Match m = starts_[kEscByte] ? match(rest) : Match{};
  if (IsIntroducer(second)) return decode_sequence(rest, m, final, out);
  if (m.may_grow && !final) return {Did::kHold};
  if (m.row != nullptr) {
    give(*m.row, out);
    return {Did::kTake, m.length};
  }
  // ESC and a letter or digit: that key with Alt. Else ESC, and the next byte afresh.
  if (auto alt = AltKey(second)) {
    out.push_back(Input{*alt, {}});
    return {Did::kTake, 2};
  }
  out.push_back(Input{esc, {}});
  return {Did::kTake, 1};
}

InputDecoder::Step InputDecoder::decode_sequence(std::string_view rest, const Match& m, bool final,
                                                 std::deque<Input>& out) const {
  if (m.may_grow && !final) {
    // A key of the table that a longer one begins waits as a lone ESC does; the start of
    // a sequence waits for its rest.
    return {m.row == nullptr || m.length != rest.size() ? Did::kHoldLong : Did::kHold};
  }
  // A key of the table wins where it names one, whatever shape it has (rxvt's Shift forms
  // end in "$", an intermediate byte).
  if (m.row != nullptr) {
    give(*m.row, out);
    return {Did::kTake, m.length};
  }
  if (rest.size() == 2) {
    // An introducer alone.
    if (!final) return {Did::kHoldLong};
    // Its time is up: ESC and a letter (Alt+O, Alt+P) is that key with Alt; the rest
    // gives nothing.
    give(AltKey(rest[1]), out);
    return {Did::kTake, 2};
  }
  if (BeginsString(rest[1])) return {Did::kBeginString, 2};
  return decode_shape(rest, final, out);
}

InputDecoder::Step InputDecoder::decode_shape(std::string_view rest, bool final,
                                              std::deque<Input>& out) const {
  const Extent e = SequenceExtent(rest);
  if (e.shape == Shape::kUnfinished) {
    if (!final) return {Did::kHoldLong};
    return {Did::kTake, rest.size()};
  }
  // Broken: dropped up to the byte that broke it, which is read afresh.
  if (e.shape == Shape::kBroken) return {Did::kTake, e.length};
  // Whole: xterm's forms give their PC keys, anything else nothing.
  give(e.mouse ? std::nullopt : XtermKey(rest.substr(0, e.length)), out);
  return {Did::kTake, e.length};
}

InputDecoder::Step InputDecoder::decode_character(std::string_view rest, bool final,
                                                  std::deque<Input>& out) const {
  const auto first = static_cast<unsigned char>(rest[0]);
  if (starts_[first]) {
    const Match m = match(rest);
    if (m.may_grow && !final) return {Did::kHold};
    if (m.row != nullptr) {
      give(*m.row, out);
      return {Did::kTake, m.length};
    }
  }
  if (first < 0x80) {
    if (auto key = characters_.decode(first)) out.push_back(Input{*key, {}});
    return {Did::kTake, 1};
  }
  const pc::Utf8Char ch = pc::DecodeUtf8Char(rest);
  if (ch.status == pc::Utf8Status::kUnfinished && !final) return {Did::kHold};
  // Only the lead byte of a broken one goes: what follows it is decoded on its own.
  if (ch.status != pc::Utf8Status::kCharacter) return {Did::kTake, 1};
  if (auto key = characters_.decode(ch.code_point)) out.push_back(Input{*key, {}});
  return {Did::kTake, ch.length};
}

}  // namespace aero::host
