// The whole program on an arbitrary key stream, over a data directory seeded with memos
// and help files of every length, a read-only memo, a directory named like a memo and a
// name that is not 8.3.
//
// Input: byte 0 chooses how XRPARM.OVL spells the data directory and how the printer and
// XR.EXE behave; every further byte is one key (see StepOf), at most kMaxKeys of them.
// What must hold when the run ends (the keys ran out, the program ended or handed over):
// nothing outside the data directory was created, changed or removed; the read-only memo
// is as it was; every file the program wrote in the data directory is at least 1278 bytes
// long, and a longer one kept the bytes from 1278 on of the file it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "host/posix_file_system.h"
#include "shell/startup.h"

using namespace aero;
namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxKeys = 2000;
constexpr size_t kImage = 1278;

// The ways XRPARM.OVL may name the one data directory DATA under the current directory.
constexpr const char* kDataPaths[] = {"DATA\\",           "C:\\DATA\\", "data/",
                                      ".\\DATA\\",        "\\DATA\\",   "c:data\\",
                                      "DATA\\..\\DATA\\", "Data\\"};

std::string Pattern(size_t n, char first) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(first + i % 23));
  return s;
}

void Write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The world the program starts in: root/cwd is its current directory, root/cwd/DATA the
// data directory; everything else is outside it.
void Seed(const fs::path& root, const std::string& data_path) {
  const fs::path cwd = root / "cwd", data = cwd / "DATA";
  fs::create_directories(data / "SUB.MEM");
  fs::create_directories(cwd / "SIB");
  Write(root / "ABOVE.MEM", Pattern(kImage, 'a'));
  Write(cwd / "OUTSIDE.MEM", Pattern(kImage, 'b'));
  Write(cwd / "HHELP.HLP", Pattern(kImage, 'c'));
  Write(cwd / "SIB" / "OTHER.MEM", Pattern(kImage, 'd'));
  Write(cwd / "XRPARM.OVL",
        "\"" + data_path + "\"\r\nX2\r\nX3\r\nX4\r\n\"FUZZ BANNER\"\r\n15\r\n1\r\nX8\r\n");

  Write(data / "MEMO1.MEM", Pattern(kImage, 'A'));
  Write(data / "LONG.MEM", Pattern(3000, 'B'));
  Write(data / "SHORT.MEM", Pattern(100, 'C'));
  Write(data / "EMPTY.MEM", "");
  Write(data / "lower.mem", Pattern(500, 'D'));
  Write(data / "LONGNAME1.MEM", Pattern(kImage, 'E'));
  Write(data / "HHELP.HLP", Pattern(kImage, 'F'));
  Write(data / "AHELP.HLP", Pattern(2000, 'G'));
  Write(data / "RO.MEM", Pattern(kImage, 'H'));
  fs::permissions(data / "RO.MEM", fs::perms(0444));
}

bool IsUpperDosName(const std::string& name) {
  if (!pc::IsDosName(name)) return false;
  for (char c : name)
    if (c >= 'a' && c <= 'z') return false;
  return true;
}

void CheckData(const fuzz::Tree& before, const fuzz::Tree& after) {
  const auto ro = after.find("RO.MEM");
  AERO_FUZZ_CHECK(ro != after.end() && ro->second == before.at("RO.MEM"), "RO.MEM changed");
  for (const auto& [name, entry] : after) {
    const auto old = before.find(name);
    if (old != before.end() && old->second == entry) continue;
    AERO_FUZZ_CHECK(old != before.end() || IsUpperDosName(name), "the program made " + name);
    AERO_FUZZ_CHECK(entry.kind == 'f', name + " is new and no file");
    // A renamed memo is a file of before under a new name.
    bool renamed = false;
    for (const auto& [was, e] : before) renamed = renamed || (e == entry);
    if (renamed) continue;
    AERO_FUZZ_CHECK(entry.bytes.size() >= kImage,
                    name + " was written with " + std::to_string(entry.bytes.size()) + " bytes");
    if (entry.bytes.size() == kImage) continue;
    // Longer than the image: it is a file of before, edited in its first 1278 bytes.
    bool tail_kept = false;
    for (const auto& [was, e] : before)
      tail_kept = tail_kept || (e.bytes.size() == entry.bytes.size() &&
                                e.bytes.compare(kImage, std::string::npos, entry.bytes, kImage,
                                                std::string::npos) == 0);
    AERO_FUZZ_CHECK(tail_kept, name + " lost the bytes after its first 1278");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t setup = data[0];
  const std::string_view keys(reinterpret_cast<const char*>(data) + 1, size - 1);

  rig::TempDir root;
  // The history and its fallback, apart from the world the program sees, gone with the input.
  rig::TempDir state;
  Seed(root.path(), kDataPaths[setup % std::size(kDataPaths)]);
  const fuzz::Tree outside_before = fuzz::Snapshot(root.path(), "cwd/DATA");
  const fuzz::Tree data_before = fuzz::Snapshot(root.path() / "cwd" / "DATA");

  rig::FakeClock clock;
  rig::FakeTerminal terminal{clock};
  rig::RecordingSpeaker speaker{clock, terminal};
  rig::RecordingPrinter printer;
  printer.is_ready = (setup & 0x08) == 0;
  if ((setup & 0x30) == 0x10) printer.fail_code = ErrorCode::kDeviceFault;
  if ((setup & 0x30) == 0x20) printer.fail_code = ErrorCode::kOutOfPaper;
  rig::FakeLauncher launcher;
  launcher.result = (setup & 0xC0) == 0x40 ? 5 : (setup & 0xC0) == 0x80 ? 0 : 2;
  host::PosixFileSystem posix(root.path() / "cwd",
                              [&](const std::string& key) -> std::optional<std::string> {
                                if (key == "XDG_STATE_HOME") return (state / "state").string();
                                if (key == "TMPDIR") return (state / "tmp").string();
                                return std::nullopt;
                              });
  Console console{terminal, speaker};
  Keyboard keyboard{console, terminal, clock};
  Files files{posix};
  PrinterService printer_service{printer};
  App app{console, keyboard, files, printer_service, launcher, {}};

  terminal.add(fuzz::StepsOf(keys, kMaxKeys));
  try {
    RunProgram(app);
  } catch (const rig::ScriptEnded&) {
  } catch (const rig::HandedOver&) {
  }

  // AERO_FUZZ_SHOW=1 shows where an input left the program, for looking into findings.
  if (std::getenv("AERO_FUZZ_SHOW") != nullptr)
    std::fprintf(stderr, "%s%s\n", fuzz::ScreenText(console.grid()).c_str(),
                 rig::ToneText(speaker.log).c_str());

  // Read-only files are made writable again by TempDir's clean-up, after these checks.
  const fuzz::Tree outside_after = fuzz::Snapshot(root.path(), "cwd/DATA");
  AERO_FUZZ_CHECK(outside_after == outside_before,
                  "outside the data directory:\n" + fuzz::TreeDiff(outside_before, outside_after));
  CheckData(data_before, fuzz::Snapshot(root.path() / "cwd" / "DATA"));
  return 0;
}
