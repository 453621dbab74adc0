#pragma once
#include <functional>
#include <utility>

#include <sigc++/signal.h>

namespace tolva {

// An observable property of a model: every assignment stores the value, runs the owner's observer with the
// previous value, and then announces the new value, also when it did not change.
template <class T>
class Published {
 public:
  Published() : value_() {}
  explicit Published(T initial) : value_(std::move(initial)) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const T& get() const { return value_; }
  const T& operator()() const { return value_; }

  void set(T value) {
    if (observer_) {
      T previous = std::exchange(value_, std::move(value));
      observer_(previous);
    } else {
      value_ = std::move(value);
    }
    changed.emit(value_);
  }

  // For the owning model only: side effects that belong to the assignment itself.
  void observe(std::function<void(const T& previous)> observer) { observer_ = std::move(observer); }

  sigc::signal<void(const T&)> changed;

 private:
  T value_;
  std::function<void(const T&)> observer_;
};

}  // namespace tolva
