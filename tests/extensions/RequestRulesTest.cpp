// Declarative request rules: how they are checked, matched and decided, without a web process.
#include <gtest/gtest.h>

#include "ExtensionApiHarness.h"
#include "TempDir.h"
#include "core/ManualClock.h"
#include "extensions/engine/ExtensionDatabases.h"
#include "extensions/engine/ExtensionRequestRules.h"
#include "extensions/engine/RequestRuleCheck.h"
#include "extensions/engine/RequestRuleMatcher.h"

namespace tolva {
namespace {

using nlohmann::json;
using Matcher = RequestRuleMatcher;
using Action = RequestRuleMatcher::Outcome::Action;

// nlohmann's parse throws on malformed text, so a slip in a literal ends the test that uses it
// instead of comparing against an empty value.
json J(const char* text) { return json::parse(text); }

TEST(RequestRuleMatcher, UrlFiltersFollowChromesSyntax) {
  struct Case {
    const char* filter;
    const char* url;
    bool matches;
  };
  // A leading || ties the filter to the start of a host label: cdn.example.com passes,
  // badexample.com does not. A ^ takes one separator: the colon before 8080 counts and so does the
  // slash before x.png, but the dot in example.com.evil.test and the letter a in ax.png do not. A
  // single | pins the filter to that end of the address, which is why end.js| fails once ?x
  // follows, and * may span several path segments.
  const Case cases[] = {
      {"ads", "https://example.com/ads/1.js", true},
      {"||example.com", "https://example.com/x", true},
      {"||example.com", "https://cdn.example.com/x", true},
      {"||example.com", "https://badexample.com/x", false},
      {"||example.com^", "https://example.com.evil.test/x", false},
      {"||example.com^", "https://example.com:8080/x", true},
      {"|https://a.test/", "https://a.test/page", true},
      {"|https://a.test/", "http://x.test/?https://a.test/", false},
      {"end.js|", "https://a.test/end.js", true},
      {"end.js|", "https://a.test/end.js?x", false},
      {"a.test/*/x.png", "https://a.test/img/deep/x.png", true},
      {"^x.png", "https://a.test/x.png", true},
      {"^x.png", "https://a.test/ax.png", false},
      {"PATH", "https://a.test/path", true},
  };
  for (const auto& c : cases) EXPECT_EQ(Matcher::urlFilterMatches(c.filter, c.url, false), c.matches) << c.filter << " " << c.url;
  // Same filter and address as the last row of the table. Only the third argument, which turns on
  // case sensitivity, changes the answer.
  EXPECT_FALSE(Matcher::urlFilterMatches("PATH", "https://a.test/path", true));
}

TEST(RequestRuleMatcher, ConditionsNarrowWhatARuleReaches) {
  struct Case {
    const char* condition;
    // Filled in order: address, method, resource type, address of the page that asks, and tab.
    // Rows that stop after four values leave the tab at its default, so only the tabIds rows
    // depend on it.
    Matcher::Request request;
    bool matches;
  };
  const Case cases[] = {
      // Without resource types a rule leaves top-level navigations alone.
      {R"({"urlFilter": "a.test"})", {"https://a.test/", "get", "main_frame", ""}, false},
      {R"({"urlFilter": "a.test", "resourceTypes": ["main_frame"]})", {"https://a.test/", "get", "main_frame", ""}, true},
      {R"({"excludedResourceTypes": ["image"]})", {"https://a.test/i.png", "get", "image", ""}, false},
      {R"({"requestDomains": ["a.test"]})", {"https://sub.a.test/x", "get", "script", ""}, true},
      {R"({"requestDomains": ["a.test"], "excludedRequestDomains": ["sub.a.test"]})", {"https://sub.a.test/x", "get", "script", ""}, false},
      {R"({"initiatorDomains": ["site.test"]})", {"https://a.test/x", "get", "script", "https://www.site.test/p"}, true},
      {R"({"initiatorDomains": ["site.test"]})", {"https://a.test/x", "get", "script", "https://other.test/p"}, false},
      {R"({"excludedInitiatorDomains": ["site.test"]})", {"https://a.test/x", "get", "script", "https://site.test/"}, false},
      {R"({"requestMethods": ["post"]})", {"https://a.test/x", "get", "xmlhttprequest", ""}, false},
      {R"({"excludedRequestMethods": ["get"]})", {"https://a.test/x", "post", "xmlhttprequest", ""}, true},
      {R"({"domainType": "thirdParty"})", {"https://cdn.a.test/x", "get", "script", "https://www.a.test/"}, false},
      {R"({"domainType": "thirdParty"})", {"https://b.test/x", "get", "script", "https://a.test/"}, true},
      {R"({"regexFilter": "^https://a\\.test/(\\d+)$"})", {"https://a.test/42", "get", "script", ""}, true},
      {R"({"regexFilter": "^https://a\\.test/(\\d+)$"})", {"https://a.test/x42", "get", "script", ""}, false},
      {R"({"tabIds": [4]})", {"https://a.test/", "get", "script", "", 4}, true},
      {R"({"tabIds": [4]})", {"https://a.test/", "get", "script", "", -1}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Matcher::matches(J(c.condition), c.request), c.matches) << c.condition << " " << c.request.url;
}

TEST(RequestRuleMatcher, RedirectTargets) {
  struct Case {
    const char* redirect;
    // Needed because a regexSubstitution refers to the groups of the regexFilter in the rule's
    // condition. Rows with other kinds of redirect pass an empty condition.
    const char* condition;
    const char* url;
    const char* target;
  };
  const Case cases[] = {
      {R"({"url": "https://b.test/"})", "{}", "https://a.test/x", "https://b.test/"},
      {R"({"extensionPath": "/blocked.html"})", "{}", "https://a.test/x", "chrome-extension://abc/blocked.html"},
      {R"({"regexSubstitution": "https://b.test/\\1?was=\\0"})", R"({"regexFilter": "^https://a\\.test/(.*)$"})",
       "https://a.test/page", "https://b.test/page?was=https://a.test/page"},
      {R"({"transform": {"scheme": "https", "port": "8443"}})", "{}", "http://a.test:80/p?q=1#f", "https://a.test:8443/p?q=1#f"},
      {R"({"transform": {"path": "new.txt"}})", "{}", "http://127.0.0.1:5000/old.txt", "http://127.0.0.1:5000/new.txt"},
      {R"({"transform": {"queryTransform": {"removeParams": ["utm"], "addOrReplaceParams": [{"key": "a", "value": "2"}]}}})",
       "{}", "https://a.test/?utm=x&a=1&b=3", "https://a.test/?a=2&b=3"},
  };
  // redirectTarget answers an optional; the fallback text turns an empty one into a readable
  // mismatch. The last argument is the extension's base address, which extensionPath is joined to:
  // base and path both bring a slash, and the result keeps one.
  for (const auto& c : cases)
    EXPECT_EQ(Matcher::redirectTarget(J(c.redirect), J(c.condition), c.url, "chrome-extension://abc/").value_or("(none)"),
              c.target)
        << c.redirect;
}

// Two extensions' rules together: priorities and actions within one, blocks and allows across them,
// and host access for what needs it.
TEST(RequestRuleMatcher, DecidesAcrossRulesAndExtensions) {
  // The table is keyed by extension. Each entry has the base address, the hosts the extension may
  // reach and one flat list of rules, each tagged with the ruleset it came from. The host entry *
  // reaches everywhere, while .allowed.test covers a.allowed.test but not other.test.
  const json table = J(R"({
    "one": {"base": "chrome-extension://one/", "hosts": ["*"], "rules": [
      {"id": 1, "priority": 1, "ruleset": "_dynamic", "action": {"type": "block"}, "condition": {"urlFilter": "/ads/"}},
      {"id": 2, "priority": 2, "ruleset": "_dynamic", "action": {"type": "allow"}, "condition": {"urlFilter": "/ads/ok"}},
      {"id": 3, "priority": 1, "ruleset": "main", "action": {"type": "upgradeScheme"}, "condition": {"urlFilter": "|http://up.test/"}},
      {"id": 4, "priority": 1, "ruleset": "main", "action": {"type": "redirect", "redirect": {"url": "https://to.test/"}},
       "condition": {"urlFilter": "||from.test"}},
      {"id": 5, "priority": 3, "ruleset": "main", "action": {"type": "modifyHeaders", "requestHeaders": [
        {"header": "X-Who", "operation": "set", "value": "one"}, {"header": "Cookie", "operation": "remove"}]},
       "condition": {"urlFilter": "/ads/ok"}}
    ]},
    "two": {"base": "chrome-extension://two/", "hosts": [".allowed.test"], "rules": [
      {"id": 7, "priority": 9, "ruleset": "_session", "action": {"type": "allow"}, "condition": {"urlFilter": "/ads/x"}},
      {"id": 8, "priority": 1, "ruleset": "_session", "action": {"type": "redirect", "redirect": {"url": "https://two.test/"}},
       "condition": {"urlFilter": "/go"}},
      {"id": 9, "priority": 1, "ruleset": "_session", "action": {"type": "modifyHeaders", "requestHeaders": [
        {"header": "X-Who", "operation": "set", "value": "two"}]}, "condition": {"urlFilter": "/ads/ok"}}
    ]}
  })");
  const Matcher matcher(table);
  struct Case {
    const char* url;
    Action action;
    const char* redirect;
    // Compared as a vector, so order counts: {2, 5} puts the rule that decided before the one that
    // only edits headers.
    std::vector<int> ruleIds;
  };
  const Case cases[] = {
      // Another extension's allow never lifts this one's block.
      {"https://a.test/ads/x", Action::block, "", {1}},
      // A weightier allow wins within the extension, and header edits above it still apply.
      {"https://a.test/ads/ok", Action::allow, "", {2, 5}},
      {"http://up.test/p", Action::redirect, "https://up.test/p", {3}},
      {"https://up.test/p", Action::none, "", {}},
      {"https://www.from.test/", Action::redirect, "https://to.test/", {4}},
      // A redirect needs access to the host: "two" may reach allowed.test only.
      {"https://other.test/go", Action::none, "", {}},
      {"https://a.allowed.test/go", Action::redirect, "https://two.test/", {8}},
  };
  for (const auto& c : cases) {
    const auto outcome = matcher.decide({c.url, "get", "script", "https://page.test/"});
    EXPECT_EQ(outcome.action, c.action) << c.url;
    EXPECT_EQ(outcome.redirectUrl, c.redirect) << c.url;
    std::vector<int> ids;
    for (const auto& m : outcome.matched) ids.push_back(m.ruleId);
    EXPECT_EQ(ids, c.ruleIds) << c.url;
  }
  // Rule 9 of "two" matches this address as well and would set X-Who to two, but that extension
  // has no access to a.test. Rule 5 is therefore the sole source of edits, in the order in which
  // it lists them.
  const auto edited = matcher.decide({"https://a.test/ads/ok", "get", "script", ""});
  // A fatal check, because the lines below index the list and would read past its end if it were
  // shorter.
  ASSERT_EQ(edited.headers.size(), 2u);
  EXPECT_EQ(edited.headers[0].header, "X-Who");
  EXPECT_EQ(edited.headers[0].value, "one");
  EXPECT_EQ(edited.headers[1].operation, "remove");
  // Only the extensions asked for act: a page outside "one"'s reach is not blocked by it.
  const std::vector<std::string> onlyTwo{"two"};
  // With "one" left out its block no longer counts, and rule 7 of "two" decides. That extension
  // cannot reach a.test, which shows that an allow, unlike a redirect or a header edit, needs no
  // host access.
  EXPECT_EQ(matcher.decide({"https://a.test/ads/x", "get", "script", ""}, &onlyTwo).action, Action::allow);
}

TEST(RequestRuleMatcher, GuessesResourceTypes) {
  struct Case {
    const char* url;
    const char* page;
    const char* accept;
    const char* type;
  };
  const Case cases[] = {
      {"https://a.test/", "https://a.test/", "text/html,application/xhtml+xml", "main_frame"},
      {"https://b.test/frame", "https://a.test/", "text/html,application/xhtml+xml", "sub_frame"},
      {"https://a.test/s.css?v=1", "https://a.test/", "text/css,*/*;q=0.1", "stylesheet"},
      {"https://a.test/i", "https://a.test/", "image/webp,image/png,*/*", "image"},
      {"https://a.test/app.js", "https://a.test/", "*/*", "script"},
      {"https://a.test/f.woff2", "https://a.test/", "*/*", "font"},
      {"https://a.test/api", "https://a.test/", "*/*", "xmlhttprequest"},
  };
  for (const auto& c : cases) EXPECT_EQ(Matcher::guessType(c.url, c.page, c.accept), c.type) << c.url;
}

TEST(RequestRuleCheck, RefusesMalformedRulesWithChromesTexts) {
  struct Case {
    const char* rule;
    RequestRuleCheck::Scope scope;
    const char* error;
  };
  using S = RequestRuleCheck::Scope;
  const Case cases[] = {
      {R"({"id": 0, "action": {"type": "block"}, "condition": {}})", S::dynamic,
       "Rule with id 0 has an invalid value for id key. This should be greater than or equal to 1."},
      {R"({"id": 5, "priority": 0, "action": {"type": "block"}, "condition": {}})", S::dynamic,
       "Rule with id 5 has an invalid value for priority key. This should be greater than or equal to 1."},
      {R"({"id": 5, "action": {"type": "block"}, "condition": {"urlFilter": "a", "regexFilter": "a"}})", S::dynamic,
       "Rule with id 5 can only specify one of \"urlFilter\" or \"regexFilter\" keys."},
      {R"({"id": 5, "action": {"type": "block"}, "condition": {"urlFilter": ""}})", S::dynamic,
       "Rule with id 5 cannot have an empty value for urlFilter key."},
      {R"({"id": 5, "action": {"type": "block"}, "condition": {"urlFilter": "\u0444"}})", S::dynamic,
       "Rule with id 5 cannot have non-ascii characters as part of \"urlFilter\" key."},
      {R"({"id": 5, "action": {"type": "block"}, "condition": {"regexFilter": "(?=a)b"}})", S::dynamic,
       "Rule with id 5 specifies an incorrect value for the \"regexFilter\" key."},
      {R"({"id": 5, "action": {"type": "block"}, "condition": {"resourceTypes": []}})", S::dynamic,
       "Rule with id 5 cannot have an empty list as the value for resourceTypes key."},
      {R"({"id": 5, "action": {"type": "block"}, "condition": {"tabIds": [3]}})", S::dynamic,
       "Rule with id 5 specifies a value for \"tabIds\" or \"excludedTabIds\" key. These are only supported for session-scoped rules."},
      {R"({"id": 5, "action": {"type": "redirect"}, "condition": {}})", S::dynamic,
       "Rule with id 5 does not specify the value for \"action.redirect\" key."},
      {R"({"id": 5, "action": {"type": "redirect", "redirect": {"url": "not a url"}}, "condition": {}})", S::dynamic,
       "Rule with id 5 does not provide a valid URL for redirect.url key."},
      {R"({"id": 5, "action": {"type": "modifyHeaders", "requestHeaders": [{"header": "X", "operation": "set"}]}, "condition": {}})",
       S::dynamic, "Rule with id 5 must provide a value for a header to be appended/set."},
      {R"({"id": 5, "action": {"type": "modifyHeaders", "requestHeaders": [{"header": "X", "operation": "remove", "value": "v"}]}, "condition": {}})",
       S::dynamic, "Rule with id 5 must not provide a header value for a header to be removed."},
      {R"({"id": 5, "action": {"type": "modifyHeaders", "requestHeaders": [{"header": "Bad Name", "operation": "remove"}]}, "condition": {}})",
       S::dynamic, "Rule with id 5 must specify a valid header name to be modified."},
  };
  // check answers nothing for a rule it accepts, so a rule wrongly let through shows up as
  // "(taken)" against the expected text.
  for (const auto& c : cases) EXPECT_EQ(RequestRuleCheck::check(J(c.rule), c.scope).value_or("(taken)"), c.error) << c.rule;
  // The very condition refused above in the dynamic scope passes here; the scope is all that
  // differs.
  EXPECT_FALSE(RequestRuleCheck::check(J(R"({"id": 5, "action": {"type": "block"}, "condition": {"tabIds": [3]}})"), S::session));
  // Uniqueness can be judged only across a list. Both rules are sound by themselves and their
  // actions differ, so the shared id is enough for the refusal.
  EXPECT_EQ(RequestRuleCheck::checkList(J(R"([{"id": 2, "action": {"type": "block"}, "condition": {}},
                                               {"id": 2, "action": {"type": "allow"}, "condition": {}}])"), S::dynamic)
                .value_or("(taken)"),
            "Rule with id 2 does not have a unique ID.");
}

// The namespace over a fixture extension with two static rulesets, one of them on.
class RequestRulesApi : public ::testing::Test {
 protected:
  // ASSERT macros return from the function they are in, which a constructor does not allow, so the
  // work sits in a void method. A fatal failure there keeps GoogleTest from running the test's
  // body with a null context.
  RequestRulesApi() { load(); }
  // Also called in mid-test after an unload, to bring the extension back over the same databases
  // and the same api object. It replaces context, so nothing may hold on to the earlier one.
  void load() {
    auto loaded = contexts.load(Extension::read(std::filesystem::path(TOLVA_TEST_FIXTURES) / "extensions" / "net-rules", "en", id));
    ASSERT_TRUE(loaded) << loaded.error().message;
    context = *loaded;
  }
  // args is the JSON list of the method's arguments, empty by default. The tests read error and
  // result as soon as this returns, so they count on the answer being there by then.
  std::shared_ptr<test::Answer> call(const std::string& method, json args = json::array()) {
    return test::ask(api, test::pageSender(id), "declarativeNetRequest", method, std::move(args));
  }
  // Reads the rules from what api hands to the processes, not from the namespace's own getters,
  // and keeps their order. The tests expect packaged rules first, then dynamic, then session ones.
  std::vector<std::pair<std::string, int>> inForce() {
    std::vector<std::pair<std::string, int>> out;
    // Indexing a const json cannot add a key, so the entry must hold "rules" even when no rule is
    // in force.
    const json entry = api.forProcesses(*context);
    for (const auto& rule : entry["rules"]) out.emplace_back(rule["ruleset"], rule["id"]);
    return out;
  }
  using Ids = std::vector<std::pair<std::string, int>>;

  // Loads, calls and recorded matches share this id; rules stored before an unload have to be
  // found again under it.
  const std::string id = "local-0e0e0e0e";
  // Members are built in the order declared and destroyed in reverse, so the clock, the delegate,
  // the events and the databases must stand above the objects that are given them.
  ManualClock clock{1.8e9};
  test::AskingDelegate delegate;
  ExtensionContexts contexts{delegate, clock};
  test::RecordedEvents events;
  test::TempDir folder;
  // Declared after folder, and so destroyed before it, because the databases live inside that
  // directory.
  ExtensionDatabases databases{folder.path()};
  ExtensionRequestRules api{contexts, databases, events, clock};
  std::shared_ptr<ExtensionContext> context;
};

TEST_F(RequestRulesApi, PackagedRulesetsDynamicAndSessionRulesTogether) {
  // The packaged ruleset's unsound rule is left out and reported; the sound ones are in force.
  EXPECT_EQ(inForce(), (Ids{{"main", 1}, {"main", 2}}));
  // Fatal, so that the next line does not index an empty list.
  ASSERT_EQ(context->errors().size(), 1u);
  EXPECT_NE(context->errors()[0].find("Rule with id 3 can only specify one of"), std::string::npos) << context->errors()[0];

  EXPECT_EQ(call("updateEnabledRulesets", J(R"([{"enableRulesetIds": ["spare"], "disableRulesetIds": ["main"]}])"))->error,
            std::nullopt);
  EXPECT_EQ(call("getEnabledRulesets")->result, J(R"(["spare"])"));
  // The refused call must leave the choice of rulesets alone; the later check of the rules in
  // force still finds "spare".
  EXPECT_EQ(call("updateEnabledRulesets", J(R"([{"enableRulesetIds": ["nope"]}])"))->error, "Invalid ruleset id: nope.");

  const json rule = J(R"({"id": 7, "action": {"type": "block"}, "condition": {"urlFilter": "x"}})");
  // The nested braces build [{"addRules": [rule]}]: a pair that begins with a string becomes an
  // object, and the inner {rule} a list of one.
  EXPECT_EQ(call("updateDynamicRules", json::array({{{"addRules", {rule}}}}))->error, std::nullopt);
  // Id 7 is taken a second time because ids need to be unique only within one scope. The same rule
  // sent again to the dynamic scope is refused.
  EXPECT_EQ(call("updateSessionRules", json::array({{{"addRules", {rule}}}}))->error, std::nullopt);
  // A bad update changes nothing.
  EXPECT_EQ(call("updateDynamicRules", json::array({{{"addRules", {rule}}}}))->error,
            "Rule with id 7 does not have a unique ID.");
  EXPECT_EQ(inForce(), (Ids{{"spare", 1}, {"_dynamic", 7}, {"_session", 7}}));
  // The rule comes back just as it was given, with no priority filled in.
  EXPECT_EQ(call("getDynamicRules")->result, json::array({rule}));

  // Dynamic rules and the choice of rulesets stay; session rules end with the extension.
  ASSERT_TRUE(contexts.unload(id));
  // The api object lived through the unload, so the session rules are gone because the extension
  // ended, not because the object was new.
  load();
  EXPECT_EQ(inForce(), (Ids{{"spare", 1}, {"_dynamic", 7}}));
  EXPECT_EQ(call("getSessionRules")->result, json::array());
}

TEST_F(RequestRulesApi, MatchedRulesNeedTheFeedbackPermissionAndAreKeptPerTab) {
  // Matches are fed in by hand, as no web process runs here: rule 1 in tab 4, then rule 2 in tab
  // 5. The tabId filter below must pick the second.
  api.recordMatch(id, 1, "main", 4, {{"url", "http://a.test/blocked.js"}});
  api.recordMatch(id, 2, "main", 5, {{"url", "http://a.test/old.txt"}});
  const auto answer = call("getMatchedRules", J(R"([{"tabId": 5}])"));
  ASSERT_EQ(answer->error, std::nullopt);
  ASSERT_EQ(answer->result["rulesMatchedInfo"].size(), 1u);
  EXPECT_EQ(answer->result["rulesMatchedInfo"][0]["rule"], J(R"({"ruleId": 2, "rulesetId": "main"})"));
  // The debug event is raised once for each recorded match, whatever tab the query later asks for.
  EXPECT_EQ(events.named("declarativeNetRequest.onRuleMatchedDebug").size(), 2u);
}

}  // namespace
}  // namespace tolva
