// make_help: turns a plain text source into a help or memo file, or checks a file against it.
//   make_help <source.txt> <out.HLP>          write the 1278-byte image
//   make_help --check <source.txt> <file.HLP> exit 0 when the file reads back as the source
// Exit status: 0 done, 1 the source or the file is wrong (the reason goes to stderr), 2 usage
// or input/output failure.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "help_image.h"

namespace {

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return buf.str();
}

int Usage() {
  std::cerr << "usage: make_help <source.txt> <out.HLP>\n"
               "       make_help --check <source.txt> <file.HLP>\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace aero::tools;
  const bool check = argc == 4 && std::string(argv[1]) == "--check";
  if (!check && argc != 3) return Usage();
  const std::string source_path = argv[check ? 2 : 1];
  const std::string target_path = argv[check ? 3 : 2];

  const auto text = ReadWhole(source_path);
  if (!text) {
    std::cerr << "make_help: cannot read " << source_path << "\n";
    return 2;
  }
  const HelpSource source = ParseHelpSource(*text);
  if (!source.ok()) {
    std::cerr << source_path << ": " << source.error << "\n";
    return 1;
  }

  if (check) {
    const auto file = ReadWhole(target_path);
    if (!file) {
      std::cerr << "make_help: cannot read " << target_path << "\n";
      return 2;
    }
    const std::string diff = CheckHelpImage(source.lines, *file);
    if (!diff.empty()) {
      std::cerr << target_path << ": " << diff << "\n";
      return 1;
    }
    return 0;
  }

  const HelpImage image = BuildHelpImage(source.lines);
  std::ofstream out(target_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), image.size());
  out.close();
  if (!out) {
    std::cerr << "make_help: cannot write " << target_path << "\n";
    std::remove(target_path.c_str());
    return 2;
  }
  return 0;
}
