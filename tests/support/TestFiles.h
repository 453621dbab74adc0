#pragma once
#include <filesystem>
#include <fstream>
#include <string>

namespace tolva::test {

// Writes `text` to `path`, making the folders on the way.
inline void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

}  // namespace tolva::test
