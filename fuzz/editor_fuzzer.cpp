// The notes editor on an arbitrary 1278-byte file and an arbitrary key sequence.
//
// Input: the first 1278 bytes are the file and the rest are keys (one byte a key, see
// StepOf). A shorter input is all keys, over a file of ordinary text. The editor runs on
// the rig through EditFile; before every key it reads, the screen is compared with a model
// of the editor's state stepped alongside through the same commands: the cursor on 1-1260,
// every text cell showing its byte, exactly one marked text cell and that the cursor's,
// nothing else on the screen changed but the clock. The model's image sits between guard
// bytes that no command may touch. After ESC the file holds the model's 1278 bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "editor/edit_file.h"
#include "editor/edit_loop.h"
#include "editor/screen_map.h"
#include "fuzz_support.h"

using namespace aero;

namespace {

constexpr uint8_t kTextAttr = 0x1F;    // ForeColor 15 on BackColor 1
constexpr uint8_t kCursorAttr = 0x70;  // black on light grey
constexpr size_t kMaxKeys = 3000;

static_assert(sizeof(TextImage::bytes) == 1330, "the image is 19 lines of 70 bytes");

// Lines of ordinary text, for inputs too short to carry a file.
std::string SampleFile() {
  static const char* const kLines[] = {
      "Preflight: fuel sumps, oil 6 qts, tyres, pitot cover off, static ports",
      "clear.",
      "",
      "Weather at KPAE: wind 160 at 8, visibility 10, few clouds at 2500 ft.",
      "A line that is exactly seventy characters long, no more and no less..",
      "   indented words   with   several   spaces   between   them   here",
  };
  std::string file(ImageSize, '\0');
  for (size_t n = 0; n < std::size(kLines); ++n) {
    std::string line = kLines[n];
    line.resize(LineWidth, ' ');
    file.replace(n * LineWidth, LineWidth, line);
  }
  return file;
}

constexpr uint64_t kGuard = 0x5AFE5AFE5AFE5AFEull;

// The model: the editor's state between guard words.
struct Model {
  std::array<uint64_t, 8> before;
  EditState state;
  std::array<uint64_t, 8> after;
  bool prefix = false;

  void check_guards() const {
    for (uint64_t g : before) AERO_FUZZ_CHECK(g == kGuard, "a write before the text image");
    for (uint64_t g : after) AERO_FUZZ_CHECK(g == kGuard, "a write after the text image");
  }
};

bool IsTextCell(int row, int col) {
  return row >= EditTop && row <= EditBottom && col >= EditLeft + 1 && col <= EditRight;
}

// A terminal that checks the screen against the model each time a key is asked for and
// steps the model with every key it hands out.
class Checker final : public Terminal {
 public:
  Checker(rig::FakeTerminal& inner, Model& model) : inner_(inner), model_(model) {}

  void stage(const Grid& grid, const CursorState& cursor) override { inner_.stage(grid, cursor); }
  std::optional<Input> read_input(int timeout_ms) override {
    // Polls that found no key changed nothing but the clock.
    if (stepped_) check(inner_.staged());
    stepped_ = false;
    std::optional<Input> input = inner_.read_input(timeout_ms);
    if (input && !input->key.none()) {
      step(input->key);
      stepped_ = true;
    }
    return input;
  }
  void pause(int ms) override { inner_.pause(ms); }
  void bell() override { inner_.bell(); }

  int keys_seen = 0;

 private:
  void step(Key key) {
    ++keys_seen;
    const Command command = Decode(key, model_.prefix);
    if (command == Command::Exit) return;
    Apply(model_.state, command, key.ch);
    model_.check_guards();
    const int p = model_.state.CursorPos;
    AERO_FUZZ_CHECK(p >= 1 && p <= CellCount, "cursor off the text: " + std::to_string(p));
  }

