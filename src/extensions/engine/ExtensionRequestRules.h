#pragma once
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sigc++/sigc++.h>
#include <string>

#include "extensions/engine/ExtensionCall.h"

namespace tolva {

class Clock;
class ExtensionContext;
class ExtensionContexts;
class ExtensionDatabases;

// chrome.declarativeNetRequest: the static rulesets the manifest lists (which of them are on is kept in
// the extension's database), dynamic rules (kept there too) and session rules (until the extension
// unloads). Rules are checked as Chrome checks them. The rules in force go to the web processes, which
// apply them to each request before it leaves (see RequestRuleMatcher); what matched comes back through
// recordMatch for getMatchedRules.
class ExtensionRequestRules : public ExtensionApi {
 public:
  static constexpr size_t maxEnabledRulesets = 50;
  static constexpr size_t staticRuleLimit = 330000;
  static constexpr double matchedRulesKeptSeconds = 300;

  ExtensionRequestRules(ExtensionContexts& contexts, ExtensionDatabases& databases, ExtensionEvents& events, Clock& clock);
  ~ExtensionRequestRules() override;

  bool answers(const std::string& space) const override { return space == "declarativeNetRequest"; }
  void call(const ExtensionCall& call, ExtensionReply reply) override;

  // The extension's rules in force and what they may reach, for the web processes:
  // {"rules", "base", "hosts", "hostsForAll"}.
  nlohmann::json forProcesses(const ExtensionContext& context) const;
  // The rules in force changed: the web processes need them again.
  sigc::signal<void()>& changed() { return changed_; }
  // A rule acted on a request ({url, method, type, initiator}) in a tab (-1 for none).
  void recordMatch(const std::string& extensionId, int ruleId, const std::string& rulesetId, int tabId,
                   const nlohmann::json& request);

  // Host access as the web processes read it: "*" for all hosts, "host", ".domain" for it and its subdomains.
  static nlohmann::json hostsOf(const ExtensionContext& context);

 private:
  struct Matched {
    int ruleId;
    std::string rulesetId;
    int tabId;
    double timeStamp;  // ms since 1970
  };
  struct State {
    std::map<std::string, nlohmann::json> rulesets;  // id -> its sound rules, read at load
    std::set<std::string> enabled;
    nlohmann::json dynamic = nlohmann::json::array();
    nlohmann::json session = nlohmann::json::array();
    std::deque<Matched> matched;
  };
  void restore(ExtensionContext& context);
  void save(const std::string& id, const State& state, bool dynamic, bool enabled);
  std::optional<std::string> update(State& state, const nlohmann::json& options, bool dynamic, const std::string& id);
  std::optional<std::string> updateEnabled(ExtensionContext& context, State& state, const nlohmann::json& options);
  static nlohmann::json filtered(const nlohmann::json& rules, const nlohmann::json& options);

  ExtensionContexts& contexts_;
  ExtensionDatabases& databases_;
  ExtensionEvents& events_;
  Clock& clock_;
  std::map<std::string, State> states_;
  sigc::signal<void()> changed_;
  sigc::connection loaded_, unloaded_;
};

}  // namespace tolva
