#include "extensions/NativeMessageThrottle.h"

namespace tolva {

double NativeMessageThrottle::failed(const std::string& extensionId, const std::string& application, double now) {
  // The arrow cannot occur in an id or an application name, so no two pairs share a key.
  auto& times = failures_[extensionId + "\u2192" + application];
  std::vector<double> recent;
  for (double at : times)
    if (now - at < window) recent.push_back(at);
  recent.push_back(now);
  times = std::move(recent);
  return times.size() > allowed ? delay : 0.0;
}

}  // namespace tolva
