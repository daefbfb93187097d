#include "store/history.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>

#include "pc/civil_time.h"
#include "pc/memo_geometry.h"
#include "pc/names.h"

namespace aero::store {
namespace fs = std::filesystem;

namespace {

using Folder = std::unique_ptr<StateFolder>;

constexpr std::string_view kRecordPrefix = "unsaved@";
constexpr std::string_view kTempPrefix = ".tmp@";
constexpr std::string_view kObjectPrefix = "o-";
constexpr const char* kKindNames[] = {"saved", "deleted", "unsaved"};
constexpr const char* kIndex = "INDEX";
constexpr const char* kLock = "LOCK";
constexpr const char* kUsage = "USAGE";
constexpr const char* kPath = "PATH";
constexpr int64_t kSecondNs = 1'000'000'000;

// ---- Small helpers

// A whole field of decimal digits (a minus first where negative); nullopt otherwise.
std::optional<int64_t> Decimal(std::string_view field, bool negative_too) {
  int64_t value = 0;
  const char* end = field.data() + field.size();
  if (field.empty() || (!negative_too && field.front() == '-')) return std::nullopt;
  const auto [at, error] = std::from_chars(field.data(), end, value);
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

// A setting's whole number from 0 to cap; nullopt for anything else.
std::optional<int64_t> Number(const std::optional<std::string>& text, int64_t cap) {
  if (!text) return std::nullopt;
  const std::optional<int64_t> n = Decimal(*text, false);
  if (!n || *n > cap) return std::nullopt;
  return n;
}

// "512", "64K", "100M", "2G": bytes.
std::optional<int64_t> Size(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::string digits = *text;
  int shift = 0;
  switch (pc::AsciiUpper(digits.back())) {
    case 'K':
      shift = 10;
      break;
    case 'M':
      shift = 20;
      break;
    case 'G':
      shift = 30;
      break;
    default:
      break;
  }
  if (shift != 0) digits.pop_back();
  const std::optional<int64_t> n = Number(digits, int64_t{1} << 40);
  if (!n) return std::nullopt;
  return *n << shift;
}

}  // namespace

std::string PlainName(std::string_view text, size_t cap) {
  std::string out;
  for (char c : text) {
    if (out.size() == cap) break;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_';
    out.push_back(ok ? c : '_');
  }
  return out;
}

namespace {

uint64_t Hash(std::span<const uint8_t> bytes) {
  uint64_t h = 1469598103934665603ull ^ bytes.size();
  size_t i = 0;
  // Eight bytes at a time, then the rest one by one.
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, 8);
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  for (; i < bytes.size(); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  h ^= h >> 32;
  return h;
}

uint64_t Hash(std::string_view text) {
  return Hash(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::span<const uint8_t> BytesOf(std::string_view text) {
  return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The local time of ns, "2027-01-01T22:10:03".
std::string LocalStamp(StateSystem& sys, int64_t ns) {
  const std::tm t = sys.local_time(ns / kSecondNs);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%S", &t);
  return out;
}

// 20261225T101502.123456789Z, the names of an older history's entries.
std::optional<int64_t> ParseWhen(std::string_view text) {
  if (text.size() != 26 || text[8] != 'T' || text[15] != '.' || text[25] != 'Z')
    return std::nullopt;
  auto digits = [&](size_t at, size_t n) -> std::optional<long long> {
    long long v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  auto year = digits(0, 4), mon = digits(4, 2), day = digits(6, 2), hour = digits(9, 2),
       min = digits(11, 2), sec = digits(13, 2), ns = digits(16, 9);
  if (!year || !mon || !day || !hour || !min || !sec || !ns) return std::nullopt;
  const int64_t days = pc::DaysFromCivil(*year, *mon, *day);
  return ((days * 24 + *hour) * 60 + *min) * 60 * kSecondNs + *sec * kSecondNs + *ns;
}

std::optional<EntryKind> KindOf(std::string_view name) {
  const auto* k = std::find(std::begin(kKindNames), std::end(kKindNames), name);
  if (k == std::end(kKindNames)) return std::nullopt;
  return static_cast<EntryKind>(k - std::begin(kKindNames));
}

std::string RecordName(StateSystem& sys) {
  return std::string(kRecordPrefix) + std::to_string(sys.process_id()) + "@" + sys.boot_id() + "@" +
         sys.host_name();
}

// What an unsaved record's name says of its writer.
struct Writer {
  long pid = 0;
  std::string boot, host;
};

std::optional<Writer> ParseRecord(std::string_view name) {
  if (!name.starts_with(kRecordPrefix)) return std::nullopt;
  name.remove_prefix(kRecordPrefix.size());
  const size_t a = name.find('@');
  if (a == std::string_view::npos) return std::nullopt;
  const size_t b = name.find('@', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  Writer w;
  for (char c : name.substr(0, a)) {
    if (c < '0' || c > '9' || w.pid > 100'000'000) return std::nullopt;
    w.pid = w.pid * 10 + (c - '0');
  }
  w.boot = std::string(name.substr(a + 1, b - a - 1));
  w.host = std::string(name.substr(b + 1));
  return w;
}

// ---- The files of a folder

// Whether the folder's file name holds exactly bytes: 1 it does, 0 it holds others, or an
// errno negated (-ENOENT when there is none).
int Holds(const StateFolder& folder, const std::string& name, std::span<const uint8_t> bytes) {
  StateFileInfo info;
  if (const int err = folder.info(name, info)) return err == EINVAL ? 0 : -err;
  if (info.size != static_cast<int64_t>(bytes.size())) return 0;
  std::string held;
  if (const int err = folder.read(name, held)) return -err;
  return held.size() == bytes.size() && std::memcmp(held.data(), bytes.data(), bytes.size()) == 0
             ? 1
             : 0;
}

// ---- The index of a file's entries

struct Record {
  uint64_t number = 0;
  std::string stamp;  // 2027-01-01T22:10:03
  EntryKind kind = EntryKind::kSaved;
  int64_t time_ns = 0;
  int64_t size = 0;
  std::string head, tail;  // object names; tail "-" for none
  int64_t newest = 0;      // the latest stamp of the file so far, in civil seconds (see below)
};

std::string Line(const Record& r) {
  return std::to_string(r.number) + " " + r.stamp + " " + KindName(r.kind) + " " +
         std::to_string(r.time_ns) + " " + std::to_string(r.size) + " " + r.head + " " + r.tail +
         " " + std::to_string(r.newest) + "\n";
}

int64_t CivilSeconds(std::string_view stamp);

std::optional<Record> ParseLine(std::string_view line) {
  std::string_view fields[8];
  int count = 0;
  for (std::string_view& field : fields) {
    if (line.empty()) break;
    const size_t space = line.find(' ');
    field = line.substr(0, space);
    if (field.empty()) return std::nullopt;
    line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    ++count;
  }
  // The eighth field, the latest stamp so far, came after the first lines of this form.
  if (!line.empty() || count < 7) return std::nullopt;
  const std::optional<int64_t> newest =
      count == 8 ? Decimal(fields[7], true) : std::optional<int64_t>(CivilSeconds(fields[1]));
  if (!newest) return std::nullopt;
  const std::optional<int64_t> number = Decimal(fields[0], false);
  const std::optional<EntryKind> kind = KindOf(fields[2]);
  const std::optional<int64_t> time = Decimal(fields[3], true);
  const std::optional<int64_t> size = Decimal(fields[4], false);
  if (!number || !kind || !time || !size || fields[1].size() != 19) return std::nullopt;
  if (!fields[5].starts_with(kObjectPrefix) ||
      (fields[6] != "-" && !fields[6].starts_with(kObjectPrefix)))
    return std::nullopt;
  Record r;
  r.number = static_cast<uint64_t>(*number);
  r.stamp = fields[1];
  r.kind = *kind;
  r.time_ns = *time;
  r.size = *size;
  r.head = fields[5];
  r.tail = fields[6];
  r.newest = *newest;
  return r;
}

// The records of an index, in the order made. A last line without its line end is one whose
// writing a kill cut short: it is no entry.
std::vector<Record> ParseIndex(std::string_view text) {
  std::vector<Record> out;
  out.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) break;
    if (std::optional<Record> r = ParseLine(text.substr(0, end))) out.push_back(std::move(*r));
    text.remove_prefix(end + 1);
  }
  return out;
}

std::vector<Record> ReadIndex(const StateFolder& folder) {
  std::string text;
  if (folder.read(kIndex, text) != 0) return {};
  return ParseIndex(text);
}

// A stamp ("2027-01-01T22:10:03") as a count of seconds of the civil calendar, as it reads,
// whatever the time zone; and back. -1 for a stamp that does not read as one.
int64_t CivilSeconds(std::string_view stamp) {
  if (stamp.size() != 19) return -1;
  int64_t f[6] = {};
  const size_t at[6] = {0, 5, 8, 11, 14, 17}, len[6] = {4, 2, 2, 2, 2, 2};
  for (int i = 0; i < 6; ++i) {
    for (size_t j = at[i]; j < at[i] + len[i]; ++j) {
      if (stamp[j] < '0' || stamp[j] > '9') return -1;
      f[i] = f[i] * 10 + (stamp[j] - '0');
    }
  }
  return pc::DaysFromCivil(f[0], f[1], f[2]) * 86400 + f[3] * 3600 + f[4] * 60 + f[5];
}

std::string CivilStamp(int64_t seconds) {
  const pc::CivilTime t = pc::CivilOfSeconds(seconds);
  char out[96];
  std::snprintf(out, sizeof out, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld",
                static_cast<long long>(t.year), static_cast<long long>(t.month),
                static_cast<long long>(t.day), static_cast<long long>(t.hour),
                static_cast<long long>(t.minute), static_cast<long long>(t.second));
  return out;
}

// Gives r a stamp for its time that no record of the file has: while one has it, a second
// later as the stamp reads.
void StampUniquely(StateSystem& sys, Record& r, const std::vector<Record>& records) {
  std::unordered_set<int64_t> taken;
  int64_t newest = 0;
  for (const Record& other : records) {
    taken.insert(CivilSeconds(other.stamp));
    newest = std::max(newest, other.newest);
  }
  int64_t second = CivilSeconds(LocalStamp(sys, r.time_ns));
  while (taken.count(second) != 0) ++second;
  r.stamp = CivilStamp(second);
  r.newest = std::max(newest, second);
}

// The first and the last whole line of the index, read from its two ends: what a new entry
// needs to know of the others while the clock runs forward. nullopt where the index is empty
// or its ends do not read.
struct IndexEnds {
  std::optional<Record> first, last;
};

IndexEnds ReadIndexEnds(const StateFolder& folder) {
  IndexEnds out;
  constexpr size_t kEnd = 512;
  std::string head, tail;
  int64_t size = 0;
  if (folder.read_part(kIndex, 0, kEnd, head, size) != 0 || size <= 0) return out;
  if (size > static_cast<int64_t>(kEnd)) {
    int64_t now = 0;
    if (folder.read_part(kIndex, size - static_cast<int64_t>(kEnd), kEnd, tail, now) != 0)
      tail.clear();
  } else {
    tail = head;
  }
  const size_t got_tail = tail.size();
  if (!head.empty()) {
    const std::string_view text(head);
    const size_t end = text.find('\n');
    if (end != std::string_view::npos) out.first = ParseLine(text.substr(0, end));
  }
  if (!tail.empty()) {
    std::string_view text(tail);
    // A last line a kill cut short is no entry: the last whole line is the one before it.
    text = text.substr(0, text.rfind('\n') == std::string_view::npos ? 0 : text.rfind('\n'));
    const size_t start = text.rfind('\n');
    if (start != std::string_view::npos || got_tail < kEnd) {
      out.last = ParseLine(start == std::string_view::npos ? text : text.substr(start + 1));
    }
  }
  return out;
}

// Gives r its number and stamp from the ends of the index alone while the clock runs forward:
// its time's second when that is later than every stamp, or, in a run of entries quicker than
// one a second (the last entry's stamp is the latest, and the clock has not gone back since
// it), the second after the latest. False when only all the records can tell (an empty index,
// or a clock set back).
bool StampFromTheEnds(StateSystem& sys, Record& r, const IndexEnds& ends) {
  if (!ends.first || !ends.last) return false;
  const int64_t second = CivilSeconds(LocalStamp(sys, r.time_ns));
  const Record& last = *ends.last;
  const bool run = CivilSeconds(last.stamp) == last.newest && r.time_ns >= last.time_ns;
  if (second <= last.newest && !run) return false;
  const int64_t chosen = second > last.newest ? second : last.newest + 1;
  r.number = last.number + 1;
  r.stamp = CivilStamp(chosen);
  r.newest = chosen;
  return true;
}

// Appends a record's line to the index and flushes it; a line a kill cut short is ended first.
int AppendRecord(const StateFolder& folder, const Record& r) {
  std::string line = Line(r);
  StateFileInfo info;
  const int err = folder.info(kIndex, info);
  if (err != 0 && err != ENOENT) return err;
  if (err == 0 && info.size > 0) {
    std::string last;
    int64_t size = 0;
    if (folder.read_part(kIndex, info.size - 1, 1, last, size) == 0 && last.size() == 1 &&
        last[0] != '\n')
      line.insert(0, "\n");
  }
  return folder.append(kIndex, BytesOf(line));
}

// Stores bytes as an object of the folder, or finds them stored: name is its name, added what
// it took that was not taken before. 0 or an errno.
int StoreObject(const StateFolder& folder, std::span<const uint8_t> bytes, std::string& name,
                int64_t& added) {
  char base[64];
  std::snprintf(base, sizeof base, "%s%016llx-%zu", kObjectPrefix.data(),
                static_cast<unsigned long long>(Hash(bytes)), bytes.size());
  // Two texts of one hash are told apart by a suffix.
  for (int n = 1; n < 10; ++n) {
    name = n == 1 ? std::string(base) : std::string(base) + "-" + std::to_string(n);
    const int held = Holds(folder, name, bytes);
    if (held == 1) return 0;
    if (held == 0) continue;
    if (held != -ENOENT) return -held;
    const int err = folder.write_whole(name, bytes, false);
    if (err == EEXIST) {
      --n;  // another writer stored it meanwhile: look again
      continue;
    }
    if (err == 0) added += static_cast<int64_t>(bytes.size());
    return err;
  }
  return EEXIST;
}

int64_t ObjectSize(const StateFolder& folder, const std::string& name) {
  if (name == "-") return 0;
  StateFileInfo info;
  if (folder.info(name, info) != 0) return 0;
  return info.size;
}

// Drops the records whose numbers are in drop from the index, and the objects no record left
// holds: the bytes that freed.
int64_t DropRecords(const StateFolder& folder, std::vector<Record>& records,
                    const std::set<uint64_t>& drop) {
  if (drop.empty()) return 0;
  std::vector<Record> kept;
  std::set<std::string> held, dropped;
  for (Record& r : records) {
    std::set<std::string>& into = drop.count(r.number) != 0 ? dropped : held;
    into.insert(r.head);
    if (r.tail != "-") into.insert(r.tail);
    if (drop.count(r.number) == 0) kept.push_back(std::move(r));
  }
  std::string text;
  for (const Record& r : kept) text += Line(r);
  records = std::move(kept);
  if (folder.write_whole(kIndex, BytesOf(text), true) != 0) return 0;
  int64_t freed = 0;
  for (const std::string& object : dropped) {
    if (held.count(object) != 0) continue;
    freed += ObjectSize(folder, object);
    folder.remove(object);
  }
  return freed;
}

// The records beyond the bounds of days and versions: the newest `versions` and all of the
// last `days` days stay. They go once they are an eighth of the index or more, so that a long
// index is rewritten once in many saves rather than at each; the bounds keep at least what they
// say.
std::set<uint64_t> BeyondTheBounds(const std::vector<Record>& records,
                                   const HistorySettings& settings, int64_t now) {
  std::set<uint64_t> drop;
  const int64_t cut = now - int64_t{settings.days} * 86400 * kSecondNs;
  const size_t versions = static_cast<size_t>(std::max(settings.versions, 0));
  for (size_t i = 0; i + versions < records.size(); ++i) {
    if (records[i].time_ns < cut) drop.insert(records[i].number);
  }
  if (drop.size() * 8 < records.size()) drop.clear();
  return drop;
}

// Whether the oldest record may be beyond the bounds now that last was made, as BeyondTheBounds
// would drop it: older than the days, an eighth or more of the index past the versions.
bool MayBeBeyondTheBounds(const Record& first, const Record& last, const HistorySettings& settings,
                          int64_t now) {
  const int64_t cut = now - int64_t{settings.days} * 86400 * kSecondNs;
  const int64_t count = static_cast<int64_t>(last.number - first.number) + 1;
  const int64_t beyond = count - std::max(settings.versions, 0);
  return first.time_ns < cut && beyond > 0 && beyond * 8 >= count;
}

// An older history's entries (<WHEN>.<KIND> files) become records, in the order of their
// times, under the lock, when the folder has no index yet.
void TakeInOlderEntries(StateSystem& sys, const StateFolder& folder, std::vector<Record>& records) {
  if (!records.empty()) return;
  struct Old {
    int64_t when;
    EntryKind kind;
    std::string name;
  };
  std::vector<Old> old;
  for (const std::string& name : folder.names()) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.starts_with(kRecordPrefix)) continue;
    const std::optional<int64_t> when = ParseWhen(std::string_view(name).substr(0, dot));
    const std::optional<EntryKind> kind = KindOf(std::string_view(name).substr(dot + 1));
    if (when && kind) old.push_back({*when, *kind, name});
  }
  if (old.empty()) return;
  std::sort(old.begin(), old.end(), [](const Old& a, const Old& b) { return a.when < b.when; });
  std::string text;
  int64_t added = 0;
  for (const Old& o : old) {
    std::string bytes;
    if (folder.read(o.name, bytes) != 0) continue;
    Record r;
    r.number = records.size() + 1;
    r.kind = o.kind;
    r.time_ns = o.when;
    StampUniquely(sys, r, records);
    r.size = static_cast<int64_t>(bytes.size());
    const std::span<const uint8_t> all = BytesOf(bytes);
    const size_t head = std::min(all.size(), static_cast<size_t>(ImageSize));
    if (StoreObject(folder, all.first(head), r.head, added) != 0) return;
    r.tail = "-";
    if (all.size() > head && StoreObject(folder, all.subspan(head), r.tail, added) != 0) return;
    text += Line(r);
    records.push_back(std::move(r));
  }
  if (folder.write_whole(kIndex, BytesOf(text), true) != 0) {
    records.clear();
    return;
  }
  for (const Old& o : old) folder.remove(o.name);
}

// ---- Where a data directory's and a file's entries are

// A path's bytes as the PATH file keeps them (UTF-8 on Windows, the bytes as they are on
// Linux), and back.
std::string PathBytes(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path PathOf(std::string_view bytes) {
  return fs::path(std::u8string(bytes.begin(), bytes.end()));
}

// The folder of the data directory dir (its real path) in the state directory or the
// fallback top.
int OpenData(const StateFolder& top, const fs::path& dir, bool make, Folder& out) {
  Folder history;
  if (const int err = top.sub("history", make, history)) return err;
  const std::string path = PathBytes(dir);
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Hash(path)));
  const std::string key = PlainName(PathBytes(dir.filename()), 32) + "-" + hash;
  // Another directory with the same hash takes the next suffix.
  for (int n = 1; n < 10; ++n) {
    const std::string name = n == 1 ? key : key + "-" + std::to_string(n);
    Folder here;
    int err = history->sub(name, false, here);
    if (err == ENOENT && make) err = history->sub(name, true, here);
    if (err != 0) return err;
    std::string owner;
    if (here->read(kPath, owner) != 0) {
      if (!make) return ENOENT;
      const int written = here->write_whole(kPath, BytesOf(path), false);
      if (written != 0 && written != EEXIST) return written;
      history->flush();
      if (here->read(kPath, owner) != 0) return EIO;
    }
    if (owner == path) {
      out = std::move(here);
      return 0;
    }
  }
  return EEXIST;
}

int OpenFile(StateSystem& sys, const fs::path& top_path, const fs::path& dir, std::string_view name,
             bool make, Folder& data, Folder& out) {
  Folder top;
  if (const int err = sys.open_top(top_path, make, top)) return err;
  if (const int err = OpenData(*top, dir, make, data)) return err;
  return data->sub(pc::AsciiUpperCase(name), make, out);
}

// Adds delta to the bytes the data directory's entries take; the new count.
int64_t AddUsage(const StateFolder& data, int64_t delta) {
  const std::unique_ptr<StateLock> lock = data.lock(kUsage);
  if (lock->error() != 0) return 0;
  std::string text;
  int64_t usage = 0;
  if (lock->read(text) == 0 && !text.empty())
    usage = Number(text.substr(0, 31), int64_t{1} << 60).value_or(0);
  usage = std::max<int64_t>(0, usage + delta);
  lock->overwrite(std::to_string(usage));
  return usage;
}

// The data directory holds more than its bound: entries beyond the newest `versions` of each
// file go, the oldest first, until it holds less. The count is made anew on the way.
void KeepWithinTheBound(const StateFolder& data, const HistorySettings& settings) {
  struct Candidate {
    int64_t time_ns;
    std::string file;
    uint64_t number;
    int64_t frees;  // the bytes of its objects, as far as it alone holds them
  };
  std::vector<Candidate> candidates;
  int64_t total = 0;
  for (const std::string& file : data.names()) {
    Folder folder;
    if (data.sub(file, false, folder) != 0) continue;
    const std::vector<Record> records = ReadIndex(*folder);
    std::map<std::string, int> holders;
    for (const Record& r : records) {
      ++holders[r.head];
      if (r.tail != "-") ++holders[r.tail];
    }
    for (const auto& [object, count] : holders) total += ObjectSize(*folder, object);
    const size_t versions = static_cast<size_t>(std::max(settings.versions, 0));
    for (size_t i = 0; i + versions < records.size(); ++i) {
      const Record& r = records[i];
      int64_t frees = holders[r.head] == 1 ? ObjectSize(*folder, r.head) : 0;
      if (r.tail != "-" && holders[r.tail] == 1) frees += ObjectSize(*folder, r.tail);
      candidates.push_back({r.time_ns, file, r.number, frees});
    }
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.time_ns < b.time_ns; });
  std::map<std::string, std::set<uint64_t>> drop;
  int64_t left = total;
  for (const Candidate& c : candidates) {
    if (left <= settings.size_bound) break;
    drop[c.file].insert(c.number);
    left -= c.frees;
  }
  int64_t freed = 0;
  for (const auto& [file, numbers] : drop) {
    Folder folder;
    if (data.sub(file, false, folder) != 0) continue;
    const std::unique_ptr<StateLock> lock = folder->lock(kLock);
    if (lock->error() != 0) continue;
    std::vector<Record> records = ReadIndex(*folder);
    freed += DropRecords(*folder, records, numbers);
  }
  const int64_t now = AddUsage(data, 0);
  AddUsage(data, total - freed - now);
}

// Keeps bytes as an entry in the state directory or fallback at top_path.
int KeepIn(StateSystem& sys, const fs::path& top_path, const HistorySettings& settings,
           const fs::path& dir, std::string_view name, EntryKind kind,
           std::span<const uint8_t> bytes, int64_t when, std::string& stamp) {
  Folder data, folder;
  if (const int err = OpenFile(sys, top_path, dir, name, true, data, folder)) return err;
  // The bytes first, flushed; then the line that makes them an entry. The folder is not
  // flushed here: the change that follows flushes its own directory, which on a journalling
  // file system commits these renames as well.
  Record r;
  r.kind = kind;
  r.time_ns = when;
  r.size = static_cast<int64_t>(bytes.size());
  const size_t head = std::min(bytes.size(), static_cast<size_t>(ImageSize));
  int64_t added = 0, freed = 0;
  {
    // Under the lock from the first byte, so that no prune takes away an object this entry
    // finds stored before its line holds it.
    const std::unique_ptr<StateLock> lock = folder->lock(kLock);
    if (lock->error() != 0) return lock->error();
    if (const int err = StoreObject(*folder, bytes.first(head), r.head, added)) return err;
    r.tail = "-";
    if (bytes.size() > head) {
      if (const int err = StoreObject(*folder, bytes.subspan(head), r.tail, added)) return err;
    }
    // The ends of the index tell the new entry's number and stamp, and whether any entry may
    // be beyond the bounds; only then, or where the ends cannot tell, are all the records read.
    const IndexEnds ends = ReadIndexEnds(*folder);
    std::vector<Record> records;
    const bool from_ends = StampFromTheEnds(sys, r, ends);
    if (!from_ends) {
      records = ReadIndex(*folder);
      TakeInOlderEntries(sys, *folder, records);
      r.number = records.empty() ? 1 : records.back().number + 1;
      StampUniquely(sys, r, records);
    }
    if (const int err = AppendRecord(*folder, r)) return err;
    stamp = r.stamp;
    const int64_t now = sys.now_ns();
    if (!from_ends || MayBeBeyondTheBounds(*ends.first, r, settings, now)) {
      if (from_ends)
        records = ReadIndex(*folder);
      else
        records.push_back(r);
      freed = DropRecords(*folder, records, BeyondTheBounds(records, settings, now));
    }
  }
  // The bound is kept with no file's lock held, as it takes each in turn.
  if (AddUsage(*data, added - freed) > settings.size_bound) {
    KeepWithinTheBound(*data, settings);
  }
  return 0;
}

// The entries of one file's folder: its open records, then newest first.
std::vector<HistoryEntry> EntriesOf(StateSystem& sys, const StateFolder& folder,
                                    const std::string& file) {
  std::vector<HistoryEntry> out;
  for (const std::string& name : folder.names()) {
    if (!ParseRecord(name)) continue;
    StateFileInfo info;
    if (folder.info(name, info) != 0) continue;
    HistoryEntry e;
    e.file = file;
    e.kind = EntryKind::kUnsaved;
    e.open = true;
    e.time_ns = info.modified_ns;
    e.stamp = LocalStamp(sys, e.time_ns);
    e.stamp[10] = ' ';
    e.size = info.size;
    e.path = folder.path() / name;
    out.push_back(std::move(e));
  }
  std::sort(out.begin(), out.end(),
            [](const HistoryEntry& a, const HistoryEntry& b) { return a.time_ns > b.time_ns; });
  std::vector<Record> records = ReadIndex(folder);
  if (records.empty()) {
    const std::unique_ptr<StateLock> lock = folder.lock(kLock);
    records = ReadIndex(folder);
    TakeInOlderEntries(sys, folder, records);
  }
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    HistoryEntry e;
    e.file = file;
    e.kind = r->kind;
    e.number = r->number;
    e.stamp = r->stamp;
    e.stamp[10] = ' ';
    e.time_ns = r->time_ns;
    e.size = r->size;
    e.path = folder.path() / r->head;
    if (r->tail != "-") e.tail = folder.path() / r->tail;
    out.push_back(std::move(e));
  }
  return out;
}

// The entries of the state directory and of the fallback, each in its own order, as one list:
// open records first, then by time where the two meet.
std::vector<HistoryEntry> Merge(std::vector<HistoryEntry> a, std::vector<HistoryEntry> b) {
  std::vector<HistoryEntry> out;
  for (std::vector<HistoryEntry>* list : {&a, &b}) {
    for (HistoryEntry& e : *list) {
      if (e.open) out.push_back(e);
    }
    std::erase_if(*list, [](const HistoryEntry& e) { return e.open; });
  }
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i].time_ns >= b[j].time_ns)) {
      out.push_back(std::move(a[i++]));
    } else {
      out.push_back(std::move(b[j++]));
    }
  }
  return out;
}

