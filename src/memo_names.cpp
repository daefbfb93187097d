#include "memo_names.h"

#include <system_error>

#include "host/program_host.h"
#include "pc/names.h"
#include "services/files.h"
#include "services/strings.h"
#include "shell/startup.h"

namespace aero {

namespace {

namespace fs = std::filesystem;

// The host path of a DOS name of the data directory; nullopt with why when its folder is not
// there.
std::optional<NamedFile> InDataDirectory(const std::string& file, std::string& why,
                                         host::HostFileSystem* given = nullptr) {
  host::HostFileSystem own(".");
  host::HostFileSystem& host_fs = given != nullptr ? *given : own;
  Files files(host_fs);
  const std::string data_path = ReadDataPath(files);
  // As the memo pad names a file: the data path and the name, stripped at both ends.
  std::string dos = data_path + file;
  dos.resize(TrimLength(dos, 3));
  int error = 0;
  const std::optional<fs::path> host = host_fs.host_path(dos, error);
  if (!host) {
    why = DataFolderName(data_path) + ": no such data folder";
    return std::nullopt;
  }
  return NamedFile{dos, host->lexically_normal()};
}

}  // namespace

std::string DataFolderName(const std::string& data_path) {
  return data_path.empty() ? std::string(".") : data_path;
}

std::optional<NamedFile> FindNamedFile(const std::string& name, std::string& why,
                                       host::HostFileSystem* files) {
  // A memo is named as the memo pad names it, without its ".MEM"; a help file always has
  // its ".HLP".
  const std::string file = name.find('.') == std::string::npos ? name + ".MEM" : name;
  if (name.find('/') != std::string::npos || !pc::IsDosName(file)) {
    return NamedFile{"", host::PathInAnyCase(name)};
  }
  return InDataDirectory(file, why, files);
}

std::optional<fs::path> FindDataDirectory(std::string& why) {
  // Any file name of the folder finds the folder.
  std::optional<NamedFile> any = InDataDirectory("XRPARM.OVL", why);
  if (!any) return std::nullopt;
  const fs::path dir = any->host.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

}  // namespace aero
