// The hand-over rule: which program, which emulator, which command line, decided from facts
// alone.
#include "host/launch_plan.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace aero::host {
namespace {

namespace fs = std::filesystem;

// The array holds zero bytes, so its length has to come from sizeof less the closing zero: 10
// bytes. Built as a plain C string, the header would end after three.
constexpr char kMz[] = "MZ\x2c\x00\x01\x00\x00\x00\x02\x00";

// The facts of a DOS XR.EXE in /work/fly, with DOSBox at /usr/bin/dosbox and a display.
LaunchFacts DosFacts() {
  // The fields not set here keep their defaults, and cases below count on that: the host program
  // without an execute bit fails only because executable starts out false.
  LaunchFacts facts;
  facts.entry = "XR.EXE";
  facts.regular = true;
  facts.head = std::string(kMz, sizeof kMz - 1);
  facts.size = 600;
  facts.emulator = "/usr/bin/dosbox";
  facts.display = true;
  facts.cwd = "/work/fly";
  return facts;
}

// Each case starts from fresh DosFacts and changes only what it tests, so no case depends on
// another. The expected errors also fix which check comes first: a missing entry gives 2 even when
// there is no emulator either, while every other refusal here gives 5.
TEST(LaunchPlan, ChoosesTheProgramOrSaysWhatWasMissing) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; one that captured a
    // variable would not convert to it.
    void (*change)(LaunchFacts&);
    LaunchPlan::Kind kind;
    int error;
    const char* missing;  // a part of the line on stderr; "" for none
  };
  const Case cases[] = {
      {"DosProgramUnderDosbox", [](LaunchFacts&) {}, LaunchPlan::Kind::kProgram, 0, ""},
      {"SettingWinsOverADosProgram", [](LaunchFacts& f) { f.command_line = "run-xr"; },
       LaunchPlan::Kind::kCommandLine, 0, ""},
      {"EmptySettingCountsAsUnset", [](LaunchFacts& f) { f.command_line = ""; },
       LaunchPlan::Kind::kProgram, 0, ""},
      {"Missing", [](LaunchFacts& f) { f.entry.reset(); }, LaunchPlan::Kind::kFail, 2, ""},
      {"MissingWithoutEmulatorIsStillMissing",
       [](LaunchFacts& f) {
         f.entry.reset();
         f.emulator.reset();
       },
       LaunchPlan::Kind::kFail, 2, ""},
      {"Directory", [](LaunchFacts& f) { f.regular = false; }, LaunchPlan::Kind::kFail, 5,
       "XR.EXE is not a file"},
      {"NoEmulator", [](LaunchFacts& f) { f.emulator.reset(); }, LaunchPlan::Kind::kFail, 5,
       "no DOSBox was found on PATH"},
      {"NoDisplay", [](LaunchFacts& f) { f.display = false; }, LaunchPlan::Kind::kFail, 5,
       "no display"},
      {"HostProgram",
       [](LaunchFacts& f) {
         // With the emulator and the display taken away as well, the plan can succeed only if a
         // host program is started without asking for either.
         f.host_format = true;
         f.executable = true;
         f.emulator.reset();
         f.display = false;
       },
       LaunchPlan::Kind::kProgram, 0, ""},
      {"HostProgramWithoutExecuteBit", [](LaunchFacts& f) { f.host_format = true; },
       LaunchPlan::Kind::kFail, 5, "no execute permission"},
      {"ExecutableDosProgramStillGoesToDosbox", [](LaunchFacts& f) { f.executable = true; },
       LaunchPlan::Kind::kProgram, 0, ""},
      {"ComImage",
       [](LaunchFacts& f) {
         // There is no MZ or ZM mark here, so these four bytes can pass only as a COM image, which
         // has no header and is limited by its size.
         f.head = "\xb4\x4c\xcd\x21";
         f.size = 4;
       },
       LaunchPlan::Kind::kProgram, 0, ""},
      {"TooLargeForACom",
       [](LaunchFacts& f) {
         // The size is one byte past the limit, and without an MZ header nothing else can make
         // this a DOS program.
         f.head = "data";
         f.size = kLargestComImage + 1;
       },
       LaunchPlan::Kind::kFail, 5, "neither a program of this system nor a DOS program"},
      {"EmptyFile",
       [](LaunchFacts& f) {
         // Zero is below the COM size limit, so an empty file has to be refused in its own right.
         f.head = "";
         f.size = 0;
       },
       LaunchPlan::Kind::kFail, 5, "neither"},
      {"QuoteInTheDirectory", [](LaunchFacts& f) { f.cwd = "/work/a\"b"; }, LaunchPlan::Kind::kFail,
       5, "quote mark"},
  };
  for (const Case& c : cases) {
    LaunchFacts facts = DosFacts();
    c.change(facts);
    const LaunchPlan plan = PlanLaunch("XR.EXE", facts);
    EXPECT_EQ(plan.kind, c.kind) << c.name;
    EXPECT_EQ(plan.error, c.error) << c.name;
    // Searching for an empty text succeeds at position 0 of any string, so "nothing missing" needs
    // a comparison of its own.
    if (*c.missing != 0) {
      EXPECT_NE(plan.missing.find(c.missing), std::string::npos) << c.name << ": " << plan.missing;
    } else {
      EXPECT_EQ(plan.missing, "") << c.name;
    }
  }
}

