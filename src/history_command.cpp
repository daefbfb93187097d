#include "history_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/host_adapters.h"
#include "pc/cp437.h"
#include "pc/dos_errors.h"
#include "pc/failure_words.h"
#include "store/history.h"

namespace aero {

namespace {

namespace fs = std::filesystem;
using store::History;
using store::HistoryEntry;

// Nothing from a name reaches the terminal as a control byte.
std::string Printable(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return text;
}

// One line on stderr.
int Fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", Printable("aeroscribble: " + text).c_str());
  return 1;
}

// What NAME names: the data directory (its real path), the file system of it, and the file's
// name there (empty for the whole directory).
struct Target {
  fs::path dir;       // as given, for the file system
  fs::path real_dir;  // the history's key
  std::string file;   // the name the history keeps the file under
  std::string name;   // the file's name as given
};

std::optional<Target> Resolve(const std::string& name, bool file_only, int& status) {
  Target t;
  std::error_code ec;
  const fs::path given = name.empty() ? fs::path(".") : fs::path(name);
  if (!file_only && fs::is_directory(given, ec)) {
    t.dir = given;
  } else {
    t.dir = given.has_parent_path() ? given.parent_path() : fs::path(".");
    t.name = given.filename().string();
    // A memo is named as the memo pad names it, without its ".MEM"; a help file always has
    // its ".HLP".
    if (t.name.find('.') == std::string::npos) t.name += ".MEM";
  }
  t.real_dir = fs::canonical(t.dir, ec);
  if (ec) {
    status = Fail(t.dir.string() + ": " + ec.message());
    return std::nullopt;
  }
  if (!t.name.empty()) {
    host::HostFileSystem files(t.dir);
    auto place = files.history_place(t.name);
    if (!place) {
      status = Fail(name + ": not a memo or help file name");
      return std::nullopt;
    }
    t.real_dir = place->first;
    t.file = place->second;
  }
  return t;
}

// The entry's first line that holds text, as --text shows it, cut to 40 characters.
std::string FirstLine(const HistoryEntry& entry) {
  std::string bytes;
  if (History::Read(entry, bytes) != 0) return "(unreadable)";
  const std::string text = pc::ImageAsText(bytes);
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    std::string_view line(text.data() + start, end - start);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (!line.empty()) {
      std::string out;
      size_t glyphs = 0;
      for (char c : line) {
        // A UTF-8 lead byte starts a glyph.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++glyphs > 40) break;
        out.push_back(c);
      }
      return out;
    }
    start = end + 1;
  }
  return "";
}

// Which entry text names: its number N (1 the newest), or its stamp, "YYYY-MM-DD HH:MM:SS"
// with a space or a "T" between the date and the time. 0 when none.
size_t EntryNamed(const std::vector<HistoryEntry>& entries, const std::string& text) {
  if (text.size() == 19 && (text[10] == ' ' || text[10] == 'T')) {
    std::string stamp = text;
    stamp[10] = ' ';
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].stamp == stamp) return i + 1;
    }
    return 0;
  }
  if (text.empty() || text.size() > 6) return 0;
  size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n <= entries.size() ? n : 0;
}

// The entries of a file, or nothing with the status of a failure.
std::optional<std::vector<HistoryEntry>> EntriesOf(const Target& t, const std::string& name,
                                                   int& status) {
  const std::vector<HistoryEntry> entries =
      host::HostFileSystem(t.dir).history().list(t.real_dir, t.file);
  if (entries.empty()) {
    status = Fail("nothing is kept for " + name);
    return std::nullopt;
  }
  return entries;
}

}  // namespace

int ShowHistory(const std::string& name) {
  int status = 0;
  const std::optional<Target> t = Resolve(name, false, status);
  if (!t) return status;
  const std::vector<HistoryEntry> entries =
      host::HostFileSystem(t->dir).history().list(t->real_dir, t->file);
  std::string out;
  std::string file;
  int number = 0;
  for (const HistoryEntry& e : entries) {
    number = e.file == file ? number + 1 : 1;
    file = e.file;
    char line[128];
    std::snprintf(line, sizeof line, "%-12s %3d  %s  %-7s %6lld  ", Printable(e.file).c_str(),
                  number, e.stamp.c_str(), store::KindName(e.kind), static_cast<long long>(e.size));
    out += line + FirstLine(e) + "\n";
  }
  if (entries.empty()) {
    out = Printable("Nothing is kept for " + (name.empty() ? std::string(".") : name) + ".") + "\n";
  }
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    return Fail(std::string("standard output: ") + std::strerror(errno));
  }
  return 0;
}

int RestoreFromHistory(const std::string& name, const std::string& number) {
  int status = 0;
  const std::optional<Target> t = Resolve(name, true, status);
  if (!t) return status;
  const std::optional<std::vector<HistoryEntry>> entries = EntriesOf(*t, name, status);
  if (!entries) return status;
  host::HostFileSystem files(t->dir);
  std::string now;
  HistoryEntry current;
  current.path = t->real_dir / t->file;
  const bool exists = History::Read(current, now) == 0;
  // What the file becomes: a saved or deleted entry is a whole file; an unsaved one is an
  // editor's text, which goes over the file's first bytes as a save puts it, the rest kept.
  auto as_file = [&](const HistoryEntry& e, std::string& bytes) {
    if (int err = History::Read(e, bytes)) return err;
    if (e.kind == store::EntryKind::kUnsaved && now.size() > bytes.size()) {
      bytes += now.substr(bytes.size());
    }
    return 0;
  };
  std::string bytes;
  size_t chosen = 0;
  if (!number.empty()) {
    chosen = EntryNamed(*entries, number);
    if (chosen == 0) return Fail(name + " has no entry " + number);
    if (int err = as_file((*entries)[chosen - 1], bytes)) {
      return Fail(name + ": entry " + number + ": " + std::strerror(err));
    }
  } else {
    // The newest entry that differs from the file now (any, when the file is gone).
    for (size_t i = 0; i < entries->size() && chosen == 0; ++i) {
      if (as_file((*entries)[i], bytes) == 0 && (!exists || bytes != now)) chosen = i + 1;
    }
    if (chosen == 0) return Fail("every entry kept for " + name + " is the same as the file");
  }
  const int code = files.restore(
      t->name, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (code == dos::kInUse) return Fail(name + " is open in an editor; nothing was restored");
  if (code == dos::kLockViolation)
    return Fail(name + " is being restored by another aeroscribble; nothing was restored");
  for (const std::string& line : files.notes()) Fail(line);
  if (code != 0)
    return Fail(name +
                " was not restored: " + std::string(pc::FailureWords(static_cast<int16_t>(code))));
  const HistoryEntry& e = (*entries)[chosen - 1];
  std::printf("Restored %s from entry %zu (%s, %s).\n", Printable(name).c_str(), chosen,
              store::KindName(e.kind), e.stamp.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int ShowHistoryText(const std::string& name, const std::string& number) {
  int status = 0;
  const std::optional<Target> t = Resolve(name, true, status);
  if (!t) return status;
  const std::optional<std::vector<HistoryEntry>> entries = EntriesOf(*t, name, status);
  if (!entries) return status;
  const size_t n = EntryNamed(*entries, number);
  if (n == 0) return Fail(name + " has no entry " + number);
  std::string bytes;
  if (int err = History::Read((*entries)[n - 1], bytes)) {
    return Fail(name + ": entry " + number + ": " + std::strerror(err));
  }
  const std::string text = pc::ImageAsText(bytes);
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    return Fail(std::string("standard output: ") + std::strerror(errno));
  }
  return 0;
}

}  // namespace aero
