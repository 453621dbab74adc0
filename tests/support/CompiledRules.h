#pragma once
#include <filesystem>

namespace tolva::test {

// The bundled block list as WebKit compiles it, made once for all tests of a build and laid into a
// fresh support folder, so a program started there takes it from its store as at any later start instead
// of compiling it again. Tests that check the compile itself start without it.
struct CompiledRules {
  // Lays the compiled list into the support folder's store; false when it could not be made or copied
  // (the program then compiles it itself, as on a first start).
  static bool layInto(const std::filesystem::path& support);
};

}  // namespace tolva::test