// Whether the run that writes under w has ended: only this host can tell.
bool Ended(StateSystem& sys, const Writer& w) {
  if (w.host != sys.host_name()) return false;
  if (w.boot != sys.boot_id() || w.pid == sys.process_id()) return true;
  return w.pid <= 0 || sys.process_gone(w.pid);
}

}  // namespace

const char* KindName(EntryKind kind) { return kKindNames[static_cast<int>(kind)]; }

std::string HistoryReason(int err) {
  if (err == kNotPrivate) return "not this user's own folder, or open to others, or a link";
  return std::strerror(err);
}

std::string PlainHostName(std::string_view name) {
  std::string plain = PlainName(name, 64);
  return plain.empty() ? std::string("localhost") : plain;
}

HistorySettings HistorySettingsFrom(const Environment& env) {
  HistorySettings s;
  if (std::optional<std::string> on = env("AEROSCRIBBLE_HISTORY")) {
    const std::string v = pc::AsciiUpperCase(*on);
    if (v == "OFF" || v == "NO" || v == "0" || v == "FALSE") s.versions_on = false;
  }
  if (auto n = Number(env("AEROSCRIBBLE_HISTORY_VERSIONS"), 100000))
    s.versions = static_cast<int>(*n);
  if (auto n = Number(env("AEROSCRIBBLE_HISTORY_DAYS"), 100000)) s.days = static_cast<int>(*n);
  if (auto n = Size(env("AEROSCRIBBLE_HISTORY_SIZE"))) s.size_bound = *n;
  return s;
}

