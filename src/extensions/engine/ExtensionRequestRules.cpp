/*
 * Keeps each extension's rules in memory and answers its declarativeNetRequest calls from them. A
 * State is built by restore when a context loads, changed by update and updateEnabled, and dropped
 * when the extension unloads. Each of these steps emits changed_, and forProcesses then gives the
 * rules in force as JSON. Matches come back through recordMatch into the same State, where
 * getMatchedRules finds them. Dynamic rules and the set of enabled rulesets are also written to
 * the extension's database; session rules and matches live in memory alone.
 */
#include "extensions/engine/ExtensionRequestRules.h"

#include <algorithm>

#include "core/Clock.h"
#include "core/JsonText.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/ExtensionDatabase.h"
#include "extensions/engine/ExtensionDatabases.h"
#include "extensions/engine/ExtensionFiles.h"
#include "extensions/engine/RequestRuleCheck.h"

namespace tolva {
namespace {

using json = nlohmann::json;

constexpr const char* area = "declarativeNetRequest";
constexpr const char* dynamicKey = "dynamicRules";
constexpr const char* enabledKey = "enabledRulesets";
// These two stand in the "ruleset" field for rules that come from no packaged ruleset.
constexpr const char* dynamicRuleset = "_dynamic";
constexpr const char* sessionRuleset = "_session";
constexpr const char* noPermission = "The extension does not have the declarativeNetRequest permission.";
constexpr const char* noFeedback =
    "The extension must have the declarativeNetRequestFeedback permission or have activeTab granted for the "
    "specified tab ID in order to call this function.";

// Either permission opens the API. The difference between the two shows in forProcesses, as
// "hostsForAll".
bool mayUse(const ExtensionContext& context) {
  return context.has("declarativeNetRequest") || context.has("declarativeNetRequestWithHostAccess");
}

// Works on copies, so the stored rules stay as the extension gave them and getDynamicRules shows
// neither the tag nor a filled-in priority. With ruleset "_dynamic", {"id": 7} becomes {"id": 7,
// "ruleset": "_dynamic", "priority": 1}.
json withRuleset(const json& rules, const std::string& ruleset) {
  json out = json::array();
  for (const auto& rule : rules) {
    json copy = rule;
    copy["ruleset"] = ruleset;
    if (!copy.contains("priority")) copy["priority"] = 1;
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace

ExtensionRequestRules::ExtensionRequestRules(ExtensionContexts& contexts, ExtensionDatabases& databases,
                                             ExtensionEvents& events, Clock& clock)
    : contexts_(contexts), databases_(databases), events_(events), clock_(clock) {
  loaded_ = contexts_.loaded().connect([this](ExtensionContext& context) { restore(context); });
  unloaded_ = contexts_.unloaded().connect([this](const std::string& id) {
    // Session rules end with the extension; the stored ones are read again at the next load.
    if (states_.erase(id)) changed_.emit();
  });
  // The signal tells only of later loads, so contexts that are already there get their state here.
  for (const auto& context : contexts_.contexts()) restore(*context);
}

// Both handlers capture this, so they must be gone before the object is; the contexts are only
// referenced and may live on.
ExtensionRequestRules::~ExtensionRequestRules() {
  loaded_.disconnect();
  unloaded_.disconnect();
}

// Fills a local State and puts it in place at the end, replacing one left under the same id, so
// session rules and matches start empty. The packaged rulesets are read first because the stored
// list of enabled ids is checked against them.
void ExtensionRequestRules::restore(ExtensionContext& context) {
  State state;
  const Extension& extension = context.extension();
  for (const auto& resource : extension.ruleResources()) {
    json sound = json::array();
    // Inside the extension's folder and a regular file, as every other file of it is read.
    ExtensionFiles::Refusal refusal = ExtensionFiles::Refusal::none;
    auto file = ExtensionFiles::openInside(extension.folder(), resource.path, refusal);
    json rules = file.isOpen() ? JsonText::parse(file.readAll()) : json();
    // A file that did not open leaves rules null and is reported here too. The ruleset is still
    // registered below, with no rules, so its id stays valid for updateEnabledRulesets.
    if (!rules.is_array()) {
      context.reportError("The rules file \"" + resource.path + "\" of ruleset \"" + resource.id + "\" is not a list of rules.");
    } else {
      // Chrome takes a packaged ruleset's sound rules and skips the others with a warning.
      std::set<long long> ids;
      for (const auto& rule : rules) {
        if (auto error = RequestRuleCheck::check(rule, RequestRuleCheck::Scope::packaged)) {
          context.reportError(resource.path + ": " + *error);
          continue;
        }
        // The first rule with an id wins: of the ids 1, 2, 1 the third is reported and left out.
        // The id is read as a number without a test here, so the check above has to come first.
        if (!ids.insert(rule["id"].get<long long>()).second) {
          context.reportError(resource.path + ": Rule with id " + std::to_string(rule["id"].get<long long>()) +
                              " does not have a unique ID.");
          continue;
        }
        sound.push_back(rule);
      }
    }
    state.rulesets[resource.id] = std::move(sound);
    // The manifest's choice holds until a stored list replaces it below.
    if (resource.enabled) state.enabled.insert(resource.id);
  }
  // Without a ready database or stored values, the manifest's choice and an empty dynamic list
  // stand.
  if (ExtensionDatabase* db = databases_.open(context.id()); db && db->ready())
    if (auto values = db->values(area, {dynamicKey, enabledKey})) {
      if (values->count(dynamicKey)) {
        json stored = JsonText::parse(values->at(dynamicKey));
        // Stored dynamic rules are taken as a whole or not at all, unlike packaged ones: one
        // unsound rule leaves the dynamic list empty.
        if (stored.is_array() && !RequestRuleCheck::checkList(stored, RequestRuleCheck::Scope::dynamic)) state.dynamic = stored;
      }
      if (values->count(enabledKey)) {
        json stored = JsonText::parse(values->at(enabledKey));
        if (stored.is_array()) {
          // The stored list replaces the manifest's choice even when it is empty, so an extension
          // that turned off all its rulesets finds them off after the next load. Ids the package
          // no longer lists are dropped.
          state.enabled.clear();
          for (const auto& id : stored)
            if (id.is_string() && state.rulesets.count(id.get<std::string>())) state.enabled.insert(id.get<std::string>());
        }
      }
    }
  states_[context.id()] = std::move(state);
  changed_.emit();
}

// Writes just the parts the flags name, so a change of dynamic rules does not rewrite the enabled
// list. When the database is not ready nothing is stored, and the change lasts only as long as the
// State in memory.
void ExtensionRequestRules::save(const std::string& id, const State& state, bool dynamic, bool enabled) {
  ExtensionDatabase* db = databases_.open(id);
  if (!db || !db->ready()) return;
  std::map<std::string, std::string> put;
  if (dynamic) put[dynamicKey] = state.dynamic.dump();
  if (enabled) put[enabledKey] = json(std::vector<std::string>(state.enabled.begin(), state.enabled.end())).dump();
  db->write(area, put, {});
}

json ExtensionRequestRules::hostsOf(const ExtensionContext& context) {
  json hosts = json::array();
  for (const auto& pattern : context.grantedPatterns()) {
    // Tested before the host, so such a pattern gives "*" whatever its host holds. Of the others,
    // one without a host is left out, since there is no name to compare with.
    if (pattern.matchesAllHosts()) {
      hosts.push_back("*");
      continue;
    }
    if (pattern.host().empty()) continue;
    hosts.push_back(pattern.matchesSubdomains() ? "." + pattern.host() : pattern.host());
  }
  return hosts;
}

// The four keys are there in every case; without a State or the permission, "rules" is an empty
// list. Otherwise the enabled rulesets come first, in the order of their ids, then dynamic and
// then session rules.
json ExtensionRequestRules::forProcesses(const ExtensionContext& context) const {
  json rules = json::array();
  auto found = states_.find(context.id());
  if (found != states_.end() && mayUse(context)) {
    const State& state = found->second;
    for (const auto& id : state.enabled)
      if (auto set = state.rulesets.find(id); set != state.rulesets.end())
        for (auto& rule : withRuleset(set->second, id)) rules.push_back(std::move(rule));
    for (auto& rule : withRuleset(state.dynamic, dynamicRuleset)) rules.push_back(std::move(rule));
    for (auto& rule : withRuleset(state.session, sessionRuleset)) rules.push_back(std::move(rule));
  }
  // "hostsForAll" is true only for an extension that holds the WithHostAccess permission alone;
  // with both permissions it is false.
  return {{"rules", rules},
          {"base", context.baseUrl()},
          {"hosts", hostsOf(context)},
          {"hostsForAll", !context.has("declarativeNetRequest") && context.has("declarativeNetRequestWithHostAccess")}};
}

void ExtensionRequestRules::recordMatch(const std::string& extensionId, int ruleId, const std::string& rulesetId,
                                        int tabId, const json& request) {
  auto found = states_.find(extensionId);
  if (found == states_.end()) return;
  // The clock counts seconds and the API milliseconds. The kept span is 300 * 1000 = 300000 ms, so
  // at now = 1000000 entries older than 700000 go. They can be taken from the front because
  // matches are appended as they arrive.
  const double now = clock_.wallNow() * 1000;
  auto& matched = found->second.matched;
  matched.push_back({ruleId, rulesetId, tabId, now});
  while (!matched.empty() && matched.front().timeStamp < now - matchedRulesKeptSeconds * 1000) matched.pop_front();
  auto context = contexts_.context(extensionId);
  if (context && context->has("declarativeNetRequestFeedback")) {
    // A copy, because the tab id is added for the event while the caller's request is const.
    json info = request;
    info["tabId"] = tabId;
    events_.dispatchToPages(extensionId, "declarativeNetRequest.onRuleMatchedDebug",
                            json::array({{{"request", info}, {"rule", {{"ruleId", ruleId}, {"rulesetId", rulesetId}}}}}));
  }
}

// Without a list in "ruleIds" every rule is returned, while an empty list returns none. The ids
// are compared as JSON values, and asked ids that no rule has are passed over.
json ExtensionRequestRules::filtered(const json& rules, const json& options) {
  if (!options.is_object() || !options.contains("ruleIds") || !options["ruleIds"].is_array()) return rules;
  json out = json::array();
  for (const auto& rule : rules)
    if (std::find(options["ruleIds"].begin(), options["ruleIds"].end(), rule["id"]) != options["ruleIds"].end())
      out.push_back(rule);
  return out;
}

// Returns the error text, or nothing on success. Removal comes before adding, so one call can
// replace a rule under its own id: with rule 1 stored, removing 1 and adding a new 1 leaves just
// the new one. Ids to remove that no rule has are ignored.
std::optional<std::string> ExtensionRequestRules::update(State& state, const json& options, bool dynamic,
                                                         const std::string& id) {
  if (!options.is_null() && !options.is_object()) return "Invalid type: expected declarativeNetRequest.UpdateRuleOptions.";
  json& rules = dynamic ? state.dynamic : state.session;
  json next = json::array();
  const json remove = options.is_object() ? options.value("removeRuleIds", json::array()) : json::array();
  const json add = options.is_object() ? options.value("addRules", json::array()) : json::array();
  if (!remove.is_array() || !add.is_array()) return "Invalid type: expected declarativeNetRequest.UpdateRuleOptions.";
  for (const auto& rule : rules)
    if (std::find(remove.begin(), remove.end(), rule["id"]) == remove.end()) next.push_back(rule);
  for (const auto& rule : add) next.push_back(rule);
  const auto scope = dynamic ? RequestRuleCheck::Scope::dynamic : RequestRuleCheck::Scope::session;
  // Nothing changes unless the whole update is sound.
  if (auto error = RequestRuleCheck::checkList(next, scope)) return error;
  // rules refers into state, so the new list is in place before save writes it and before a
  // listener of changed_ asks forProcesses for it.
  rules = std::move(next);
  if (dynamic) save(id, state, true, false);
  changed_.emit();
  return std::nullopt;
}

std::optional<std::string> ExtensionRequestRules::updateEnabled(ExtensionContext& context, State& state,
                                                                const json& options) {
  if (!options.is_object()) return "Invalid type: expected declarativeNetRequest.UpdateRulesetOptions.";
  // The changes are made on a copy, so an unknown id or too many rulesets returns an error with
  // the enabled set as it was.
  std::set<std::string> next = state.enabled;
  // Disabling goes first, so an id in both lists ends up enabled: from {a}, disabling a and
  // enabling a and b gives {a, b}.
  for (const char* key : {"disableRulesetIds", "enableRulesetIds"}) {
    const json list = options.value(key, json::array());
    if (!list.is_array()) return "Invalid type: expected declarativeNetRequest.UpdateRulesetOptions.";
    for (const auto& id : list) {
      if (!id.is_string() || !state.rulesets.count(id.get<std::string>()))
        return "Invalid ruleset id: " + (id.is_string() ? id.get<std::string>() : id.dump()) + ".";
      if (std::string(key) == "enableRulesetIds") next.insert(id.get<std::string>());
      else next.erase(id.get<std::string>());
    }
  }
  // The limit is for the end result: with 50 rulesets on, disabling one and enabling another in
  // the same call passes.
  if (next.size() > maxEnabledRulesets) return "The number of enabled static rulesets exceeds the API limit.";
  state.enabled = std::move(next);
  save(context.id(), state, false, true);
  changed_.emit();
  return std::nullopt;
}

// Replies once on each path. getMatchedRules is answered before the mayUse test because it asks
// for the feedback permission instead; every method after that test needs one of the two rule
// permissions.
void ExtensionRequestRules::call(const ExtensionCall& call, ExtensionReply reply) {
  auto context = contexts_.context(call.sender.extensionId);
  auto found = states_.find(call.sender.extensionId);
  if (!context || found == states_.end()) return reply(nullptr, "The extension is not loaded.");
  if (call.sender.contentScript()) return reply(nullptr, "declarativeNetRequest is not available to content scripts.");
  const std::string& method = call.method;
  const json options = call.args.empty() ? json() : call.args[0];
  State& state = found->second;
  if (method == "getMatchedRules") {
    if (!context->has("declarativeNetRequestFeedback")) return reply(nullptr, noFeedback);
    json list = json::array();
    // No integer "tabId" means the matches of all tabs, whereas -1 is a value like others and
    // picks those that belong to no tab.
    const std::optional<int> tab =
        options.is_object() && options.contains("tabId") && options["tabId"].is_number_integer()
            ? std::optional(options["tabId"].get<int>())
            : std::nullopt;
    const double since = options.is_object() ? options.value("minTimeStamp", 0.0) : 0.0;
    for (const auto& m : state.matched)
      if ((!tab || *tab == m.tabId) && m.timeStamp >= since)
        list.push_back({{"rule", {{"ruleId", m.ruleId}, {"rulesetId", m.rulesetId}}},
                        {"tabId", m.tabId},
                        {"timeStamp", m.timeStamp}});
    return reply({{"rulesMatchedInfo", list}}, std::nullopt);
  }
  if (!mayUse(*context)) return reply(nullptr, noPermission);
  if (method == "updateDynamicRules" || method == "updateSessionRules") {
    auto error = update(state, options, method == "updateDynamicRules", context->id());
    return error ? reply(nullptr, *error) : reply(nullptr, std::nullopt);
  }
  if (method == "getDynamicRules") return reply(filtered(state.dynamic, options), std::nullopt);
  if (method == "getSessionRules") return reply(filtered(state.session, options), std::nullopt);
  if (method == "updateEnabledRulesets") {
    auto error = updateEnabled(*context, state, options);
    return error ? reply(nullptr, *error) : reply(nullptr, std::nullopt);
  }
  if (method == "getEnabledRulesets")
    return reply(json(std::vector<std::string>(state.enabled.begin(), state.enabled.end())), std::nullopt);
  if (method == "getAvailableStaticRuleCount") {
    size_t used = 0;
    for (const auto& id : state.enabled) used += state.rulesets[id].size();
    // Both numbers are unsigned, so a plain subtraction would wrap round to a huge count once the
    // limit is passed. 1000 rules in use leave 329000; 330001 give 0.
    return reply(used > staticRuleLimit ? 0 : staticRuleLimit - used, std::nullopt);
  }
  if (method == "isRegexSupported") {
    const std::string regex = options.is_object() ? options.value("regex", "") : "";
    // The expression is put into an otherwise plain rule, so it is judged by the same check as the
    // rules an extension adds. Whatever the check objects to is answered as "syntaxError".
    const json probe = {{"id", 1}, {"action", {{"type", "block"}}}, {"condition", {{"regexFilter", regex}}}};
    if (RequestRuleCheck::check(probe, RequestRuleCheck::Scope::session))
      return reply({{"isSupported", false}, {"reason", "syntaxError"}}, std::nullopt);
    return reply({{"isSupported", true}}, std::nullopt);
  }
  reply(nullptr, "declarativeNetRequest." + method + " is not supported.");
}

}  // namespace tolva