TEST(LaunchPlan, StartsAHostProgramByItsPathAloneAndTheSettingAsItStands) {
  LaunchFacts facts = DosFacts();
  // The entry is spelled otherwise than the name asked for. The path must take the entry's
  // spelling, since XR.EXE and xr.exe can be two files on the host.
  facts.entry = "xr.exe";
  facts.host_format = true;
  facts.executable = true;
  LaunchPlan plan = PlanLaunch("XR.EXE", facts);
  const fs::path program = fs::path("/work/fly") / "xr.exe";
  EXPECT_EQ(plan.program, program);
  EXPECT_EQ(plan.argv, std::vector<std::string>{program.string()});

  // The facts still describe a runnable host program. The quotes, the semicolon and the $? must
  // come back untouched, neither split nor expanded.
  facts.command_line = "dosemu -E 'xr.exe' ; echo $?";
  plan = PlanLaunch("XR.EXE", facts);
  EXPECT_EQ(plan.command_line, "dosemu -E 'xr.exe' ; echo $?");
}

// The emulator's command line for a data path, drive settings and a current directory.
TEST(LaunchPlan, MountsTheDataDriveAndStartsWhereThisProgramRan) {
  struct Case {
    const char* name;
    const char* data_path;
    std::vector<std::pair<char, const char*>> settings;
    const char* cwd;
    std::vector<std::string> commands;  // after "-noautoexec", without the "-c"s
  };
  // Mapped drives are mounted in letter order, so E listed before C still gives C first. The
  // current directory is then reached through the drive that holds it: /dos/FLY/data under C as
  // /dos/ becomes CD \FLY\data. Where no drive holds it, or a folder on the way has no DOS name,
  // it gets the first free letter.
  const Case cases[] = {
      {"NoSettingIsTheCurrentDirectory",
       "",
       {},
       "/work/fly",
       {"MOUNT C \"/work/fly\"", "C:", "XR.EXE", "EXIT"}},
      {"TheDataPathsLetter",
       "d:\\FLY\\",
       {},
       "/work/fly",
       {"MOUNT D \"/work/fly\"", "D:", "XR.EXE", "EXIT"}},
      {"AMappedDriveHoldingTheCurrentDirectory",
       "C:\\FLY\\",
       {{'C', "/dos"}},
       "/dos/FLY",
       {"MOUNT C \"/dos\"", "C:", "CD \\FLY", "XR.EXE", "EXIT"}},
      {"AMappedDriveWrittenWithASlashAtItsEnd",
       "C:\\",
       {{'C', "/dos/"}},
       "/dos/FLY/data",
       {"MOUNT C \"/dos/\"", "C:", "CD \\FLY\\data", "XR.EXE", "EXIT"}},
      {"TheMappedRootItself",
       "C:\\FLY\\",
       {{'C', "/dos"}},
       "/dos",
       {"MOUNT C \"/dos\"", "C:", "XR.EXE", "EXIT"}},
      {"AnotherMappedDriveHoldsIt",
       "C:\\FLY\\",
       {{'E', "/e"}, {'C', "/dos"}},
       "/e/XR",
       {"MOUNT C \"/dos\"", "MOUNT E \"/e\"", "E:", "CD \\XR", "XR.EXE", "EXIT"}},
      {"OutsideEveryDriveGetsTheFirstFreeLetter",
       "C:\\FLY\\",
       {{'C', "/dos"}, {'D', "/d"}},
       "/home/pilot",
       {"MOUNT C \"/dos\"", "MOUNT D \"/d\"", "MOUNT E \"/home/pilot\"", "E:", "XR.EXE", "EXIT"}},
      {"ALongNameOnTheWayIsMountedItself",
       "C:\\",
       {{'C', "/dos"}},
       "/dos/Flight Plans",
       {"MOUNT C \"/dos\"", "MOUNT D \"/dos/Flight Plans\"", "D:", "XR.EXE", "EXIT"}},
      {"APrefixOfANameIsNotItsFolder",
       "C:\\",
       {{'C', "/dos"}},
       "/dosfly",
       {"MOUNT C \"/dos\"", "MOUNT D \"/dosfly\"", "D:", "XR.EXE", "EXIT"}},
      {"ARelativeDataPathKeepsTheCurrentDrive",
       "DATA\\",
       {{'C', "/dos"}},
       "/dos/FLY",
       {"MOUNT C \"/dos\"", "C:", "CD \\FLY", "XR.EXE", "EXIT"}},
  };
  for (const Case& c : cases) {
    LaunchFacts facts = DosFacts();
    facts.data_path = c.data_path;
    facts.cwd = c.cwd;
    // The letter becomes an index, 'C' - 'A' being 2, so the table has to use capital letters.
    for (auto [letter, dir] : c.settings) facts.drives[letter - 'A'] = fs::path(dir);
    const LaunchPlan plan = PlanLaunch("XR.EXE", facts);
    ASSERT_EQ(plan.kind, LaunchPlan::Kind::kProgram) << c.name << ": " << plan.missing;
    EXPECT_EQ(plan.program, fs::path("/usr/bin/dosbox"));
    // Each command is an argument pair of its own; four commands make 2 + 4 * 2 = 10 entries.
    std::vector<std::string> expected = {"/usr/bin/dosbox", "-noautoexec"};
    for (const std::string& command : c.commands) {
      expected.push_back("-c");
      expected.push_back(command);
    }
    EXPECT_EQ(plan.argv, expected) << c.name;
  }
}

