#include "command_line.h"

#include <getopt.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "history_command.h"
#include "host/program_host.h"
#include "memo_names.h"
#include "memo_tools.h"
#include "pc/cp437.h"
#include "pc/memo_geometry.h"
#include "pc/names.h"

#ifndef AERO_VERSION
// Must be a string literal, because VersionText joins it to its neighbours at compile time.
#define AERO_VERSION "unknown"
#endif
// Where bug reports go: the upstream contact of doc/copyright.
#define AERO_BUG_ADDRESS "aeroscribble-dev@lists.aeroscribble.org"
// Where an installed program finds its demo data, from the directory of the binary.
#ifndef AERO_DEMO_FROM_BIN
#define AERO_DEMO_FROM_BIN "../share/aeroscribble/demo"
#endif

namespace aero {

namespace {

namespace fs = std::filesystem;

// Writes all of text to out; false (with errno set) when it could not.
bool Write(std::FILE* out, const std::string& text) {
  // The flush brings out errors, such as a full disk, that buffering would hide until exit. It is
  // skipped after a short fwrite, so errno still belongs to the call that failed.
  return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
}

// "aeroscribble: what: reason" on stderr.
void Complain(const std::string& what, int error) {
  std::fprintf(stderr, "aeroscribble: %s: %s\n", what.c_str(), std::strerror(error));
}

// As GNU tools give a usage error: one line naming it, then where the help is.
int UsageError(const std::string& error) {
  Write(stderr, "aeroscribble: " + error + "\nTry 'aeroscribble --help' for more information.\n");
  return 2;
}

// Writes text to stdout; a failed write is reported and ends with status 1.
int Print(const std::string& text) {
  if (Write(stdout, text)) return 0;
  Complain("standard output", errno);
  return 1;
}

// Reads the first bytes of a memo or help file, up to the 18 lines it shows.
std::optional<std::string> ReadImage(const std::string& path, int& error) {
  std::string image;
  error = host::ReadFileStart(path, LineCount * LineWidth, image);
  if (error != 0) return std::nullopt;
  return image;
}

// The host path of a memo or help file NAME (memo_names.h); nullopt once it said why not.
std::optional<std::string> HostPathOf(const std::string& name) {
  std::string why;
  const std::optional<NamedFile> file = FindNamedFile(name, why);
  if (!file) {
    std::fprintf(stderr, "aeroscribble: %s\n", why.c_str());
    return std::nullopt;
  }
  // Written with "/" on every system, so that messages name it alike.
  return host::PathText(std::filesystem::path(file->host.generic_u8string()));
}

int ShowText(const std::string& name) {
  const std::optional<std::string> path = HostPathOf(name);
  if (!path) return 1;
  int error = 0;
  const std::optional<std::string> image = ReadImage(*path, error);
  if (!image) {
    Complain(*path, error);
    return 1;
  }
  return Print(pc::ImageAsText(*image));
}

// What --history lists: a directory given as such, else the file NAME names, and without NAME
// the data directory.
std::optional<std::string> HistoryPlaceOf(const std::string& name) {
  std::error_code ec;
  if (!name.empty() && fs::is_directory(name, ec)) return name;
  if (!name.empty()) return HostPathOf(name);
  std::string why;
  const std::optional<fs::path> dir = FindDataDirectory(why);
  if (!dir) {
    std::fprintf(stderr, "aeroscribble: %s\n", why.c_str());
    return std::nullopt;
  }
  return host::PathText(*dir);
}

// The option that asks for an action that ends at once, for a usage error.
std::string ActionOption(CommandRequest::Action action) {
  switch (action) {
    case CommandRequest::Action::kDemo:
      return "--demo";
    case CommandRequest::Action::kText:
      return "--text";
    case CommandRequest::Action::kFind:
      return "--find";
    case CommandRequest::Action::kImport:
      return "--import";
    case CommandRequest::Action::kHistory:
      return "--history";
    case CommandRequest::Action::kRestore:
      return "--restore";
    // ParseCommandLine never puts this empty name in a message: a conflict arises only once one of
    // the actions above is set, since help, version and usage errors return at once.
    default:
      return "";
  }
}

// The operands of --find (an optional directory) and --import (the memo's name).
CommandRequest ToolOperands(CommandRequest request, const char* operand) {
  auto usage_error = [](std::string error) {
    return CommandRequest{CommandRequest::Action::kUsageError, "", std::move(error), ""};
  };
  const bool find = request.action == CommandRequest::Action::kFind;
  // getopt accepts an explicit empty argument, as in --find "", so it has to be caught here.
  if (request.argument.empty())
    return usage_error(find ? "the search text is empty" : "the file name is empty");
  // A null operand means none was typed, which differs from an empty one. For --find the missing
  // directory stands for the current one; an empty string, perhaps from an unset shell variable,
  // is refused below instead of quietly searching there.
  if (operand == nullptr) {
    if (find) return request;
    return usage_error("option '--import' needs a memo name after the file");
  }
  request.operand = operand;
  if (request.operand.empty())
    return usage_error(find ? "the directory name is empty" : "the memo name is empty");
  return request;
}

// Whether text has the form of a history entry's name: its number N (1 the newest) or its time
// stamp YYYY-MM-DD HH:MM:SS (a "T" for the blank as well).
bool IsEntryName(const std::string& text) {
  auto digits = [&](size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i) {
      if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    }
    return true;
  };
  if (!text.empty() && digits(0, text.size()))
    return text.find_first_not_of('0') != std::string::npos;
  return text.size() == 19 && digits(0, 4) && text[4] == '-' && digits(5, 2) && text[7] == '-' &&
         digits(8, 2) && (text[10] == ' ' || text[10] == 'T') && digits(11, 2) && text[13] == ':' &&
         digits(14, 2) && text[16] == ':' && digits(17, 2);
}

// The operands and --entry of the history's forms: --history [NAME], --restore NAME [N] and
// --text FILE --entry N. nullopt for every other form (with no --entry).
std::optional<CommandRequest> FinishHistoryRequest(CommandRequest request, const std::string& entry,
                                                   int operands, char* rest[]) {
  using Action = CommandRequest::Action;
  auto usage_error = [](std::string error) {
    return CommandRequest{Action::kUsageError, "", std::move(error), ""};
  };
  const bool history = request.action == Action::kHistory || request.action == Action::kRestore;
  if (!history && entry.empty()) return std::nullopt;
  if (!entry.empty() && request.action != Action::kText)
    return usage_error("--entry goes with --text FILE");
  if (operands > 1) return usage_error("too many arguments");
  auto bad_entry = [&](const std::string& text) {
    return usage_error("invalid entry '" + text + "': give its number N or its time stamp " +
                       "YYYY-MM-DD HH:MM:SS");
  };
  if (request.action == Action::kText) {
    if (operands == 1) return usage_error(std::string("unexpected argument '") + rest[0] + "'");
    if (!IsEntryName(entry)) return bad_entry(entry);
    request.entry = entry;
    return request;
  }
  if (operands == 1) {
    if (request.action == Action::kHistory) {
      request.operand = rest[0];
    } else {
      request.entry = rest[0];
      if (!IsEntryName(request.entry)) return bad_entry(request.entry);
    }
  }
  if (request.action == Action::kRestore && request.operand.empty())
    return usage_error("the file name is empty");
  return request;
}

}  // namespace

