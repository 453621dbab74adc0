#pragma once
#include <map>
#include <string>
#include <vector>

namespace tolva {

// Slows an extension that keeps failing to reach a host: the 13th failed one-shot message of one
// extension to one application within a second, and every further one, is answered a second late.
class NativeMessageThrottle {
 public:
  static constexpr double window = 1.0;   // seconds a failure counts
  static constexpr size_t allowed = 12;   // failures in the window answered at once
  static constexpr double delay = 1.0;    // seconds the others wait

  // Records a failure at `now` (monotonic seconds); the seconds to wait before it is answered.
  double failed(const std::string& extensionId, const std::string& application, double now);

 private:
  std::map<std::string, std::vector<double>> failures_;
};

}  // namespace tolva
