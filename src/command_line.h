// The command line: what a user types after `aeroscribble`, read the way nano and less read
// theirs. The forms that end at once (--help, --version, --text, --find, --import, a usage
// error) need no terminal; DIR and --demo lead to the screens.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace aero {

// What the command line asks for.
struct CommandRequest {
  enum class Action {
    kStart,
    kHelp,
    kVersion,
    kText,
    kDemo,
    kFind,
    kImport,
    kUsageError,
    kHistory,
    kRestore
  };
  Action action = Action::kStart;
  std::string operand;        // kStart: the directory to start in (empty: the current one);
                              // kText: the file to show; kFind: the directory to search (empty: the
                              // current one); kImport: the memo's name; kHistory: the file or
                              // directory whose history is listed (empty: the current
                              // directory); kRestore: the file
  std::string error;          // kUsageError: what was wrong, one line without the program's name
  std::string argument = "";  // kFind: the text to find; kImport: the file to take in
  std::string entry = {};     // kRestore: the entry's number (empty: the newest that differs);
                              // kText: the history entry to show instead of the file (--entry)
};

// Reads argv[1..argc-1] (getopt_long may reorder it). Options and operands may come in any
// order. --help/-h and --version/-V act where they stand, so an unknown option before them
// is a usage error and one after them is never looked at. "--" ends the options; --text
// also takes the form --text=FILE (--find and --import likewise); long options may be
// abbreviated. --history takes an optional NAME, --restore NAME an optional entry number,
// --text FILE an --entry N.
CommandRequest ParseCommandLine(int argc, char* argv[]);

// The usage text, as --help prints it: the forms, then where to read more and where to
// report bugs.
std::string UsageText();

// What --version prints: the name and version, the copyright, the licence and that there is
// no warranty.
std::string VersionText();

// The directory of demo data shipped with the program at `program` (the running binary):
// <prefix>/share/aeroscribble/demo of an installed program, else the demo directory of a
// build tree beside it. nullopt when neither holds an XRPARM.OVL.
std::optional<std::filesystem::path> FindDemoData(const std::filesystem::path& program);

// Acts on the command line of the program before the screens start, and after they end.
// Construct it first in main: the forms that end at once are done when the constructor
// returns (finished()); DIR makes DIR the current directory; --demo copies the demo data to a
// new directory, says where, and makes it the current directory. The destructor, which runs
// after the terminal is given back, says again where the demo data is.
class CommandLine {
 public:
  CommandLine(int argc, char* argv[]);
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Whether the program ends here, and with which exit status.
  bool finished() const { return status_.has_value(); }
  int status() const { return status_.value_or(0); }

 private:
  int StartIn(const std::string& dir);
  int StartOnDemo(const char* program);

  std::optional<int> status_;
  std::filesystem::path demo_copy_;  // set once a demo copy was made
};

}  // namespace aero