std::string UsageText() {
  return "Usage: aeroscribble [DIR]\n"
         "       aeroscribble --demo\n"
         "       aeroscribble --text FILE [--entry N|STAMP]\n"
         "       aeroscribble --find TEXT [DIR]\n"
         "       aeroscribble --import FILE NAME\n"
         "       aeroscribble --history [NAME]\n"
         "       aeroscribble --restore NAME [N|STAMP]\n"
         "Help topics and memo pad of a pilots' program suite, on an 80 x 25 screen in the\n"
         "terminal. Started without DIR, it works in the current directory, which holds the\n"
         "configuration XRPARM.OVL.\n"
         "\n"
         "  DIR            start in DIR, as if started there\n"
         "  --demo         copy the demo data to a new directory and start there\n"
         "  --text FILE    write a memo or help file as UTF-8 text to standard output\n"
         "  --find TEXT [DIR]\n"
         "                 print the lines of the memos and help files that hold TEXT, in\n"
         "                 any case, as NAME:LINE: text; exit 0 found, 1 none, 2 error\n"
         "                 (e.g. aeroscribble --find 'wind 270' ~/dos/c/XR)\n"
         "  --import FILE NAME\n"
         "                 make memo NAME from a UTF-8 text (- reads standard input) of at\n"
         "                 most 18 lines of 70 characters, replacing it as a save does\n"
         "                 (e.g. aeroscribble --import notes.txt WEATHER)\n"
         "  --entry N|STAMP  with --text: entry N (1 the newest) or the entry of STAMP\n"
         "                 ('2027-01-01 22:10:03', as --history shows it) instead\n"
         "  --history [NAME]  list what the history keeps for NAME, or for the\n"
         "                 data directory (or a directory NAME), newest first\n"
         "  --restore NAME [N|STAMP]  put an entry of NAME's history back (without\n"
         "                 one, what the last change replaced); what it replaces is kept\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n"
         "\n"
         "A NAME, and the FILE of --text, without a / is found where the memo pad finds\n"
         "it, in the data directory XRPARM.OVL names (WEATHER is WEATHER.MEM, any case).\n"
         "See aeroscribble(1) for the keys, the files and the environment.\n"
         "Report bugs to <" AERO_BUG_ADDRESS ">.\n";
}

