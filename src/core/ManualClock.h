#pragma once
#include <memory>
#include <vector>

#include "core/Clock.h"

namespace tolva {

// A clock that moves only when told: advance() runs the work that falls due, in order.
class ManualClock : public Clock {
 public:
  explicit ManualClock(double wallStart = 1.8e9) : wall_(wallStart) {}
  double now() const override { return now_; }
  double wallNow() const override { return wall_ + now_; }
  Timer after(double seconds, std::function<void()> work) override;

  void advance(double seconds);
  size_t pendingCount() const;

 private:
  struct Entry {
    double due;
    unsigned long seq;
    std::weak_ptr<Timer::State> state;
  };
  double now_ = 0;
  double wall_;
  unsigned long seq_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace tolva
