#pragma once
#include <map>
#include <optional>
#include <sigc++/sigc++.h>
#include <string>

#include "core/Timer.h"
#include "extensions/engine/ExtensionCall.h"

namespace tolva {

class Clock;
class ExtensionContext;
class ExtensionContexts;
class ExtensionDatabases;

// chrome.alarms: named one-shot and repeating alarms kept in the extension's database, so they outlive a
// restart (one missed while the browser was closed fires once soon after the extension loads). Time comes
// from the Clock, so tests move it by hand. Outside test runs an alarm fires no sooner and no more often
// than Chrome allows a packed extension: 30 seconds for Manifest V3, a minute for V2.
class ExtensionAlarms : public ExtensionApi {
 public:
  static constexpr size_t maxAlarms = 500;

  ExtensionAlarms(ExtensionContexts& contexts, ExtensionDatabases& databases, ExtensionEvents& events, Clock& clock,
                  bool testRun);
  ~ExtensionAlarms() override;

  bool answers(const std::string& space) const override { return space == "alarms"; }
  void call(const ExtensionCall& call, ExtensionReply reply) override;

  // The shortest delay or period, in seconds, for an extension of that manifest version.
  static double minimumSeconds(int manifestVersion, bool testRun);
  // Pending alarms of an extension (for tests and the state report).
  size_t count(const std::string& id) const;

 private:
  struct Alarm {
    double scheduledTime = 0;  // milliseconds since 1970
    std::optional<double> periodInMinutes;
    Timer timer;
  };
  using Alarms = std::map<std::string, Alarm>;

  std::string run(const ExtensionCall& call, ExtensionContext& context, nlohmann::json& result);
  void restore(ExtensionContext& context);
  void schedule(const std::string& id, const std::string& name, Alarm& alarm);
  void fire(const std::string& id, const std::string& name);
  void persist(ExtensionContext* context, const std::string& id, const std::string& name, const Alarm* alarm);
  static nlohmann::json describe(const std::string& name, const Alarm& alarm);

  ExtensionContexts& contexts_;
  ExtensionDatabases& databases_;
  ExtensionEvents& events_;
  Clock& clock_;
  bool testRun_;
  std::map<std::string, Alarms> alarms_;  // by extension id
  std::map<std::string, bool> reported_;  // a database failure was reported on the context
  sigc::connection loaded_, unloaded_;
};

}  // namespace tolva