std::string VersionText() {
  return "aeroscribble " AERO_VERSION
         "\n"
         "Copyright (C) 2026 AeroScribble developers\n"
         "License Expat <https://spdx.org/licenses/MIT.html>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

namespace {

// The long-only options answer with codes no short option has.
enum : int { kDemo = 256, kText, kFind, kImport, kHistory, kRestore, kEntry };

const option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"demo", no_argument, nullptr, kDemo},
    {"text", required_argument, nullptr, kText},
    {"find", required_argument, nullptr, kFind},
    {"import", required_argument, nullptr, kImport},
    {"history", no_argument, nullptr, kHistory},
    {"restore", required_argument, nullptr, kRestore},
    {"entry", required_argument, nullptr, kEntry},
    {nullptr, 0, nullptr, 0},
};

CommandRequest UsageRequest(std::string error) {
  return {CommandRequest::Action::kUsageError, "", std::move(error)};
}

// What getopt_long's answer opt says of an option it could not take (a missing argument,
// ':', or anything else it does not know), as a usage error's words.
std::string OptionFault(int opt, const std::string& long_option) {
  if (opt == ':') {
    if (optopt == kFind) return "option '" + long_option + "' needs a text";
    if (optopt == kEntry) return "option '--entry' needs a number";
    return "option '" + long_option + "' needs a file name";
  }
  // An unknown short option, a known long one given an argument, or an unknown or ambiguous
  // long one.
  if (optopt > 0 && optopt < 256 && optopt != 'h' && optopt != 'V')
    return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
  if (optopt != 0)
    return "option '" + long_option.substr(0, long_option.find('=')) + "' takes no argument";
  return "unknown option '" + long_option + "'";
}

// The form an option of the forms names.
CommandRequest::Action FormOf(int opt) {
  using Action = CommandRequest::Action;
  switch (opt) {
    case kDemo:
      return Action::kDemo;
    case kText:
      return Action::kText;
    case kHistory:
      return Action::kHistory;
    case kRestore:
      return Action::kRestore;
    case kFind:
      return Action::kFind;
    default:
      return Action::kImport;
  }
}

// Takes the form an option names into request; false when it cannot go with the one request
// has already (two forms cannot be combined).
bool TakeForm(CommandRequest& request, int opt) {
  const CommandRequest::Action action = FormOf(opt);
  if (request.action != CommandRequest::Action::kStart && request.action != action) return false;
  request.action = action;
  // --text and --restore name the file; the argument of --find and --import is the text or
  // the file, and the operand that follows is left to the end.
  request.operand = opt == kText || opt == kRestore ? optarg : "";
  if (opt == kFind || opt == kImport) request.argument = optarg;
  return true;
}

// The operands after the options, for the forms that are not the history's.
CommandRequest TakeOperands(CommandRequest request, int operands, char* rest[]) {
  if (operands > 1) return UsageRequest("too many arguments");
  if (request.action == CommandRequest::Action::kFind ||
      request.action == CommandRequest::Action::kImport)
    return ToolOperands(request, operands == 1 ? rest[0] : nullptr);
  if (operands == 1) {
    if (request.action != CommandRequest::Action::kStart)
      return UsageRequest(std::string("unexpected argument '") + rest[0] + "'");
    request.operand = rest[0];
    if (request.operand.empty()) return UsageRequest("the directory name is empty");
  }
  return request;
}

}  // namespace

CommandRequest ParseCommandLine(int argc, char* argv[]) {
  std::string entry;  // --entry, which belongs to --text
  CommandRequest request;
  // Options and operands may come in any order, as in nano and less. ":" tells a missing
  // argument apart from an unknown option; optind 0 starts getopt afresh for every call.
  opterr = 0;
  optind = 0;
  for (;;) {
    const int opt = getopt_long(argc, argv, ":hV", kOptions, nullptr);
    if (opt == -1) break;
    // A long option, right or wrong, always moves optind past itself.
    const std::string long_option = optind > 0 ? argv[optind - 1] : "";
    if (opt == 'h') return {CommandRequest::Action::kHelp, "", ""};
    if (opt == 'V') return {CommandRequest::Action::kVersion, "", ""};
    if (opt == kEntry) {
      entry = optarg;
      continue;
    }
    if (opt < kDemo || opt > kRestore) return UsageRequest(OptionFault(opt, long_option));
    const std::string earlier = ActionOption(request.action);
    if (!TakeForm(request, opt)) {
      return UsageRequest(earlier + " and " + ActionOption(FormOf(opt)) + " cannot be combined");
    }
  }
  const int operands = argc - optind;
  if (std::optional<CommandRequest> history =
          FinishHistoryRequest(request, entry, operands, argv + optind)) {
    return *history;
  }
  return TakeOperands(request, operands, argv + optind);
}

