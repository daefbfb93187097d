// The one place where the command line finds the memo and help files it is given, as the
// screens find them: --text, --history, --restore, --import and --find all name files so.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/host_adapters.h"

namespace aero {

// A file the command line names.
struct NamedFile {
  // The DOS name the file services open (the data path, then the name); empty for a host
  // path.
  std::string dos;
  // The file on the host, from the start directory (absolute on a drive mapped elsewhere).
  std::filesystem::path host;
};

// A NAME as every command-line form takes it, from the current directory (the directory the
// program was started in, or the DIR given to --find):
// - a NAME without "/" that is a memo or help file name (8.3, "NAME" meaning NAME.MEM, as on
//   the memo pad) is a file of the data directory, the folder that the first item of
//   XRPARM.OVL names (the current directory when there is none), matched in any case;
// - any other NAME is a host path, its last part matched in any case (the exact spelling
//   first).
// nullopt when the data directory cannot be reached; why then says so in one line. files,
// when given, is the file system the caller goes on with, so that the folder is read once.
std::optional<NamedFile> FindNamedFile(const std::string& name, std::string& why,
                                       host::HostFileSystem* files = nullptr);

// The data directory itself, as FindNamedFile finds its files; nullopt with why.
std::optional<std::filesystem::path> FindDataDirectory(std::string& why);

// How a message names the folder of a data path ("." for the empty one).
std::string DataFolderName(const std::string& data_path);

}  // namespace aero
