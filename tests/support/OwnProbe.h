#pragma once
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tolva::test {

// Gives this test process a probe name, and so an application id, of its own: parallel cases never reach
// each other's app, and a program a case starts with the same name hands over to the case's app. The
// process keeps the first probe name it reads, so every case that makes an app or reads the support
// folder calls this first.
inline void ownProbe() {
  static bool done = false;
  if (done) return;
  done = true;
  setenv("TOLVA_PROBE", ("shell" + std::to_string(getpid())).c_str(), 1);
}

}  // namespace tolva::test
