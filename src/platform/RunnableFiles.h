#pragma once
#include <string>

namespace tolva {

// Whether a saved file would run something when the desktop "opens" it: programs, scripts, installers,
// launchers (".desktop") and anything marked executable. Extensions may open downloads, never these.
struct RunnableFiles {
  static bool runnable(const std::string& path);
};

}  // namespace tolva
