// The hand-over on Windows: what the launcher finds (the program's kind, DOSBox on PATH or
// where its installers put it, the data path's drive), the command line it writes, and a
// program run to its end.
#include "host/win/win_launcher.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace aero::host {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the temporary directory, removed at the end.
class Scratch {
 public:
  Scratch() {
    // The process id keeps apart test programs running at once, the count keeps apart the folders
    // of one run.
    dir_ = fs::temp_directory_path() /
           ("aero-win-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count_));
    fs::create_directories(dir_);
  }
  ~Scratch() {
    // With an error code, remove_all reports a failure (a file still open, say) instead of
    // throwing, which in a destructor would end the program.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }
  void write(const fs::path& name, const std::string& bytes) const {
    fs::create_directories((dir_ / name).parent_path());
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before the launcher looks at it.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

 private:
  static inline int count_ = 0;
  fs::path dir_;
};

// The closure owns its copy of the map, so it may outlive the argument. Names match by exact case,
// and a variable set to "" is told from one that is absent.
Environment EnvOf(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// This test program: a Windows program to copy.
fs::path Self() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

TEST(WindowsLauncher, TellsWindowsProgramsFromDosPrograms) {
  struct Case {
    const char* name;
    std::string bytes;  // empty: a copy of this program
    bool host_format;
    bool dos;
  };
  // The 32-bit little-endian offset at 0x3C reads 0x40, inside the 600 bytes, but only zeros stand
  // there instead of a PE signature. Replacing two bytes with two keeps the size at 600.
  std::string dos_exe(600, '\0');
  dos_exe.replace(0, 2, "MZ");
  dos_exe[0x3C] = 0x40;  // an offset past the header that leads to no PE header
  const Case cases[] = {
      {"WindowsProgram", "", true, false},
      {"DosExe", dos_exe, false, true},
      {"ComImage", "\xb4\x4c\xcd\x21", false, true},
  };
  for (const Case& c : cases) {
    // Each case has its own folder and the same file name, so only the content can change the
    // answer.
    Scratch scratch;
    if (c.bytes.empty()) {
      fs::copy_file(Self(), scratch.dir() / "xr.exe");
    } else {
      scratch.write("xr.exe", c.bytes);
    }
    // The name is asked for in capitals while the disk holds "xr.exe"; the entry must come back as
    // the disk spells it.
    const LaunchFacts facts = WindowsLaunchFacts("XR.EXE", "", scratch.dir(), EnvOf({}));
    ASSERT_EQ(facts.entry, std::optional<std::string>("xr.exe")) << c.name;
    EXPECT_TRUE(facts.regular) << c.name;
    EXPECT_EQ(facts.host_format, c.host_format) << c.name;
    EXPECT_EQ(facts.executable, c.host_format) << c.name;
    EXPECT_EQ(IsDosProgram(facts.head, facts.size, facts.host_format), c.dos) << c.name;
    EXPECT_TRUE(facts.display) << c.name;
  }
}

TEST(WindowsLauncher, FindsDosboxOnPathThenWhereItsInstallersPutIt) {
  Scratch scratch;
  scratch.write("bin/dosbox-x.exe", "x");
  scratch.write("Programs/DOSBox-0.74-3/DOSBox.exe", "x");
  scratch.write("Programs/DOSBox-X/dosbox-x.exe", "x");
  scratch.write("Programs/Games/dosbox.exe", "x");
  const std::string bin = (scratch.dir() / "bin").string();
  // The relative PATH entry comes first and must not stop the search from reaching bin.
  LaunchFacts facts =
      WindowsLaunchFacts("XR.EXE", "", scratch.dir(), EnvOf({{"PATH", "relative;" + bin}}));
  EXPECT_EQ(facts.emulator, scratch.dir() / "bin" / "dosbox-x.exe");

  // An empty PATH leaves only the installers' folders. Two of them hold a DOSBox, and the one in
  // DOSBox-0.74-3 is expected.
  facts = WindowsLaunchFacts(
      "XR.EXE", "", scratch.dir(),
      EnvOf({{"PATH", ""}, {"ProgramFiles", (scratch.dir() / "Programs").string()}}));
  ASSERT_TRUE(facts.emulator.has_value());
  EXPECT_TRUE(fs::equivalent(*facts.emulator, scratch.dir() / "Programs/DOSBox-0.74-3/DOSBox.exe"));
  // Both roots hold a DOSBox program directly, not in a DOSBox folder below them, and that does
  // not count as installed.
  EXPECT_EQ(FindInstalledDosbox({scratch.dir() / "bin", scratch.dir() / "Programs/Games"}),
            std::nullopt);
}

TEST(WindowsLauncher, TheDataPathsDriveIsTheRealOneUnlessMapped) {
  Scratch scratch;
  // A lower-case drive letter fills the same slot as a capital: 'D' - 'A' is 3. Slot 2, for C,
  // stays empty as the path does not name it.
  LaunchFacts facts = WindowsLaunchFacts("XR.EXE", "d:\\FLY\\", scratch.dir(), EnvOf({}));
  EXPECT_EQ(facts.drives['D' - 'A'], fs::path("D:\\"));
  EXPECT_EQ(facts.drives['C' - 'A'], std::nullopt);
  facts = WindowsLaunchFacts("XR.EXE", "D:\\FLY\\", scratch.dir(),
                             EnvOf({{"AEROSCRIBBLE_DRIVE_D", scratch.dir().string()}}));
  ASSERT_TRUE(facts.drives['D' - 'A'].has_value());
  EXPECT_TRUE(fs::equivalent(*facts.drives['D' - 'A'], scratch.dir()));
}

TEST(WindowsLauncher, WritesACommandLineThatParsesBackIntoTheArguments) {
  struct Case {
    std::vector<std::string> argv;
    std::string line;
  };
  // Only an argument that is empty or holds a blank, a tab or a quote is put in quotes. Inside
  // them a quote gets a backslash and the backslashes right before it are doubled, so FLY\"
  // becomes FLY\\\". Other backslashes stay single, as in a\\b.
  const Case cases[] = {
      {{"C:\\DOSBox\\DOSBox.exe", "-noautoexec"}, "C:\\DOSBox\\DOSBox.exe -noautoexec"},
      {{"C:\\Program Files\\DOSBox\\DOSBox.exe"}, "\"C:\\Program Files\\DOSBox\\DOSBox.exe\""},
      {{"x", "MOUNT C \"C:\\FLY\\\""}, "x \"MOUNT C \\\"C:\\FLY\\\\\\\"\""},
      {{"x", "a\\\\b"}, "x a\\\\b"},
      {{"x", "end\\ "}, "x \"end\\ \""},
      {{"x", "end\\\\", ""}, "x end\\\\ \"\""},
      {{"x", "tab\there"}, "x \"tab\there\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowsCommandLine(c.argv), c.line);
    // What the system's own parsing makes of it.
    int argc = 0;
    // Widening char by char is right only for ASCII, which all the cases are.
    const std::wstring wide(c.line.begin(), c.line.end());
    LPWSTR* parsed = CommandLineToArgvW(wide.c_str(), &argc);
    ASSERT_NE(parsed, nullptr);
    ASSERT_EQ(argc, static_cast<int>(c.argv.size())) << c.line;
    // Starts at 1 because CommandLineToArgvW reads the program name by simpler rules than the
    // rest.
    for (int i = 1; i < argc; ++i) {
      const std::wstring arg = parsed[i];
      EXPECT_EQ(std::string(arg.begin(), arg.end()), c.argv[i]) << c.line;
    }
    LocalFree(parsed);
  }
}

TEST(WindowsLauncher, RunsAProgramToItsEndAndTellsAMissingOne) {
  Scratch scratch;
  uint32_t error = 0;
  // /d keeps cmd from running the machine's AutoRun commands, which could disturb the exit code.
  EXPECT_EQ(RunAndWait({}, "cmd.exe /d /c exit 7", scratch.dir(), error), 7u);
  EXPECT_EQ(RunAndWait(scratch.dir() / "missing.exe", "missing.exe", scratch.dir(), error),
            std::nullopt);
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace aero::host
