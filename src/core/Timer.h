#pragma once
#include <functional>
#include <memory>

namespace tolva {

// A pending piece of delayed work. Cancelled by cancel() or when the Timer is destroyed; move-only.
class Timer {
 public:
  struct State {
    bool done = false;  // fired or cancelled
    std::function<void()> work;
    std::function<void()> detach;  // lets the clock drop its source early
  };

  Timer() = default;
  explicit Timer(std::shared_ptr<State> state) : state_(std::move(state)) {}
  Timer(Timer&&) noexcept = default;
  Timer& operator=(Timer&& other) noexcept {
    if (this != &other) {
      cancel();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { cancel(); }

  bool pending() const { return state_ && !state_->done; }
  void cancel() {
    if (!state_) return;
    if (!state_->done) {
      state_->done = true;
      state_->work = nullptr;
      if (state_->detach) state_->detach();
    }
    state_.reset();
  }

  // Runs the work once if still pending (clocks call this).
  static void fire(const std::shared_ptr<State>& state) {
    if (!state || state->done) return;
    state->done = true;
    auto work = std::move(state->work);
    state->work = nullptr;
    if (work) work();
  }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tolva
