#pragma once
#include <functional>
#include <map>
#include <string>

namespace tolva {

// The device-owner check before a saved password is shown or copied: polkit authenticates the person
// at the desktop through their authentication agent. Where that cannot happen the answer is an honest
// no with the reason, never a silent yes.
class OwnerCheck {
 public:
  static constexpr const char* action = "app.tolva.browser.reveal-password";

  // `done(yes, why)` runs on the main loop: why is empty when the person cancelled or failed.
  using Done = std::function<void(bool yes, const std::string& why)>;
  static void ask(const std::string& reason, Done done);
  // The same against the authority on another bus (tests run one on the session bus).
  static void ask(const std::string& reason, Done done, bool sessionBus);

  // What polkit's reply means. `error` is the D-Bus error name, empty when there was a reply.
  struct Answer {
    bool yes = false;
    std::string why;
  };
  static Answer interpret(const std::string& error, bool authorized, bool challenge,
                          const std::map<std::string, std::string>& details);
};

}  // namespace tolva
