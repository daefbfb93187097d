// " Main Menu " with a DOS XR.EXE and no setting: the real program hands over to DOSBox, which
// runs a DOS program of a few bytes built here, with the data's drive mounted and the
// current directory where the program ran; without DOSBox, or without a display for it, the
// error trap's code 75 and one line on stderr at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/pty_screen.h"
#include "e2e/scratch.h"
#include "e2e/screen_checks.h"

namespace aero::e2e {
namespace {

namespace fs = std::filesystem;

// DOSBox's start and end take about a second; a busy machine is given far longer.
constexpr int kDosboxMs = 60000;

void Put16(std::string& bytes, size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value & 0xff);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

// A DOS program that creates file (a DOS name), writes text into it and ends with status 0:
// a COM image, or the same code behind an MZ header.
std::string DosProgram(bool exe, const std::string& file, const std::string& text) {
  // push cs / pop ds; create (3Ch), write (40h), close (3Eh); on a failed create straight to
  // the end (4Ch). The name and the text follow the 34 bytes of code.
  std::string code(
      "\x0e\x1f\xb4\x3c\x31\xc9\xba\x00\x00\xcd\x21\x72\x10\x89\xc3\xb4\x40\xb9\x00\x00"
      "\xba\x00\x00\xcd\x21\xb4\x3e\xcd\x21\xb8\x00\x4c\xcd\x21",
      34);
  const unsigned origin = exe ? 0 : 0x100;
  const unsigned name_at = origin + 34;
  Put16(code, 7, name_at);
  Put16(code, 18, static_cast<unsigned>(text.size()));
  Put16(code, 21, name_at + static_cast<unsigned>(file.size()) + 1);
  code += file + std::string(1, '\0') + text;
  if (!exe) return code;
  // A header of two paragraphs, no relocations, 64 KiB more for the stack at its top.
  std::string header(32, '\0');
  header[0] = 'M';
  header[1] = 'Z';
  const unsigned size = 32 + static_cast<unsigned>(code.size());
  Put16(header, 2, size % 512);
  Put16(header, 4, (size + 511) / 512);
  Put16(header, 8, 2);
  Put16(header, 10, 0x1000);
  Put16(header, 12, 0xffff);
  Put16(header, 16, 0xfffe);
  Put16(header, 24, 0x1c);
  return header + code;
}

// The first directory of PATH holding dosbox, or nullopt.
std::optional<fs::path> DosboxDir() {
  const char* path = std::getenv("PATH");
  std::string list = path ? path : "";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const fs::path dir = list.substr(start, end - start);
    if (!dir.empty() && access((dir / "dosbox").c_str(), X_OK) == 0) return dir;
    start = end + 1;
  }
  return std::nullopt;
}

void Configure(const Scratch& scratch, const std::string& folder, const std::string& data_path) {
  scratch.write((folder.empty() ? "" : folder + "/") + "XRPARM.OVL",
                "\"" + data_path + "\"\r\nx\r\nx\r\nx\r\n\"DOS\"\r\n15\r\n1\r\nx\r\n");
}

PtyScreen::Options Program(const Scratch& scratch, const fs::path& cwd,
                           std::vector<std::pair<std::string, std::string>> env) {
  PtyScreen::Options options;
  options.program = AERO_BINARY;
  options.cwd = cwd;
  // DOSBox keeps its settings file under HOME; no window opens with the dummy drivers.
  fs::create_directories(scratch.state_dir() / "home");
  options.env = {{"TERM", "xterm-256color"},
                 {"LC_ALL", "C.UTF-8"},
                 {"AEROSCRIBBLE_MAIN_PROGRAM", ""},
                 {"XDG_STATE_HOME", scratch.state_dir().string()},
                 {"HOME", (scratch.state_dir() / "home").string()},
                 {"DISPLAY", ""},
                 {"WAYLAND_DISPLAY", ""},
                 {"SDL_VIDEODRIVER", "dummy"},
                 {"SDL_AUDIODRIVER", "dummy"}};
  // Each setting once: the child would see the first of two.
  for (auto& [name, value] : env) {
    auto same = [&](const auto& e) { return e.first == name; };
    options.env.erase(std::remove_if(options.env.begin(), options.env.end(), same),
                      options.env.end());
    options.env.emplace_back(name, value);
  }
  return options;
}

TEST(DosMainProgram, RunsUnderDosboxOnTheDataDriveFromTheCurrentDirectory) {
  if (!DosboxDir()) GTEST_SKIP() << "dosbox is not installed";
  struct Case {
    const char* name;
    bool exe;
    const char* drive_c;  // AEROSCRIBBLE_DRIVE_C below the scratch directory; nullptr: unset
    const char* folder;   // where the program starts, below the scratch directory
    const char* data_path;
    const char* writes;    // the DOS name XR.EXE creates
    const char* lands_in;  // where that file must be, below the scratch directory
  };
  const Case cases[] = {
      {"ComImageOnTheCurrentDirectory", false, nullptr, "", "", "OUT.TXT", "OUT.TXT"},
      {"ExeOnTheMappedDataDrive", true, ".", "FLY", "C:\\FLY\\", "C:\\FLY\\OUT.TXT", "FLY/OUT.TXT"},
      {"LongFolderNameMountedOnItsOwn", false, ".", "Flight Plans", "C:\\", "OUT.TXT",
       "Flight Plans/OUT.TXT"},
  };
  for (const Case& c : cases) {
    Scratch scratch(Scratch::Access::kEveryone);
    const fs::path cwd = scratch.dir() / c.folder;
    Configure(scratch, c.folder, c.data_path);
    scratch.write((*c.folder ? std::string(c.folder) + "/" : "") + "xr.exe",
                  DosProgram(c.exe, c.writes, "written under DOS"));
    std::vector<std::pair<std::string, std::string>> env;
    if (c.drive_c) env.emplace_back("AEROSCRIBBLE_DRIVE_C", (scratch.dir() / c.drive_c).string());
    PtyScreen screen(Program(scratch, cwd, env));
    ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP")) << c.name;
    screen.send("m");
    EXPECT_EQ(screen.wait_exit(kDosboxMs), 0) << c.name << "\n" << screen.output();
    EXPECT_EQ(scratch.read(c.lands_in), "written under DOS") << c.name << "\n" << screen.output();
  }
}

TEST(DosMainProgram, WithoutDosboxOrADisplayIsCode75AndOneLineAtTheEnd) {
  struct Case {
    const char* name;
    bool dosbox_on_path;
    const char* video_driver;
    int tries;
    const char* line;
  };
  const Case cases[] = {
      {"NoDosbox", false, "dummy", 2,
       "aeroscribble: XR.EXE is a DOS program, and no DOSBox was found on PATH"},
      {"NoDisplay", true, "", 1,
       "aeroscribble: XR.EXE is a DOS program, and DOSBox has no display for its window"},
  };
  for (const Case& c : cases) {
    Scratch scratch(Scratch::Access::kEveryone);
    Configure(scratch, "", "");
    scratch.write("XR.EXE", DosProgram(false, "OUT.TXT", "not run"));
    // A DOSBox of the test's own, which must never start.
    scratch.write("bin/dosbox", "#!/bin/sh\necho started > started.txt\n");
    fs::permissions(scratch.path("bin/dosbox"), fs::perms::owner_all);
    scratch.write("empty/.keep", "");
    const fs::path bin = scratch.path(c.dosbox_on_path ? "bin" : "empty");
    PtyScreen screen(Program(scratch, scratch.dir(),
                             {{"PATH", bin.string()}, {"SDL_VIDEODRIVER", c.video_driver}}));
    ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP")) << c.name;
    // Each try says it on the screen; the line at the end comes once.
    for (int i = 0; i < c.tries; ++i) {
      screen.send("m");
      ASSERT_TRUE(Shows(screen, 12, "Path File Access Error Occurred")) << c.name;
      ASSERT_TRUE(Shows(screen, 1, "AEROSCRIBBLE HELP")) << c.name;
    }
    EXPECT_EQ(screen.output().find("aeroscribble: "), std::string::npos) << c.name;
    screen.send("d");
    EXPECT_EQ(screen.wait_exit(), 0) << c.name;
    const std::string& out = screen.output();
    const size_t at = out.find(c.line);
    EXPECT_NE(at, std::string::npos) << c.name << "\n" << out;
    EXPECT_EQ(out.find(c.line, at + 1), std::string::npos) << c.name;
    EXPECT_FALSE(scratch.exists("started.txt")) << c.name;
    EXPECT_FALSE(scratch.exists("OUT.TXT")) << c.name;
  }
}

}  // namespace
}  // namespace aero::e2e
