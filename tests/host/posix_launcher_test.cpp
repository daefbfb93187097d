// The facts the POSIX launcher gathers for the hand-over rule: the program's kind from its
// first bytes, the emulator on PATH, the display and the drive settings.
#include "host/posix_launcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "rig/rig.h"

namespace aero::host {
namespace {

namespace fs = std::filesystem;

// Each test lays out real files in a fresh temporary directory, passes the program name, data
// path, working directory and a made-up environment to PosixLaunchFacts, and compares the fields
// it returns. The process's own PATH and display settings are not passed in. File format and
// execute permission are checked as independent facts: a script may lack the bit, and a DOS
// program may have it.
TEST(PosixLaunchFacts, TellTheProgramsKindFromItsFirstBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    fs::perms perms;
    bool host_format;
    bool executable;
  };
  // The DOS strings end at their NUL when converted to std::string, so those files hold three
  // bytes and the expected size is 3.
  const Case cases[] = {
      {"Elf",
       std::string("\x7f"
                   "ELF\x02\x01\x01",
                   7),
       fs::perms::owner_all, true, true},
      {"Script", "#!/bin/sh\nexit 0\n", fs::perms::owner_all, true, true},
      {"ScriptWithoutExecuteBit", "#!/bin/sh\n", fs::perms::owner_read, true, false},
      {"DosExe", "MZ\x10\x00", fs::perms::owner_read, false, false},
      {"DosExeWithExecuteBit", "MZ\x10\x00", fs::perms::owner_all, false, true},
      {"ComImage", "\xb4\x4c\xcd\x21", fs::perms::owner_read | fs::perms::owner_write, false,
       false},
  };
  for (const Case& c : cases) {
    rig::TempDir dir;
    dir.write("xr.exe", c.bytes);
    // Permissions come after the write, since an owner_read file could not normally be opened for
    // writing.
    fs::permissions(dir / "xr.exe", c.perms);
    // The name is asked for in capitals but stored in small letters; entry must give the spelling
    // on disk.
    const LaunchFacts facts = PosixLaunchFacts("XR.EXE", "", dir.path(), rig::EnvironmentOf({}));
    ASSERT_EQ(facts.entry, std::optional<std::string>("xr.exe")) << c.name;
    EXPECT_TRUE(facts.regular) << c.name;
    EXPECT_EQ(facts.host_format, c.host_format) << c.name;
    EXPECT_EQ(facts.executable, c.executable) << c.name;
    EXPECT_EQ(facts.head, c.bytes) << c.name;
    EXPECT_EQ(facts.size, c.bytes.size()) << c.name;
  }
}

TEST(PosixLaunchFacts, ALinkToNothingIsNoProgram) {
  rig::TempDir dir;
  // The link's name matches exactly, so only its missing target can make the entry empty.
  fs::create_symlink(dir / "gone", dir / "XR.EXE");
  EXPECT_EQ(PosixLaunchFacts("XR.EXE", "", dir.path(), rig::EnvironmentOf({})).entry, std::nullopt);
}

TEST(PosixLaunchFacts, FindTheEmulatorTheDisplayAndTheDrives) {
  rig::TempDir dir;
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "dos" / "FLY");
  dir.write("bin/dosbox-x", "#!/bin/sh\n");
  fs::permissions(dir / "bin/dosbox-x", fs::perms::owner_all);
  // Not executable: not an emulator.
  dir.write("bin/dosbox", "#!/bin/sh\n");
  fs::create_directory_symlink(dir / "dos", dir / "c-link");
  // The working directory and drives are expected with links resolved, so the temporary
  // directory's own path must be too.
  const fs::path real = fs::canonical(dir.path());
  const std::map<std::string, std::string> vars = {
      {"PATH", "/nonexistent:" + (dir / "bin").string()},
      {"SDL_VIDEODRIVER", "dummy"},
      {"DISPLAY", ""},
      {"AEROSCRIBBLE_DRIVE_C", "../../c-link"},
      {"AEROSCRIBBLE_DRIVE_E", (dir / "dos/FLY/").string()},
      {"AEROSCRIBBLE_DRIVE_F", ""},
  };
  LaunchFacts facts =
      PosixLaunchFacts("XR.EXE", "C:\\FLY\\", dir / "dos/FLY", rig::EnvironmentOf(vars));
  EXPECT_EQ(facts.entry, std::nullopt);
  EXPECT_EQ(facts.emulator, dir / "bin/dosbox-x");
  // DISPLAY is empty here, so SDL_VIDEODRIVER alone accounts for the display.
  EXPECT_TRUE(facts.display);
  EXPECT_EQ(facts.data_path, "C:\\FLY\\");
  EXPECT_EQ(facts.cwd, real / "dos/FLY");
  // A relative setting is taken from the current directory, links resolved.
  EXPECT_EQ(facts.drives['C' - 'A'], real / "dos");
  // The setting's trailing slash must be gone, because fs::path treats FLY/ and FLY as different.
  EXPECT_EQ(facts.drives['E' - 'A'], real / "dos/FLY");
  EXPECT_EQ(facts.drives['F' - 'A'], std::nullopt);
  EXPECT_EQ(facts.drives['D' - 'A'], std::nullopt);

  // Without PATH, the dosbox-x still in bin is not found.
  facts = PosixLaunchFacts("XR.EXE", "", dir.path(),
                           rig::EnvironmentOf({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}));
  EXPECT_FALSE(facts.display);
  EXPECT_EQ(facts.emulator, std::nullopt);
  EXPECT_TRUE(PosixLaunchFacts("XR.EXE", "", dir.path(),
                               rig::EnvironmentOf({{"WAYLAND_DISPLAY", "wayland-0"}}))
                  .display);
}

}  // namespace
}  // namespace aero::host
