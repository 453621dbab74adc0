#pragma once
#include <functional>

namespace tolva {

// The desktop's default web browser as the welcome sequence sees it: whether it is this program, and
// asking for it to become so. Implemented above, where the desktop is reached.
class WelcomeDefaultBrowser {
 public:
  virtual ~WelcomeDefaultBrowser() = default;
  virtual bool isDefault() = 0;
  // `done` runs once, on the main loop, with whether the desktop took the change.
  virtual void makeDefault(std::function<void(bool)> done) = 0;
};

}  // namespace tolva
