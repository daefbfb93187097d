#include "memo_tools.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "editor/memo_file.h"
#include "host/host_adapters.h"
#include "host/program_host.h"
#include "memo_names.h"
#include "pc/cp437.h"
#include "pc/dos_errors.h"
#include "pc/failure_words.h"
#include "pc/memo_geometry.h"
#include "pc/names.h"
#include "pc/text_lines.h"
#include "services/files.h"
#include "services/strings.h"
#include "shell/startup.h"

namespace aero {

namespace {

// The letters of the twenty help topics the home screen opens.
constexpr std::string_view kTopicLetters = "ABCDEFGHIJLMNOPRSTUW";

void Say(const std::string& line) { std::fprintf(stderr, "aeroscribble: %s\n", line.c_str()); }

// What a file service's code means, for a line on standard error: a refusal to read is no
// read-only file.
std::string Reason(int16_t code, bool writing) {
  if (code == dos::kAccessDenied && !writing) return "it may not be read";
  return std::string(pc::FailureWords(code));
}

std::string CodePoint(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

// ---- --find

// Simple case folding for the letters code page 437 shows, and for the capitals of those
// that it has in lower case only (so that a search for "Ä" or "γ" finds "ä" or "Γ").
char32_t Folded(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;     // Latin-1 capitals
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;  // Greek capitals
  if (c == 0x3C2) return 0x3C3;                               // final sigma
  if (c == 0xB5) return 0x3BC;                                // micro sign, Greek mu
  if (c == 0x178) return 0xFF;                                // Y with diaeresis
  return c;
}

// The bytes of code page 437 folded for a search without regard to case: each byte is mapped
// to the first byte whose glyph folds to the same character as its own, so that two bytes fold
// alike exactly when their glyphs do. Made once, then each memo goes through it byte by byte.
struct FoldTable {
  std::array<uint8_t, 256> byte{};
  FoldTable() {
    for (int b = 0; b < 256; ++b) {
      byte[b] = static_cast<uint8_t>(b);
      for (int first = 0; first < b; ++first) {
        if (Folded(pc::kCp437ToUnicode[first]) == Folded(pc::kCp437ToUnicode[b])) {
          byte[b] = static_cast<uint8_t>(first);
          break;
        }
      }
    }
  }
};

// The search text folded to code page 437 bytes: nullopt when it is not UTF-8. A character
// that no byte's glyph folds to can match nowhere; findable is then false.
struct Needle {
  std::string bytes;
  bool findable = true;
};
std::optional<Needle> FoldedNeedle(std::string_view utf8, const FoldTable& fold) {
  Needle needle;
  while (!utf8.empty()) {
    const auto decoded = pc::DecodeUtf8(utf8);
    if (!decoded) return std::nullopt;
    utf8.remove_prefix(decoded->second);
    const char32_t folded = Folded(decoded->first);
    bool found = false;
    for (int b = 0; b < 256 && !found; ++b) {
      if (Folded(pc::kCp437ToUnicode[b]) != folded) continue;
      needle.bytes.push_back(static_cast<char>(fold.byte[b]));
      found = true;
    }
    needle.findable = needle.findable && found;
  }
  return needle;
}

struct Source {
  std::string name;  // as the output names it
  std::string path;  // the DOS name the file services open
};

// The first bytes of a file, up to its 18 lines; nullopt after a failure, which is said.
// A file that is not there is no failure: found is then false.
std::optional<std::string> ReadLines(Files& files, const Source& source, bool& found) {
  int16_t handle = 0, error = 0, bytes = 0;
  files.FileOpen(source.path, 0, 0, handle, error);
  found = error != dos::kNotFound;
  if (!found) return std::nullopt;
  if (error != 0) {
    Say(source.name + ": " + Reason(error, false));
    return std::nullopt;
  }
  std::string image(CellCount, '\0');
  files.FileReadBlock(handle, std::span(reinterpret_cast<uint8_t*>(image.data()), image.size()),
                      CellCount, bytes, error);
  files.FileClose(handle);
  if (error > 0) {
    Say(source.name + ": " + Reason(error, false));
    return std::nullopt;
  }
  return image;
}

// Finds the folded search text in the folded bytes of a memo.
using Searcher = std::boyer_moore_horspool_searcher<std::string::const_iterator>;

// The lines of an image that hold the needle, as the output shows them: the image is folded
// through the table and searched whole; a find that runs over the end of its line is none.
// Only the lines that match become UTF-8.
std::string Matches(const Source& source, std::string_view image, const FoldTable& fold,
                    const Needle& needle, const Searcher& searcher, std::string& folded) {
  std::string out;
  if (!needle.findable) return out;
  folded.resize(CellCount);
  for (int i = 0; i < CellCount; ++i) {
    folded[i] = static_cast<char>(fold.byte[static_cast<uint8_t>(image[i])]);
  }
  const size_t length = needle.bytes.size();
  for (size_t from = 0; from + length <= folded.size();) {
    const auto found =
        std::search(folded.cbegin() + static_cast<ptrdiff_t>(from), folded.cend(), searcher);
    if (found == folded.cend() && length > 0) break;
    const size_t at = static_cast<size_t>(found - folded.cbegin());
    const size_t line = at / LineWidth;
    const size_t line_end = (line + 1) * LineWidth;
    if (line >= static_cast<size_t>(LineCount)) break;
    if (at + length > line_end) {
      from = at + 1;
      continue;
    }
    std::string_view text = image.substr(line * LineWidth, LineWidth);
    while (!text.empty() && pc::kCp437ToUnicode[static_cast<uint8_t>(text.back())] == U' ')
      text.remove_suffix(1);
    out += source.name + ":" + std::to_string(line + 1) + ": ";
    for (char byte : text) pc::AppendUtf8(out, pc::kCp437ToUnicode[static_cast<uint8_t>(byte)]);
    out += '\n';
    from = line_end;
  }
  return out;
}

// ---- --import

struct Problem {
  int line = 0;
  int column = 0;  // 0: the problem is the line's, not a character's
  std::string what;
};

std::string Describe(char32_t cp) {
  if (cp == U'\t') return "a tab is not in code page 437 (use blanks)";
  if (cp < 0x20 || cp == 0x7F)
    return "control character " + CodePoint(cp) + " is not in code page 437";
  std::string glyph;
  pc::AppendUtf8(glyph, cp);
  return "\"" + glyph + "\" (" + CodePoint(cp) + ") is not in code page 437";
}

// The text's lines as code page 437 bytes, as a memo holds them; problems says why it does not
// fit, the characters no byte stands for once for each line.
std::vector<std::string> MemoLines(std::string_view text, std::vector<Problem>& problems) {
  pc::TextLines read = pc::ReadTextLines(text, {.every_glyph = true});
  for (size_t i = 0; i < read.problems.size(); ++i) {
    const pc::TextProblem& p = read.problems[i];
    switch (p.kind) {
      case pc::TextProblem::Kind::kNotUtf8:
        problems.push_back({p.line, p.column, "not UTF-8 text"});
        break;
      case pc::TextProblem::Kind::kNoByte: {
        // The first of a line's, with how many more it has.
        if (i > 0 && read.problems[i - 1].kind == p.kind && read.problems[i - 1].line == p.line)
          break;
        int more = 0;
        for (size_t k = i + 1; k < read.problems.size() && read.problems[k].line == p.line; ++k)
          more += read.problems[k].kind == p.kind ? 1 : 0;
        std::string what = Describe(p.cp);
        if (more > 0) what += " (and " + std::to_string(more) + " more on this line)";
        problems.push_back({p.line, p.column, what});
        break;
      }
      case pc::TextProblem::Kind::kTooManyLines:
        problems.push_back({p.line, 0,
                            "more than " + std::to_string(LineCount) + " lines; a memo holds " +
                                std::to_string(LineCount)});
        break;
      case pc::TextProblem::Kind::kTooLong:
        problems.push_back({p.line, 0,
                            "the line has " + std::to_string(p.width) +
                                " columns; a memo line holds " + std::to_string(LineWidth)});
        break;
    }
  }
  return read.lines;
}

// The image the editor leaves of these lines: each line blank-padded to 70 columns, the
// rest of the 18 lines and the 18 bytes after them NUL.
std::array<uint8_t, ImageSize> MemoImage(const std::vector<std::string>& lines) {
  return pc::LinesImage(lines, 0);
}

// The whole input, or nullopt after a failure, which is said. No memo text comes near the
// limit; a larger input is refused without being read on.
constexpr size_t kMaxInput = 1 << 20;
std::optional<std::string> ReadInput(const std::string& file, const std::string& shown) {
  std::string text;
  if (const int error = host::ReadFileStart(file == "-" ? "" : file, kMaxInput + 1, text)) {
    Say(shown + ": " + std::strerror(error));
    return std::nullopt;
  }
  if (text.size() > kMaxInput) {
    Say(shown + ": more than " + std::to_string(kMaxInput) + " bytes; a memo holds " +
        std::to_string(LineCount) + " lines of " + std::to_string(LineWidth) + " columns");
    return std::nullopt;
  }
  return text;
}

}  // namespace

int FindInMemos(const std::string& text, const std::string& dir) {
  const FoldTable fold;
  const std::optional<Needle> needle = FoldedNeedle(text, fold);
  if (!needle) {
    Say("the search text is not UTF-8");
    return 2;
  }
  if (const int error = dir.empty() ? 0 : host::ChangeDirectory(dir); error != 0) {
    Say(dir + ": " + std::strerror(error));
    return 2;
  }
  host::HostFileSystem fs(".");
  Files files(fs);
  const std::string data_path = ReadDataPath(files);
  bool failed = false;

  // Each file is named as --text opens it from where the program was started: by its own
  // name, which --text finds in the data directory, or with DIR by its path from there.
  auto source = [&](const std::string& name, std::string path) {
    path.resize(TrimLength(path, 3));
    int error = 0;
    const std::optional<std::filesystem::path> host = fs.host_path(path, error);
    if (dir.empty() || !host) return Source{name, path};
    // Written with "/" on every system, as DIR may be.
    const std::filesystem::path shown = (std::filesystem::path(dir) / *host).lexically_normal();
    return Source{host::PathText(std::filesystem::path(shown.generic_u8string())), path};
  };
  std::vector<Source> sources;
  for (char letter : kTopicLetters) {
    const std::string name = std::string(1, letter) + "HELP.HLP";
    sources.push_back(source(name, data_path + name));
  }
  const int16_t status = files.FindFirst(data_path + "*.MEM", 0);
  if (status != 0 && status != dos::kNotFound && status != dos::kNoMoreFiles) {
    Say(DataFolderName(data_path) + ": " +
        (status == dos::kPathNotFound ? "no such data folder" : Reason(status, false)));
    return 2;
  }
  for (int16_t more = status; more == 0; more = files.FindNext()) {
    std::string name(12, ' ');
    const int16_t length = files.FoundName(name);
    if (length <= 0) continue;
    name.resize(static_cast<size_t>(length));
    // As the memo selection names the file: the data path, the name, stripped at both ends.
    sources.push_back(source(name, data_path + name));
  }
  std::sort(sources.begin(), sources.end(),
            [](const Source& a, const Source& b) { return a.name < b.name; });

  const Searcher searcher(needle->bytes.cbegin(), needle->bytes.cend());
  std::string folded;
  bool matched = false;
  for (const Source& source : sources) {
    bool found = true;
    const std::optional<std::string> image = ReadLines(files, source, found);
    if (!image) {
      // A help topic that was never written has no file, and a memo may go meanwhile.
      failed = failed || found;
      continue;
    }
    const std::string lines = Matches(source, *image, fold, *needle, searcher, folded);
    if (lines.empty()) continue;
    matched = true;
    if (std::fwrite(lines.data(), 1, lines.size(), stdout) != lines.size()) {
      Say(std::string("standard output: ") + std::strerror(errno));
      return 2;
    }
  }
  if (std::fflush(stdout) != 0) {
    Say(std::string("standard output: ") + std::strerror(errno));
    return 2;
  }
  if (failed) return 2;
  return matched ? 0 : 1;
}

int ImportMemo(const std::string& file, const std::string& name) {
  // The name as the memo pad takes it: a bare name of at most 8 characters; ".MEM" is added.
  std::string bare = name;
  if (bare.size() >= 4 &&
      pc::EqualIgnoringCase(std::string_view(bare).substr(bare.size() - 4), ".MEM"))
    bare.resize(bare.size() - 4);
  if (!pc::IsDosName(bare + ".MEM")) {
    Say(name + ": not a memo name (at most 8 characters, no period, no folder)");
    return 1;
  }
  const std::string memo = pc::AsciiUpperCase(bare) + ".MEM";

  const std::string shown = file == "-" ? std::string("standard input") : file;
  const std::optional<std::string> text = ReadInput(file, shown);
  if (!text) return 1;
  std::vector<Problem> problems;
  const std::vector<std::string> lines = MemoLines(*text, problems);
  if (!problems.empty()) {
    for (const Problem& p : problems) {
      Say(shown + ":" + std::to_string(p.line) +
          (p.column > 0 ? ":" + std::to_string(p.column) : std::string()) + ": " + p.what);
    }
    return 1;
  }
  const std::array<uint8_t, ImageSize> image = MemoImage(lines);

  host::HostFileSystem fs(".");
  std::string where_not;
  const std::optional<NamedFile> named = FindNamedFile(bare + ".MEM", where_not, &fs);
  if (!named) {
    Say(where_not);
    return 1;
  }
  const std::string& path = named->dos;
  Files files(fs);
  auto fail = [&](int16_t code) {
    Say(memo + ": not written: " + Reason(code, true));
    return 1;
  };

  auto said = [&](int code) {
    for (const std::string& line : fs.notes()) Say(line);
    return code;
  };
  int16_t handle = 0, error = 0;
  files.FileOpen(path, 0, 0, handle, error);
  const bool existed = error == 0;
  if (existed) files.FileClose(handle);
  if (!existed && error != dos::kNotFound) return fail(error);
  if (!existed) {
    // A new memo appears whole or not at all: written under a name no listing shows, then
    // renamed to its own, so that a kill half way leaves no half-made memo.
    const int code = fs.restore(path, image);
    return said(code == 0 ? 0 : fail(static_cast<int16_t>(code)));
  }
  // An existing one is written as the editor writes a memo: loaded and locked, then saved over,
  // so that a memo open in an editor or changed meanwhile is refused.
  std::array<uint8_t, ImageSize> old{};
  const LoadedFile loaded = LoadMemoFile(files, path, old, error, LoadFor::kEditing);
  const int16_t why = SaveMemoFile(files, path, image, loaded, error);
  files.FileUnlock(loaded.lock);
  return said(why == 0 ? 0 : fail(why));
}

}  // namespace aero
