// What the program's own files (src/*.cpp) need of the system beside the seams: its
// arguments, its standard streams, a file read by its host path, the current directory, a new
// folder for the demo copy, its own path, and what a crash does. Declared once; each system
// has its own definitions (src/host/program_host.cpp for POSIX, src/host/win/ for Windows).
// Text is UTF-8 throughout; an error is an errno value, for std::strerror.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace aero::host {

// The program's arguments as UTF-8 (Windows: the command line as the system has it in
// UTF-16, not argv's code page), argv[0] first.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Before anything is written: a closed pipe or a file-size limit comes back from a write as
// an error, not as a signal (POSIX); the standard streams pass bytes through unchanged, with
// no CR added before an LF (Windows).
void SetUpStandardStreams();

// Whether standard input and standard output are both a terminal (or the console).
bool HasTerminal();

// Reads at most max bytes from the start of the file at path, or of standard input when path
// is empty: 0, or the errno of the failure.
int ReadFileStart(const std::string& path, size_t max, std::string& out);

// Makes dir the current directory: 0, or the errno of the failure.
int ChangeDirectory(const std::string& dir);

// A host path as given, or else the entry of its folder that differs from it only in the case
// of its letters (a system whose names ignore case finds it as given).
std::filesystem::path PathInAnyCase(const std::string& name);

// A new private folder for a demo copy, in the temporary directory ($TMPDIR, /tmp; %TEMP% on
// Windows), named aeroscribble-demo.XXXXXX. nullopt with error and the pattern it tried.
std::optional<std::filesystem::path> NewDemoFolder(std::string& tried, int& error);

// The running program's own file (argv0 made absolute where the system cannot tell).
std::filesystem::path ProgramFile(const std::string& argv0);

// A path as UTF-8 text, for a message.
std::string PathText(const std::filesystem::path& path);

// A path as the system's shell reads it back as one argument (quoted where it must be).
std::string QuotedForShell(const std::string& path);

// From now on a crash (a fatal signal, an unhandled exception) puts the terminal back, keeps
// the text an open editor holds (FileSystem::hold_text) and names on standard error where it
// went, before the program dies.
void KeepHeldTextOnCrash();

}  // namespace aero::host
