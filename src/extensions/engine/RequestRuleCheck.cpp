/*
 * Validates declarative request rules held as JSON and answers with the text of the first mistake
 * found, or with nothing when a rule passes. A single rule is tested from the outside in: its id,
 * then the presence of action and condition, then the keys of the condition, and last the parts
 * its action type needs. The list check runs that test on each rule first and relies on it when it
 * reads ids and conditions afterwards. Nothing is kept between calls except constant tables and
 * one compiled pattern, built on first use.
 */
#include "extensions/engine/RequestRuleCheck.h"

#include <regex>
#include <set>

namespace tolva {
namespace {

using json = nlohmann::json;

// Names compared exactly, case included, so "Script" is refused. A value missing from this set is
// an error in both resourceTypes and excludedResourceTypes.
const std::set<std::string>& resourceTypes() {
  static const std::set<std::string> types{"main_frame", "sub_frame", "stylesheet", "script", "image", "font",
                                           "object", "xmlhttprequest", "ping", "csp_report", "media", "websocket",
                                           "webtransport", "webbundle", "other"};
  return types;
}

// An action type outside this set ends the check early. Of these, only allowAllRequests, redirect
// and modifyHeaders have further demands below.
const std::set<std::string>& actionTypes() {
  static const std::set<std::string> types{"block", "redirect", "allow", "upgradeScheme", "modifyHeaders",
                                           "allowAllRequests"};
  return types;
}

// The loop reads unsigned char because a plain char may be signed, and bytes above 127 would then
// compare as negative and pass. An empty text passes too, so callers test for emptiness first.
bool ascii(const std::string& text) {
  for (unsigned char c : text)
    if (c > 127) return false;
  return true;
}

// Accepts characters 33 to 126 except the listed separators: "X-Test" passes, "X Test" fails on
// the space. An empty name fails, which also covers an edit with no header key, since that is read
// as "".
bool headerName(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (c <= 32 || c >= 127 || std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

// The whole text must have the shape of a scheme, a colon and at least one more character.
// "mailto:a" passes, while "/path" and "https:" do not. Only the shape is tested; the address is
// not parsed.
bool absoluteUrl(const std::string& url) {
  static const std::regex shape("^[a-zA-Z][a-zA-Z0-9+.-]*:.+");
  return std::regex_match(url, shape);
}

}  // namespace

// Stops at the first error, so the order of the tests decides which message a rule with several
// mistakes gets. Later steps also depend on earlier ones having passed.
std::optional<std::string> RequestRuleCheck::check(const json& rule, Scope scope) {
  if (!rule.is_object()) return "Invalid type: expected declarativeNetRequest.Rule.";
  // The null default lets a missing id go through the same integer test as one of the wrong type.
  const json idValue = rule.value("id", json());
  // The error prefix needs a number even when the id is unusable, so 0 stands in: an id given as
  // the text "5" is reported as "Rule with id 0".
  const long long id = idValue.is_number_integer() ? idValue.get<long long>() : 0;
  const std::string prefix = "Rule with id " + std::to_string(id) + " ";
  if (!idValue.is_number_integer() || id < 1)
    return prefix + "has an invalid value for id key. This should be greater than or equal to 1.";
  // Priority is optional; the matcher counts a missing one as 1, which is also the lowest value
  // accepted here.
  if (rule.contains("priority") && (!rule["priority"].is_number_integer() || rule["priority"].get<long long>() < 1))
    return prefix + "has an invalid value for priority key. This should be greater than or equal to 1.";
  if (!rule.contains("action") || !rule["action"].is_object()) return prefix + "does not specify the value for \"action\" key.";
  if (!rule.contains("condition") || !rule["condition"].is_object())
    return prefix + "does not specify the value for \"condition\" key.";
  // Reading a missing key from a const json object is undefined behaviour, so these references may
  // only be taken after the two presence tests above.
  const json& action = rule["action"];
  const json& condition = rule["condition"];
  // A missing type becomes "", which is not among the known types, and is refused by the same test
  // as a misspelt one.
  const std::string type = action.value("type", "");
  if (!actionTypes().count(type)) return prefix + "specifies an incorrect value for the \"action.type\" key.";

  // Condition.
  for (const char* key : {"resourceTypes", "requestDomains", "initiatorDomains", "domains", "requestMethods", "tabIds"})
    if (condition.contains(key) && condition[key].is_array() && condition[key].empty())
      return prefix + "cannot have an empty list as the value for " + key + " key.";
  // Tested on presence alone, before either value is looked at, so this message wins over
  // complaints about the filters themselves.
  if (condition.contains("urlFilter") && condition.contains("regexFilter"))
    return prefix + "can only specify one of \"urlFilter\" or \"regexFilter\" keys.";
  if (condition.contains("urlFilter")) {
    if (!condition["urlFilter"].is_string()) return prefix + "specifies an incorrect value for the \"urlFilter\" key.";
    const std::string filter = condition["urlFilter"].get<std::string>();
    if (filter.empty()) return prefix + "cannot have an empty value for urlFilter key.";
    if (!ascii(filter)) return prefix + "cannot have non-ascii characters as part of \"urlFilter\" key.";
  }
  if (condition.contains("regexFilter")) {
    if (!condition["regexFilter"].is_string()) return prefix + "specifies an incorrect value for the \"regexFilter\" key.";
    const std::string filter = condition["regexFilter"].get<std::string>();
    if (filter.empty()) return prefix + "cannot have an empty value for regexFilter key.";
    if (!ascii(filter)) return prefix + "cannot have non-ascii characters as part of \"regexFilter\" key.";
    // Chrome's regular expressions have no look-around; neither do these.
    if (filter.find("(?=") != std::string::npos || filter.find("(?!") != std::string::npos ||
        filter.find("(?<") != std::string::npos)
      return prefix + "specifies an incorrect value for the \"regexFilter\" key.";
    // A trial compile in the same ECMAScript grammar the matcher uses. The object is thrown away;
    // only whether the constructor throws matters.
    try {
      std::regex test(filter, std::regex::ECMAScript);
    } catch (const std::regex_error&) {
      return prefix + "specifies an incorrect value for the \"regexFilter\" key.";
    }
  }
  // After this loop either key, when present, is known to be an array of known names, which the
  // overlap test below builds on.
  for (const char* key : {"resourceTypes", "excludedResourceTypes"})
    if (condition.contains(key)) {
      if (!condition[key].is_array()) return prefix + "specifies an incorrect value for the \"" + key + "\" key.";
      for (const auto& value : condition[key])
        if (!value.is_string() || !resourceTypes().count(value.get<std::string>()))
          return prefix + "specifies an incorrect value for the \"" + key + "\" key.";
    }
  // Compares every pair. With resourceTypes ["image", "font"] and excludedResourceTypes ["font"],
  // the second value meets its equal and the rule is refused.
  if (condition.contains("resourceTypes") && condition.contains("excludedResourceTypes"))
    for (const auto& value : condition["resourceTypes"])
      for (const auto& other : condition["excludedResourceTypes"])
        if (value == other) return prefix + "specifies both resourceTypes and excludedResourceTypes with the same value.";
  if ((condition.contains("tabIds") || condition.contains("excludedTabIds")) && scope != Scope::session)
    return prefix + "specifies a value for \"tabIds\" or \"excludedTabIds\" key. These are only supported for session-scoped rules.";
  // A missing list is read as empty, and an empty list starts framesOnly at false, so leaving the
  // key out fails just as ["main_frame", "script"] does.
  if (type == "allowAllRequests") {
    const json types = condition.value("resourceTypes", json::array());
    bool framesOnly = !types.empty();
    for (const auto& value : types)
      if (value != "main_frame" && value != "sub_frame") framesOnly = false;
    if (!framesOnly)
      return prefix + "is an \"allowAllRequests\" rule and must specify the \"resourceTypes\" key. It may only include the \"main_frame\" and \"sub_frame\" resource types.";
  }

  // Action.
  if (type == "redirect") {
    if (!action.contains("redirect") || !action["redirect"].is_object())
      return prefix + "does not specify the value for \"action.redirect\" key.";
    // The kinds of target are tried in the order url, extensionPath, regexSubstitution, transform,
    // and only the first one present is checked. RequestRuleMatcher::redirectTarget prefers them
    // in the same order, so keep the two in step.
    const json& redirect = action["redirect"];
    if (redirect.contains("url")) {
      if (!redirect["url"].is_string() || !absoluteUrl(redirect["url"].get<std::string>()))
        return prefix + "does not provide a valid URL for redirect.url key.";
      const std::string url = redirect["url"].get<std::string>();
      if (url.rfind("javascript:", 0) == 0) return prefix + "specifies a javascript url as the redirect target.";
    } else if (redirect.contains("extensionPath")) {
      if (!redirect["extensionPath"].is_string() || redirect["extensionPath"].get<std::string>().rfind('/', 0) != 0)
        return prefix + "does not provide a valid value for redirect.extensionPath key. The path must start with '/'.";
    } else if (redirect.contains("regexSubstitution")) {
      // The substitution's group numbers refer to captures of regexFilter, so without that filter
      // there would be nothing to fill them from.
      if (!condition.contains("regexFilter"))
        return prefix + "specified \"action.redirect.regexSubstitution\" key without specifying the \"condition.regexFilter\" key.";
    } else if (!redirect.contains("transform")) {
      return prefix + "does not specify the value for \"action.redirect\" key.";
    }
  }
  if (type == "modifyHeaders") {
    const bool request = action.contains("requestHeaders"), response = action.contains("responseHeaders");
    // One of the two lists is enough. The loop below skips the absent one and holds the other to
    // the same rules.
    if (!request && !response) return prefix + "does not specify the value for \"action.requestHeaders\" or \"action.responseHeaders\" key.";
    for (const char* key : {"requestHeaders", "responseHeaders"}) {
      if (!action.contains(key)) continue;
      if (!action[key].is_array() || action[key].empty())
        return prefix + "cannot have an empty list as the value for " + key + " key.";
      for (const auto& edit : action[key]) {
        if (!edit.is_object() || !headerName(edit.value("header", "")))
          return prefix + "must specify a valid header name to be modified.";
        // A missing operation is read as "" and falls into the refusal below. Set and append then
        // need a string value, and remove must not carry the key at all, even with a null value.
        const std::string operation = edit.value("operation", "");
        if (operation != "set" && operation != "append" && operation != "remove")
          return prefix + "specifies an incorrect value for the \"operation\" key.";
        if (operation == "remove" && edit.contains("value"))
          return prefix + "must not provide a header value for a header to be removed.";
        if (operation != "remove" && (!edit.contains("value") || !edit["value"].is_string()))
          return prefix + "must provide a value for a header to be appended/set.";
      }
    }
  }
  return std::nullopt;
}

// List order decides which error is reported: the first faulty or repeated rule ends the check,
// and the count limits are looked at only once every rule has passed.
std::optional<std::string> RequestRuleCheck::checkList(const json& rules, Scope scope) {
  if (!rules.is_array()) return "Invalid type: expected array of declarativeNetRequest.Rule.";
  std::set<long long> ids;
  size_t regexCount = 0;
  for (const auto& rule : rules) {
    if (auto error = check(rule, scope)) return error;
    // The unchecked read relies on check having just proved that id is an integer of at least 1.
    const long long id = rule["id"].get<long long>();
    // insert reports false for an id already present, so ids 1, 2, 1 fail at the third rule.
    if (!ids.insert(id).second) return "Rule with id " + std::to_string(id) + " does not have a unique ID.";
    if (rule["condition"].contains("regexFilter")) ++regexCount;
  }
  // The limits are inclusive: 30000 dynamic rules pass and 30001 do not. Packaged lists have no
  // total limit here, but the regex limit below applies to them as well.
  if (scope == Scope::dynamic && rules.size() > maxDynamicRules) return "Dynamic rule count exceeded.";
  if (scope == Scope::session && rules.size() > maxSessionRules) return "Session rule count exceeded.";
  if (regexCount > maxRegexRules)
    return scope == Scope::session ? "Session rule count for regex rules exceeded."
                                   : "Dynamic rule count for regex rules exceeded.";
  return std::nullopt;
}

}  // namespace tolva