History::History(StateSystem& system, fs::path root, HistorySettings settings, fs::path fallback)
    : root_(std::move(root)),
      settings_(settings),
      fallback_(std::move(fallback)),
      system_(&system) {}

History::Kept History::keep(const fs::path& dir, std::string_view name, EntryKind kind,
                            std::span<const uint8_t> bytes, int64_t when_ns) const {
  Kept kept;
  if (kind != EntryKind::kUnsaved && !settings_.versions_on) return kept;
  const int64_t when = when_ns != 0 ? when_ns : system_->now_ns();
  int err = KeepIn(*system_, root_, settings_, dir, name, kind, bytes, when, kept.stamp);
  if (err == 0) {
    kept.root = root_;
    return kept;
  }
  kept.trouble = (root_.empty() ? std::string("no state directory") : root_.string()) + ": " +
                 HistoryReason(err);
  if (!fallback_.empty()) {
    err = KeepIn(*system_, fallback_, settings_, dir, name, kind, bytes, when, kept.stamp);
    if (err == 0) {
      kept.root = fallback_;
      return kept;
    }
  }
  kept.error = err;
  return kept;
}

std::vector<HistoryEntry> History::list(const fs::path& dir, std::string_view name) const {
  // The entries of each file under one of the two places.
  auto of = [&](const fs::path& top_path) {
    std::map<std::string, std::vector<HistoryEntry>> out;
    Folder top, data;
    if (system_->open_top(top_path, false, top) != 0 || OpenData(*top, dir, false, data) != 0)
      return out;
    const std::vector<std::string> files =
        name.empty() ? data->names() : std::vector<std::string>{pc::AsciiUpperCase(name)};
    for (const std::string& file : files) {
      Folder folder;
      if (data->sub(file, false, folder) != 0) continue;
      out[file] = EntriesOf(*system_, *folder, file);
    }
    return out;
  };
  std::map<std::string, std::vector<HistoryEntry>> mine = of(root_);
  if (!fallback_.empty()) {
    for (auto& [file, entries] : of(fallback_)) mine[file] = Merge(mine[file], std::move(entries));
  }
  std::vector<HistoryEntry> out;
  for (auto& [file, entries] : mine) {
    for (HistoryEntry& e : entries) out.push_back(std::move(e));
  }
  return out;
}