  void check(const Grid& grid) {
    if (!baseline_) {
      baseline_ = true;
      first_ = grid;
    }
    const auto& bytes = model_.state.image.bytes;
    const int cursor = model_.state.CursorPos;
    int marked = 0;
    for (int p = 1; p <= CellCount; ++p) {
      // Line n on row EditTop + n - 1, column c on screen column EditLeft + c.
      const int row = EditTop + (p - 1) / LineWidth, col = EditLeft + 1 + (p - 1) % LineWidth;
      const Cell& cell = grid.cells[(row - 1) * kScreenCols + col - 1];
      const uint8_t want = p == cursor ? kCursorAttr : kTextAttr;
      if (cell.ch == bytes[p - 1] && cell.attr == want) {
        marked += p == cursor;
        continue;
      }
      fuzz::Fail("position " + std::to_string(p) + " shows " + std::to_string(cell.ch) + "/" +
                 std::to_string(cell.attr) + ", the image holds " + std::to_string(bytes[p - 1]) +
                 " and the cursor is at " + std::to_string(cursor) + ", after " +
                 std::to_string(keys_seen) + " keys");
    }
    AERO_FUZZ_CHECK(marked == 1, "the cursor's cell is not marked");
    // Everything but the text and the clock's row stays as first drawn.
    for (int r = 1; r <= kScreenRows; ++r) {
      if (r == 3) continue;
      for (int c = 1; c <= kScreenCols; ++c) {
        if (IsTextCell(r, c)) c = EditRight + 1;
        const int k = (r - 1) * kScreenCols + c - 1;
        if (c <= kScreenCols && !(grid.cells[k] == first_.cells[k]))
          fuzz::Fail("cell " + std::to_string(r) + "," + std::to_string(c) +
                     " outside the text changed");
      }
    }
  }

  rig::FakeTerminal& inner_;
  Model& model_;
  bool baseline_ = false;
  bool stepped_ = true;
  Grid first_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool carries_file = input.size() >= static_cast<size_t>(ImageSize);
  const std::string file = carries_file ? std::string(input.substr(0, ImageSize)) : SampleFile();
  const std::string_view keys = carries_file ? input.substr(ImageSize) : input;

  rig::Machine m;
  m.dir.write("MEMO1.MEM", file);
  auto model = std::make_unique<Model>();
  model->before.fill(kGuard);
  model->after.fill(kGuard);
  std::memcpy(model->state.image.bytes.data(), file.data(), file.size());

  Checker terminal(m.terminal, *model);
  Console console(terminal, m.speaker);
  Keyboard keyboard(console, terminal, m.clock);
  App app{console, keyboard, m.files, m.printer_service, m.launcher, {}};
  app.state.CurrentFile = "MEMO1.MEM";
  app.state.ForeColor = 15;
  app.state.BackColor = 1;
  app.state.BannerText = "FUZZ";

  m.terminal.add(fuzz::StepsOf(keys, kMaxKeys));
  // Two ESCs: the first may only clear a pending ^Q.
  m.terminal.add({rig::kEsc, rig::kEsc});
  try {
    EditFile(app, app.state.CurrentFile);
  } catch (const rig::ScriptEnded&) {
    fuzz::Fail("the editor did not end on ESC");
  }

  const std::string saved = m.dir.read("MEMO1.MEM");
  AERO_FUZZ_CHECK(saved.size() == static_cast<size_t>(ImageSize),
                  "the file is " + std::to_string(saved.size()) + " bytes");
  AERO_FUZZ_CHECK(std::memcmp(saved.data(), model->state.image.bytes.data(), ImageSize) == 0,
                  "the file is not the edited image");
  AERO_FUZZ_CHECK(std::all_of(m.speaker.log.begin(), m.speaker.log.end(),
                              [](const rig::Tone& t) { return t == rig::kBeep; }),
                  "a tone other than the last line's beep: " + rig::ToneText(m.speaker.log));
  AERO_FUZZ_CHECK(m.dir.list() == std::vector<std::string>{"MEMO1.MEM"}, "another file appeared");
  return 0;
}
