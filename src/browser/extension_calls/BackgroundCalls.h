#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "browser/extension_calls/BrowserCallGroup.h"
#include "core/Lifetime.h"
#include "core/Timer.h"

namespace tolva {

class Clock;
class ExtensionManager;

// The browser's own calls for an extension's background, which the shim makes when the background seems
// lost: "background.wake" has it load again (a few time-limited tries, then a restart of the extension),
// "background.revive" restarts the extension, "background.loadedBefore" says whether it was loaded
// before in this run. None of them answers an error of its own. "background.revive" may say how many
// seconds its caller waited for the background in vain: one that called the browser meanwhile is busy,
// not hung, and is left running (the answer is false).
class BackgroundCalls : public BrowserCallGroup {
 public:
  // Loads the running extension's background (again when it failed); done once with none when it runs,
  // or with why it did not. `has` says whether the extension declares a background at all.
  struct Loads {
    std::function<bool(const std::string& extensionId)> has;
    std::function<void(const std::string& extensionId, std::function<void(std::optional<std::string> error)> done)> load;
    // Seconds since the background last called the browser; none when it has none or never called.
    std::function<std::optional<double>(const std::string& extensionId)> quietFor;
  };

  static constexpr double loadLimit = 8.0;  // seconds one load may take
  static constexpr double pause = 0.4;      // seconds between two loads
  static constexpr int attempts = 3;        // loads per wake
  static constexpr const char* noAnswer = "no answer from WebKit";
  static constexpr const char* wouldNotStart = "its worker wouldn't start";
  static constexpr const char* stoppedAnswering = "its worker stopped answering";

  BackgroundCalls(Clock& clock, Loads loads);
  ~BackgroundCalls() override;
  BackgroundCalls(const BackgroundCalls&) = delete;
  BackgroundCalls& operator=(const BackgroundCalls&) = delete;

  void call(const BrowserCall& call, ExtensionReply reply) override;

 private:
  struct Wake;
  void attempt(std::shared_ptr<Wake> wake);
  void outcome(std::shared_ptr<Wake> wake, std::optional<std::string> error);
  unsigned later(double seconds, std::function<void()> work);

  Clock& clock_;
  Loads loads_;
  std::map<unsigned, Timer> timers_;
  unsigned nextTimer_ = 0;
  Lifetime lifetime_;
};

}  // namespace tolva