int History::Read(const HistoryEntry& entry, std::string& bytes) {
  bytes.clear();
  for (const fs::path& part : {entry.path, entry.tail}) {
    if (part.empty()) continue;
    // A regular file, not a link to one.
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(part, ec);
    if (ec) return ec == std::errc::no_such_file_or_directory ? ENOENT : EIO;
    if (!fs::is_regular_file(status)) return EINVAL;
    std::ifstream in(part, std::ios::binary);
    if (!in) return ENOENT;
    std::string some((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return EIO;
    bytes += some;
  }
  return 0;
}

int History::keep_unsaved(const fs::path& dir, std::string_view name,
                          std::span<const uint8_t> bytes, std::string& where) const {
  where.clear();
  int err = ENOENT;
  const std::string record = RecordName(*system_);
  for (const fs::path* top : {&root_, &fallback_}) {
    Folder data, folder;
    err = OpenFile(*system_, *top, dir, name, true, data, folder);
    if (err == 0) err = folder->write_whole(record, bytes, true, StateFlush::kBegin);
    if (err == 0) {
      where = (folder->path() / record).string();
      return 0;
    }
  }
  return err;
}

void History::drop_unsaved(const fs::path& dir, std::string_view name) const {
  for (const fs::path* top : {&root_, &fallback_}) {
    Folder data, folder;
    if (OpenFile(*system_, *top, dir, name, false, data, folder) == 0) {
      folder->remove(RecordName(*system_));
    }
  }
}

fs::path History::restore_mark(const fs::path& dir, std::string_view name) const {
  Folder top, marks;
  if (root_.empty() || system_->open_top(root_, true, top) != 0 ||
      top->sub("restoring", true, marks) != 0) {
    return {};
  }
  // FNV-1a of the file's real path, as UTF-8.
  const std::u8string file = (dir / fs::path(std::u8string(name.begin(), name.end()))).u8string();
  uint64_t hash = 1469598103934665603ull;
  for (char8_t c : file) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return marks->path() / text;
}

fs::path History::unsaved_path(const fs::path& dir, std::string_view name, int& why) const {
  why = 0;
  for (const fs::path* top : {&root_, &fallback_}) {
    Folder data, folder;
    const int err = OpenFile(*system_, *top, dir, name, true, data, folder);
    if (err == 0) return folder->path() / RecordName(*system_);
    if (top == &root_) why = err;
  }
  return {};
}

std::vector<History::LeftText> History::collect_left() const {
  std::vector<LeftText> out;
  for (const fs::path* top_path : {&root_, &fallback_}) {
    Folder top, history;
    if (system_->open_top(*top_path, false, top) != 0 || top->sub("history", false, history) != 0)
      continue;
    for (const std::string& key : history->names()) {
      Folder data;
      std::string owner;
      if (history->sub(key, false, data) != 0 || data->read(kPath, owner) != 0) continue;
      for (const std::string& file : data->names()) {
        Folder folder;
        if (data->sub(file, false, folder) != 0) continue;
        for (const std::string& name : folder->names()) {
          const std::optional<Writer> writer = ParseRecord(name);
          if (!writer || !Ended(*system_, *writer)) continue;
          StateFileInfo info;
          std::string bytes;
          if (folder->info(name, info) != 0 || folder->read(name, bytes) != 0) continue;
          std::string stamp;
          if (KeepIn(*system_, *top_path, settings_, PathOf(owner), file, EntryKind::kUnsaved,
                     BytesOf(bytes), info.modified_ns, stamp) != 0)
            continue;
          folder->remove(name);
          folder->flush();
          stamp[10] = 'T';
          out.push_back({PathOf(owner) / file, stamp});
        }
      }
    }
  }
  return out;
}

}  // namespace aero::store
