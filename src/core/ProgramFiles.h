#pragma once
#include <filesystem>

namespace tolva {

// Where the program finds what it ships. An install folder (the executable with "release.json" beside
// it) carries its own resources, translations and web-process module, so the folder can be moved or
// swapped whole; a program run from its build folder uses the source tree and the build's output.
struct ProgramFiles {
  static bool installed();
  static std::filesystem::path resources();
  static std::filesystem::path generatedResources();
  static std::filesystem::path locale();
  static std::filesystem::path webProcessModules();
};

}  // namespace tolva
