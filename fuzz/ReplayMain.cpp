// The plain driver of the normal build: `fuzz-replay <target> <corpus folder or file>...` runs each file
// once through the target. A crash, an abort or an escaped exception fails the run, naming the file.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "FuzzTarget.h"

namespace tolva::fuzz {

namespace {

std::map<std::string, Body>& targets() {
  static std::map<std::string, Body> all;
  return all;
}

}  // namespace

bool enlist(const char* name, Body body) {
  targets()[name] = body;
  return true;
}

}  // namespace tolva::fuzz

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  auto& targets = tolva::fuzz::targets();
  auto found = argc >= 3 ? targets.find(argv[1]) : targets.end();
  if (found == targets.end()) {
    std::fprintf(stderr, "usage: %s <target> <corpus>...\ntargets:", argv[0]);
    for (const auto& [name, body] : targets) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  std::vector<fs::path> files;
  for (int i = 2; i < argc; ++i) {
    std::error_code ec;
    if (fs::is_directory(argv[i], ec)) {
      for (const auto& entry : fs::recursive_directory_iterator(argv[i], ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else {
      files.emplace_back(argv[i]);
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no corpus files for %s\n", argv[1]);
    return 1;
  }
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      return 1;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    try {
      found->second(bytes);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s: escaped exception: %s\n", file.c_str(), error.what());
      return 1;
    }
  }
  std::printf("%s: %zu inputs replayed\n", argv[1], files.size());
  return 0;
}
