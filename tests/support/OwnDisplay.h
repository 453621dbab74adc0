#pragma once
#include <string>

namespace tolva::test {

// A virtual X display of the test's own (Xvfb), so real pointer and key input reaches only the program
// under test and tests that click run side by side. Ended with the object.
class OwnDisplay {
 public:
  OwnDisplay(int width = 1600, int height = 1200);
  ~OwnDisplay();
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;

  // ":N", or empty when the server could not be started.
  const std::string& name() const { return name_; }

 private:
  int pid_ = 0;
  std::string name_;
};

}  // namespace tolva::test