TEST(LaunchPlan, TellsDosProgramsByTheirHeader) {
  struct Case {
    std::string head;
    std::uintmax_t size;
    bool host_format;
    bool dos;
  };
  // The same MZ start counts as DOS or not by host_format alone. The ELF literal is in two pieces
  // because the hex escape would otherwise take in the E as another digit.
  const Case cases[] = {
      {"MZ\x90", 5000, false, true},
      {"ZM\x90", 5000, false, true},
      {"MZ\x90", 5000, true, false},  // a Windows program
      {"\xe9\x10\x00", 3, false, true},
      {"\xe9", kLargestComImage, false, true},
      {"\xe9", kLargestComImage + 1, false, false},
      {"#!/bin/sh\n", 20, true, false},
      {"\x7f"
       "ELF",
       900, true, false},
      {"", 0, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDosProgram(c.head, c.size, c.host_format), c.dos) << c.head << " " << c.size;
  }
}

TEST(LaunchPlan, FindsTheFirstEmulatorOfTheListOnAbsolutePathEntriesOnly) {
  // Absolute on this system: "/" here, a drive's root on another.
  const fs::path root = fs::current_path().root_path();
  const std::string opt = (root / "opt/bin").string(), usr = (root / "usr/bin").string();
  // The two relative paths are present on purpose: a search that accepted an empty, "bin" or "."
  // entry would find them and fail the test.
  const std::set<fs::path> present = {root / "opt/bin/dosbox-x", root / "usr/bin/dosbox",
                                      "bin/dosbox", "dosbox"};
  auto runnable = [&](const fs::path& p) { return present.count(p) != 0; };
  const std::vector<std::string> names(kDosEmulators.begin(), kDosEmulators.end());
  // The order of names outranks the order of the path: opt comes first and has dosbox-x, yet
  // dosbox in usr is chosen.
  EXPECT_EQ(FindOnPath(opt + ";" + usr, ';', names, runnable), root / "usr/bin/dosbox");
  EXPECT_EQ(FindOnPath(opt, ';', names, runnable), root / "opt/bin/dosbox-x");
  EXPECT_EQ(FindOnPath(";bin;.;" + (root / "sbin").string(), ';', names, runnable), std::nullopt);
  EXPECT_EQ(FindOnPath("", ';', names, runnable), std::nullopt);
}

}  // namespace
}  // namespace aero::host
