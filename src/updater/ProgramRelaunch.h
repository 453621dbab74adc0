#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace tolva {

// Starting the program again from its install folder once an update is in place: the executable itself
// with this run's arguments and environment (a test run stays one), no shell between. The new run waits
// for this one to end before it takes the application's name on the bus.
struct ProgramRelaunch {
  // The variable the new run reads to wait for this one; the same the language change uses.
  static constexpr const char* waitVariable = "TOLVA_RELAUNCH_AFTER";

  // The arguments: the executable of the same name in `folder`, then this run's own arguments.
  static std::vector<std::string> arguments(const std::filesystem::path& folder, const std::filesystem::path& program,
                                            const std::vector<std::string>& own);
  // Starts it; true once the new process exists.
  static bool start(const std::filesystem::path& folder);
};

}  // namespace tolva
