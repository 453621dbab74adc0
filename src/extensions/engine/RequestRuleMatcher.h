#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolva {

// Decides what the request rules of the loaded extensions do to one outgoing request. It knows nothing of
// WebKit: the web process runs it in its send-request hook, tests run it on tables. Rules arrive as the
// extensions wrote them (declarative rules, already checked), grouped per extension:
//   {"<extension id>": {"rules": [{"id", "priority", "action", "condition", "ruleset"}],
//                       "base": "chrome-extension://<id>/", "hosts": ["*" | "host" | ".domain"], "hostsForAll": bool}}
// Redirects and header edits act only on hosts the extension may access ("hosts"); with "hostsForAll"
// every action needs that access.
// Within one extension the highest priority rule wins, and at equal priority allow beats block, block
// beats upgradeScheme, which beats redirect. Across extensions a block wins, then a redirect; an allow
// of one extension never lifts another's block. Header edits come from every extension whose chosen
// action does not allow the request outright, each rule above that extension's allow.
class RequestRuleMatcher {
 public:
  struct Request {
    std::string url;
    std::string method = "get";  // lower-case
    std::string type = "other";  // Chrome's resource type: main_frame, sub_frame, script, image, ...
    std::string initiator;       // the address of the document that makes it; empty for a typed navigation
    int tabId = -1;              // the tab the request is for; -1 when it is not known
  };
  struct HeaderEdit {
    std::string header;
    std::string operation;  // set, append, remove
    std::string value;
  };
  struct Match {
    std::string extensionId;
    int ruleId = 0;
    std::string rulesetId;
  };
  struct Outcome {
    enum class Action { none, block, redirect, allow };
    Action action = Action::none;
    std::string redirectUrl;
    std::vector<HeaderEdit> headers;
    std::vector<Match> matched;  // the rules that acted, for getMatchedRules and the request events
  };

  explicit RequestRuleMatcher(nlohmann::json table = nlohmann::json::object());
  void setTable(nlohmann::json table) { table_ = std::move(table); }
  const nlohmann::json& table() const { return table_; }

  // Extensions outside `only` (when given) are not asked: their rules do not reach this page.
  Outcome decide(const Request& request, const std::vector<std::string>* only = nullptr) const;

  // One condition against one request.
  static bool matches(const nlohmann::json& condition, const Request& request);
  // Chrome's urlFilter syntax: "||" anchors at a domain, "|" at either end, "*" any run, "^" a separator.
  static bool urlFilterMatches(std::string_view filter, std::string_view url, bool caseSensitive);
  // The URL a redirect action sends the request to; none when it cannot make one.
  static std::optional<std::string> redirectTarget(const nlohmann::json& redirect, const nlohmann::json& condition,
                                                   const std::string& url, const std::string& extensionBase);
  // Chrome's resource type of a request the hook sees without one: from the page's address, the Accept
  // header WebKit sets per kind of load and the path's ending.
  static std::string guessType(const std::string& url, const std::string& pageUrl, const std::string& accept);

 private:
  nlohmann::json table_;
};

}  // namespace tolva