std::optional<fs::path> FindDemoData(const fs::path& program) {
  const fs::path bin = program.parent_path();
  // The installed location wins when both exist. The error_code form makes a missing directory
  // count as no match instead of throwing. Normalising is purely textual: with the default path,
  // /usr/bin gives /usr/share/aeroscribble/demo.
  for (const fs::path& dir : {bin / AERO_DEMO_FROM_BIN, bin / "demo"}) {
    std::error_code ec;
    if (fs::is_regular_file(dir / "XRPARM.OVL", ec)) return dir.lexically_normal();
  }
  return std::nullopt;
}

CommandLine::CommandLine(int argc, char* argv[]) {
  const CommandRequest request = ParseCommandLine(argc, argv);
  using Action = CommandRequest::Action;
  switch (request.action) {
    case Action::kHelp:
      status_ = Print(UsageText());
      return;
    case Action::kVersion:
      status_ = Print(VersionText());
      return;
    case Action::kUsageError:
      status_ = UsageError(request.error);
      return;
    case Action::kText:
      if (request.entry.empty()) {
        status_ = ShowText(request.operand);
      } else {
        const std::optional<std::string> path = HostPathOf(request.operand);
        status_ = path ? ShowHistoryText(*path, request.entry) : 1;
      }
      return;
    case Action::kHistory: {
      const std::optional<std::string> place = HistoryPlaceOf(request.operand);
      status_ = place ? ShowHistory(*place) : 1;
      return;
    }
    case Action::kRestore: {
      const std::optional<std::string> path = HostPathOf(request.operand);
      status_ = path ? RestoreFromHistory(*path, request.entry) : 1;
      return;
    }
    case Action::kFind:
      status_ = FindInMemos(request.argument, request.operand);
      return;
    case Action::kImport:
      status_ = ImportMemo(request.argument, request.operand);
      return;
    case Action::kDemo:
      if (const int status = StartOnDemo(argv[0]); status != 0) status_ = status;
      return;
    case Action::kStart:
      if (request.operand.empty()) return;
      if (const int status = StartIn(request.operand); status != 0) status_ = status;
      return;
  }
}

CommandLine::~CommandLine() {
  if (!demo_copy_.empty())
    std::printf("Demo data kept in %s\n", host::PathText(demo_copy_).c_str());
}

int CommandLine::StartIn(const std::string& dir) {
  if (const int error = host::ChangeDirectory(dir); error != 0) {
    Complain(dir, error);
    return 1;
  }
  return 0;
}

int CommandLine::StartOnDemo(const char* program) {
  // Without a terminal the program stops before its screens: no copy is made for nothing.
  if (!host::HasTerminal()) return 0;
  const std::filesystem::path self = host::ProgramFile(program);
  const std::optional<fs::path> demo = FindDemoData(self);
  if (!demo) {
    std::fprintf(stderr, "aeroscribble: no demo data beside %s\n", host::PathText(self).c_str());
    return 1;
  }
  std::string tried;
  int error = 0;
  const std::optional<fs::path> folder = host::NewDemoFolder(tried, error);
  if (!folder) {
    Complain(tried, error);
    return 1;
  }
  const fs::path copy = *folder;
  std::error_code ec;
  fs::copy(*demo, copy, fs::copy_options::recursive, ec);
  // The shipped files may be read-only; the copies are the user's to edit.
  std::error_code walk_ec;
  for (fs::recursive_directory_iterator it(copy, walk_ec), end; !ec && !walk_ec && it != end;
       it.increment(walk_ec)) {
    fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::add, ec);
  }
  if (!ec) ec = walk_ec;
  if (ec) {
    std::fprintf(stderr, "aeroscribble: cannot copy the demo data to %s: %s\n",
                 host::PathText(copy).c_str(), ec.message().c_str());
    return 1;
  }
  demo_copy_ = copy;
  std::printf("Demo data in %s\n", host::PathText(copy).c_str());
  std::fflush(stdout);
  return StartIn(host::PathText(copy));
}

}  // namespace aero
