#pragma once
#include <functional>
#include <memory>
#include <string>

#include <sigc++/signal.h>

#include "core/Lifetime.h"
#include "core/Timer.h"

namespace tolva {

class Clock;

// Whether one saved password is shown in clear: only after the device owner confirmed it, and for 15 s
// after the last confirmation.
class Reveal {
 public:
  using Ask = std::function<void(const std::string& reason, std::function<void(bool, const std::string&)>)>;
  Reveal(std::string host, Ask ask, Clock* clock = nullptr);
  ~Reveal();

  bool shown() const { return shown_; }
  void toggle();             // Show / Hide
  void revealed(bool yes);   // the owner check's answer
  void hide();               // the row went away, or Hide

  sigc::signal<void()> changed;
  sigc::signal<void(const std::string&)> refused;  // why the check could not be made

 private:
  std::string host_;
  Ask ask_;
  Clock* clock_;
  bool shown_ = false;
  Timer hiding_;
  Lifetime lifetime_;
};

}  // namespace tolva
