#pragma once
#include <string>

namespace tolva {

class Tab;

// Something that may take a navigation before it loads, as an extension's sign-in flow takes the address
// its sign-in ends on.
class NavigationInterceptor {
 public:
  virtual ~NavigationInterceptor() = default;
  // A tab's top document heads for an address (a load, a redirect, a new window it opens): true when it
  // was taken, and the address is not loaded.
  virtual bool intercept(Tab& tab, const std::string& url) = 0;
};

}  // namespace tolva
