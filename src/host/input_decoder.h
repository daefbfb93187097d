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

#include "host/key_decoder.h"
#include "pc/pc_types.h"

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

// The table for a terminal whose entry has these key capabilities: each of them (but the
// mouse's, whose report is read by its shape), then the fallback sequences that neither one
// of them is nor begins one of them.
std::vector<KeySequence> BuildKeyTable(std::span<const KeyString> terminfo);

// How long a lone ESC (or a held key that a longer one begins) waits for more bytes, in
// microseconds.
constexpr int64_t kEscapeDelayUs = 25'000;
// How long the rest of a control sequence is waited for once its introducer came, and how
// long a pause ends a paste that never ends, in microseconds.
constexpr int64_t kSequenceWaitUs = 1'000'000;

// The keys a pasted text types: its printable characters (UTF-8, as code page 437 bytes;
// characters code page 437 lacks are left out), one Enter for each line end (CR, LF or
// CR LF) and Tab for a tab; every other control byte is left out.
std::vector<Key> PasteKeys(std::string_view text);

// Pure and table-driven: time comes in as an argument (microseconds of any steady clock), so
// that the waits need no sleeping.
// - A control sequence is read whole by its ECMA-48 shape: CSI (ESC [, parameter bytes
//   0x30-0x3F, intermediates 0x20-0x2F, a final byte 0x40-0x7E), SS3 (ESC O and one
//   character), the strings OSC, DCS, SOS, PM and APC up to BEL or ST, and the X10 mouse
//   report (ESC [ M and three bytes). A key of the table wins where it names one (its
//   longest sequence first); otherwise xterm's forms give their PC keys (XtermKey), and any
//   other sequence gives nothing: never its bytes as text, never ESC.
// - After an introducer (ESC [, ESC O, ESC ], ESC P, ...) the rest is waited for across
//   reads for up to kSequenceWaitUs; an unfinished sequence is then dropped (an introducer
//   alone that is ESC and a letter gives that key with Alt). A lone ESC, and a key of the
//   table that a longer one begins, wait kEscapeDelayUs from the last byte.
// - ESC followed by a letter or digit in the same burst (or before the delay ends) is that
//   key with Alt, as the PC's Alt pair, which no screen takes for a command; ESC before a
//   whole sequence (rxvt's Alt with a cursor key) makes that sequence give nothing.
// - Bracketed paste (ESC [ 200 ~ ... ESC [ 201 ~) gives one paste, never keys; one that
//   never ends ends after a pause of kSequenceWaitUs.
// - Bytes 128-255 are UTF-8: characters code page 437 lacks give nothing, and a byte that
//   starts no valid character is dropped alone.
class InputDecoder {
 public:
  InputDecoder() = default;
  explicit InputDecoder(std::vector<KeySequence> table);

  // Takes bytes that arrived at now_us and appends the key presses and pastes they complete
  // to out. Bytes held from before whose time is up are given out first.
  void feed(std::string_view bytes, int64_t now_us, std::deque<Input>& out);
  // Gives out (or drops) what is held when its time is up.
  void release(int64_t now_us, std::deque<Input>& out);
  // When what is held is due to be given out; nullopt when nothing is held.
  std::optional<int64_t> due_us() const;

 private:
  enum class Mode { kNormal, kString, kPaste };
  // The decoder's one state record: how the next bytes are read and what the held ones wait
  // for (due_us reads it). Only feed, advance and settle write it.
  struct State {
    Mode mode = Mode::kNormal;  // inside a string or a paste
    int64_t last_us = 0;        // when bytes last came
    int64_t since_us = -1;      // when the sequence or string being read began; -1: none is
    bool hold_long = false;     // the bytes held are a sequence begun with an introducer
    bool alt = false;           // the sequence being read came after an ESC (Alt)
  };
  // What one step of the decoding did with the bytes at the start of the rest.
  enum class Did {
    kTake,         // took them: a key, or nothing
    kTakeAlt,      // took an ESC before a sequence, which that ESC makes give nothing
    kHold,         // holds the rest, which waits kEscapeDelayUs from the last byte
    kHoldLong,     // holds a begun sequence, which waits kSequenceWaitUs from its start
    kBeginPaste,   // took the paste's start marker
    kEndPaste,     // took the rest of a paste and gave it
    kBeginString,  // took the introducer of a string
    kEndString,    // took (and dropped) the rest of a string
  };
  struct Step {
    Did did = Did::kTake;
    size_t taken = 0;  // a hold may take bytes before those it holds
  };
  // The length of the longest sequence of the table at the start of bytes (0: none) and its
  // row, and whether a longer one could still follow.
  struct Match {
    size_t length = 0;
    const KeySequence* row = nullptr;
    bool may_grow = false;
  };
  Match match(std::string_view bytes) const;

  // Decodes held_ from its start, step by step; unless final, stops at what may still grow.
  void decode(bool final, std::deque<Input>& out);
  // One step on the rest of held_, by the mode and the rest's first byte.
  Step decode_step(std::string_view rest, bool final, std::deque<Input>& out);
  // The steps: the text of a paste, the text of a string, what begins with ESC, a sequence
  // after its introducer (m: the table's match at its start) and then by its shape, and
  // any other byte (a key of the table or a character). They give keys and say what they
  // did; none of them writes the state record.
  Step read_paste(std::string_view rest, bool final, std::deque<Input>& out);
  static Step read_string(std::string_view rest, bool final);
  Step decode_escape(std::string_view rest, bool final, std::deque<Input>& out) const;
  Step decode_sequence(std::string_view rest, const Match& m, bool final,
                       std::deque<Input>& out) const;
  Step decode_shape(std::string_view rest, bool final, std::deque<Input>& out) const;
  Step decode_character(std::string_view rest, bool final, std::deque<Input>& out) const;
  // Moves the state record on by what a step did: false when it holds the rest.
  bool advance(Did did);
  // After the last step: whether the held bytes are a begun sequence, and since when; when
  // final, nothing is held (a paste ends, a string is dropped).
  void settle(bool final, Did last, std::deque<Input>& out);
  // Gives a key (the table's, or xterm's form of the row's bytes), unless it came after an
  // ESC (Alt).
  void give(std::optional<Key> key, std::deque<Input>& out) const;
  void give(const KeySequence& row, std::deque<Input>& out) const;
  // Gives the paste read so far, if it types any key, and empties it.
  void end_paste(std::deque<Input>& out);

  std::vector<KeySequence> table_;  // sorted by bytes
  std::array<bool, 256> starts_{};  // bytes that begin a row
  KeyDecoder characters_;
  std::string held_;
  State state_;
  std::string paste_;  // the text of the paste being read
};

}  // namespace aero::host
