// The file pick list over a directory of arbitrary names (any bytes a host name may hold,
// UTF-8 or not, 8.3 or not, files and directories, read-only or not), in a window of
// arbitrary height and place, driven by arbitrary keys.
//
// Input: byte 0 the number of entries (at most 63), then for each one a flags byte (bit 0
// a directory, bit 1 read-only) and a length byte followed by that many name bytes; then
// four bytes choosing the window (top row, left column, height, search mask); the rest
// are keys (see StepOf). Checked before every key: while the list has entries exactly one
// row of the window is highlighted, and none when it is empty. At the end: ESC gives an
// empty pattern, ENTER a name the search lists (its directory mark included); the screen
// under the window is as it was; the directory is unchanged.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "fuzz_support.h"
#include "host/posix_file_system.h"
#include "widgets/pick_file.h"

using namespace aero;
namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxKeys = 600;
constexpr uint8_t kNormal = 0x1F, kHighlight = 0x70, kFrame = 0x1E;

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  uint8_t byte() { return at_ < bytes_.size() ? static_cast<uint8_t>(bytes_[at_++]) : 0; }
  std::string take(size_t n) {
    std::string s(bytes_.substr(std::min(at_, bytes_.size()), n));
    at_ += s.size();
    return s;
  }
  std::string_view rest() const { return bytes_.substr(std::min(at_, bytes_.size())); }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Counts the highlighted rows of the window before each key.
class Checker final : public Terminal {
 public:
  Checker(rig::FakeTerminal& inner, int top, int left, int bottom, bool empty)
      : inner_(inner), top_(top), left_(left), bottom_(bottom), empty_(empty) {}
  void stage(const Grid& grid, const CursorState& cursor) override { inner_.stage(grid, cursor); }
  std::optional<Input> read_input(int timeout_ms) override {
    const Grid& g = inner_.staged();
    int lit = 0;
    for (int r = top_; r <= bottom_; ++r) {
      const uint8_t a = g.at(r, left_).attr;
      AERO_FUZZ_CHECK(a == kHighlight || a == kNormal, "a list row in another colour");
      for (int c = left_; c <= left_ + 13; ++c)
        AERO_FUZZ_CHECK(g.at(r, c).attr == a, "a list row in two colours");
      if (a == kHighlight) {
        ++lit;
        AERO_FUZZ_CHECK(g.text(r, left_, left_ + 13) != std::string(14, ' '),
                        "the bar is on a row without an entry");
      }
    }
    AERO_FUZZ_CHECK(lit == (empty_ ? 0 : 1), "highlighted rows: " + std::to_string(lit));
    return inner_.read_input(timeout_ms);
  }
  void pause(int ms) override { inner_.pause(ms); }
  void bell() override { inner_.bell(); }

 private:
  rig::FakeTerminal& inner_;
  int top_, left_, bottom_;
  bool empty_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(std::string_view(reinterpret_cast<const char*>(data), size));
  rig::TempDir dir;
  const int count = in.byte() % 64;
  for (int i = 0; i < count; ++i) {
    const uint8_t flags = in.byte();
    std::string name = in.take(in.byte());
    // A host name holds any byte but "/" and NUL.
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\0', '_');
    if (name.empty() || name == "." || name == "..") continue;
    const fs::path p = dir.path() / name;
    if ((flags & 1) != 0) {
      ::mkdir(p.c_str(), 0755);
    } else {
      int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, (flags & 2) != 0 ? 0444 : 0644);
      if (fd >= 0) ::close(fd);
    }
  }
  const int top = 2 + in.byte() % 9;                      // 2-10
  const int left = 2 + in.byte() % 60;                    // 2-61
  const int bottom = std::min(23, top + in.byte() % 18);  // a height of 1-18
  const int mask = (in.byte() & 1) != 0 ? 30 : 0;

  // What the search may list: the 8.3 names matching *.MEM, directories only under mask
  // 30, and with their mark.
  std::set<std::string> listable;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (!pc::IsDosName(name) || !pc::MatchesDosPattern(name, "*.MEM")) continue;
    std::string entry = Upper(name);
    if (e.is_directory()) {
      if (mask == 0) continue;
      if (entry.size() < 12) entry += '\\';
    }
    listable.insert(entry);
  }
  const fuzz::Tree tree_before = fuzz::Snapshot(dir.path());

  rig::FakeClock clock;
  rig::FakeTerminal keys{clock};
  Checker terminal(keys, top, left, bottom, listable.empty());
  rig::RecordingSpeaker speaker{clock, keys};
  host::PosixFileSystem posix(dir.path(),
                              [](const std::string&) { return std::optional<std::string>{}; });
  Files files{posix};
  Console console{terminal, speaker};
  Keyboard keyboard{console, terminal, clock};
  for (int r = 1; r <= kScreenRows; ++r)
    console.WriteText(std::string(kScreenCols, static_cast<char>('a' + r)), r, 1, 0x4E);
  const Grid before = console.grid();

  keys.add(fuzz::StepsOf(in.rest(), kMaxKeys));
  keys.add({rig::kEsc});
  std::string chosen;
  try {
    chosen = PickFile(console, keyboard, files, "*.MEM",
                      {.SearchAttr = mask,
                       .TopRow = top,
                       .LeftCol = left,
                       .BottomRow = bottom,
                       .FrameAttr = kFrame,
                       .NormalAttr = kNormal,
                       .HighlightAttr = kHighlight,
                       .Title = " Pick "});
  } catch (const rig::ScriptEnded&) {
    fuzz::Fail("the pick list did not end on ESC");
  }

  AERO_FUZZ_CHECK(chosen.empty() || listable.count(chosen) == 1,
                  "ENTER gave \"" + chosen + "\", which the search does not list");
  const Grid& after = console.grid();
  for (int r = top - 1; r <= bottom + 1; ++r)
    for (int c = left - 1; c <= left + 14; ++c)
      AERO_FUZZ_CHECK(after.at(r, c) == before.at(r, c),
                      "cell " + std::to_string(r) + "," + std::to_string(c) + " not restored");
  AERO_FUZZ_CHECK(fuzz::Snapshot(dir.path()) == tree_before, "the directory changed");
  return 0;
}
