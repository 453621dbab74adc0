#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tolva::test {

// Writes `text` to `path`, making the folders on the way.
inline void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// The whole of a file, byte for byte; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace tolva::test
