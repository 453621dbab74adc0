#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Lifetime.h"
#include "core/Timer.h"

namespace tolva {

class Clock;

// The last sign-in a tab's page sent, followed until the sign-in has taken (the password box is gone)
// and the browser may offer to keep it. Lives in memory only, for at most `lifetime` seconds.
class SentLogin {
 public:
  static constexpr double lifetime = 45.0;
  static constexpr double settleDelay = 1.5;

  struct Sent {
    std::string host;  // the store's form
    std::string user;
    std::string password;
    bool clear = false;  // sent from a plain-http page
    double at = 0;       // the clock's monotonic seconds
  };
  // Asks the page whether a password box is still there; the answer may come later.
  using Question = std::function<void(std::function<void(bool)>)>;

  SentLogin(Clock& clock, Question stillAsking);
  ~SentLogin();
  SentLogin(const SentLogin&) = delete;
  SentLogin& operator=(const SentLogin&) = delete;

  // The page sent user and password from `address`; a page without a host is ignored.
  void note(const std::string& address, const std::string& user, const std::string& password);
  // The boxes went away in place (now = false: look again a moment later) or a load finished (now = true).
  void check(bool now);
  const std::optional<Sent>& sent() const { return sent_; }

  // The sign-in took: the browser offers to keep it.
  std::function<void(const Sent&)> onCredentials;

 private:
  void answered(unsigned long serial, bool passwordStill);

  Clock& clock_;
  Question stillAsking_;
  std::optional<Sent> sent_;
  unsigned long serial_ = 0;  // which send is current; two sends may share a clock reading
  Timer recheck_;
  Lifetime lifetime_;
};

}  // namespace tolva
