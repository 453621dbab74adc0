// Content scripts an extension registers while running, the check a content script makes of its own frame
// where WebKit's URL patterns cannot, and extensions' items in a tab's own context menu.
#include <gtest/gtest.h>

#include <jsc/jsc.h>

#include "ExtensionApiHarness.h"
#include "TempDir.h"
#include "core/ManualClock.h"
#include "extensions/engine/ContentScriptGuard.h"
#include "extensions/engine/ExtensionApis.h"
#include "extensions/engine/RegisteredContentScripts.h"
#include "WebKitFirst.h"

namespace tolva {
namespace {

using nlohmann::json;
using test::Answer;
using test::ask;

// Loads the scripting fixture extension and calls its API as one of its own pages would. Members
// are initialized in declaration order: contexts needs delegate and clock, and apis needs
// contexts, events, clock and folder, so each must stay below what it uses. The constructor's body
// calls load() once all of them exist.
class Registered : public ::testing::Test {
 protected:
  Registered() { load(); }
  // Also called again by a test after an unload, to stand for the extension's next start. A failed
  // load is reported and leaves context as it was, so a test that dereferences context relies on
  // this check having passed.
  void load() {
    auto loaded = contexts.load(
        Extension::read(std::filesystem::path(TOLVA_TEST_FIXTURES) / "extensions" / "scripting", "en", id));
    EXPECT_TRUE(loaded) << loaded.error().message;
    if (loaded) context = *loaded;
  }
  // The args array holds the positional arguments. A method whose single argument is itself a list
  // therefore needs two arrays, one for the arguments and one for the scripts inside.
  std::shared_ptr<Answer> call(const std::string& method, json args = json::array()) {
    return ask(apis->scripting(), test::pageSender(id), "scripting", method, std::move(args));
  }
  // Asks through the public API instead of looking into the registry, so the tests see just what
  // an extension would see. The ids keep the order of the answer, which the comparisons rely on.
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    auto answer = call("getRegisteredContentScripts");
    EXPECT_FALSE(answer->error) << *answer->error;
    for (const auto& script : answer->result) out.push_back(script["id"].get<std::string>());
    return out;
  }

  // Loading, the sender of each call, unloading and erasing all use this one id; they must agree
  // or the calls would concern another extension.
  const std::string id = "local-5c41b70a";
  // Outlives apis, so a second ExtensionApis built on the same path finds what the first one
  // stored.
  test::TempDir folder;
  ManualClock clock{1.8e9};
  test::AskingDelegate delegate;
  ExtensionContexts contexts{delegate, clock};
  test::RecordedEvents events;
  // Held by pointer so that a test can replace it with a fresh one over the same folder, which
  // stands for a new run of the browser.
  std::unique_ptr<ExtensionApis> apis =
      std::make_unique<ExtensionApis>(contexts, events, clock, folder / "Extension Storage", true);
  std::shared_ptr<ExtensionContext> context;
};

TEST_F(Registered, ScriptsAreListedWithTheirDefaultsUpdatedAndUnregistered) {
  ASSERT_FALSE(call("registerContentScripts",
                    json::array({json::array({{{"id", "mark"}, {"matches", {"http://127.0.0.1/*"}}, {"js", {"marker.js"}}},
                                              {{"id", "tint"}, {"matches", {"<all_urls>"}}, {"css", {"/tint.css"}},
                                               {"runAt", "document_start"}, {"persistAcrossSessions", false}}})}))
                   ->error);
  // The ids filter picks out "mark" alone although "tint" is registered too.
  auto listed = call("getRegisteredContentScripts", json::array({{{"ids", {"mark"}}}}));
  ASSERT_EQ(listed->result.size(), 1u);
  // The whole object is compared, so a default that goes missing, changes or is newly added fails
  // here. The script gave only id, matches and js; the other six fields are filled in.
  EXPECT_EQ(listed->result[0], json({{"id", "mark"}, {"matches", {"http://127.0.0.1/*"}}, {"js", {"marker.js"}},
                                     {"css", json::array()}, {"allFrames", false}, {"matchOriginAsFallback", false},
                                     {"persistAcrossSessions", true}, {"runAt", "document_idle"}, {"world", "ISOLATED"}}));

  // An update names the script by id and carries only the fields to change. allFrames becomes true
  // while js keeps its earlier value, so the update merges and does not replace.
  ASSERT_FALSE(call("updateContentScripts", json::array({json::array({{{"id", "mark"}, {"allFrames", true}}})}))->error);
  EXPECT_EQ(call("getRegisteredContentScripts")->result[0]["allFrames"], true);
  EXPECT_EQ(call("getRegisteredContentScripts")->result[0]["js"], json({"marker.js"}));

  ASSERT_FALSE(call("unregisterContentScripts", json::array({{{"ids", {"mark"}}}}))->error);
  EXPECT_EQ(ids(), std::vector<std::string>{"tint"});
  // Without a filter, unregistering removes every script that is left, here "tint".
  ASSERT_FALSE(call("unregisterContentScripts")->error);
  EXPECT_TRUE(ids().empty());
}

// Each wrong call is refused whole: what was registered before stays as it was.
TEST_F(Registered, AWrongCallChangesNothing) {
  // Registered once as the starting state, then sent again unchanged as the first wrong call,
  // where its id is already taken.
  const json good = {{"id", "mark"}, {"matches", {"http://127.0.0.1/*"}}, {"js", {"marker.js"}}};
  ASSERT_FALSE(call("registerContentScripts", json::array({json::array({good})}))->error);
  // The second case repeats the id "a" within one call, so duplicates are looked for among the new
  // scripts as well as against the registered ones.
  struct Case {
    const char* method;
    json args;
    std::string error;
  } cases[] = {
      {"registerContentScripts", json::array({json::array({good})}), "Duplicate script ID 'mark'"},
      {"registerContentScripts",
       json::array({json::array({{{"id", "a"}, {"matches", {"http://127.0.0.1/*"}}, {"js", {"marker.js"}}},
                                 {{"id", "a"}, {"matches", {"http://127.0.0.1/*"}}, {"js", {"marker.js"}}}})}),
       "Duplicate script ID 'a'"},
      {"registerContentScripts", json::array({json::array({{{"id", "_x"}, {"matches", {"http://127.0.0.1/*"}}, {"js", {"marker.js"}}}})}),
       "Script's ID '_x' must not start with '_'"},
      {"registerContentScripts", json::array({json::array({{{"id", "b"}, {"js", {"marker.js"}}}})}),
       "Script with ID 'b' must specify 'matches'."},
      {"registerContentScripts", json::array({json::array({{{"id", "b"}, {"matches", {"http://127.0.0.1/*"}}}})}),
       "Script with ID 'b' must specify at least one js or css file."},
      {"registerContentScripts", json::array({json::array({{{"id", "b"}, {"matches", {"nowhere"}}, {"js", {"marker.js"}}}})}),
       "Script with ID 'b' has invalid match pattern 'nowhere'."},
      {"registerContentScripts", json::array({json::array({{{"id", "b"}, {"matches", {"http://127.0.0.1/*"}}, {"js", {"missing.js"}}}})}),
       "Could not load javascript 'missing.js' for script."},
      {"registerContentScripts", json::array({json::array({{{"id", "b"}, {"matches", {"http://127.0.0.1/*"}}, {"css", {"../out.css"}}}})}),
       "Could not load css '../out.css' for script."},
      {"registerContentScripts",
       json::array({json::array({{{"id", "b"}, {"matches", {"http://127.0.0.1/*"}}, {"js", {"marker.js"}}, {"runAt", "later"}}})}),
       "Invalid value for 'runAt'."},
      {"updateContentScripts", json::array({json::array({{{"id", "none"}, {"allFrames", true}}})}),
       "Script with ID 'none' does not exist or is not fully registered"},
      {"updateContentScripts", json::array({json::array({{{"id", "mark"}, {"js", json::array()}}})}),
       "Script with ID 'mark' must specify at least one js or css file."},
      {"unregisterContentScripts", json::array({{{"ids", {"mark", "none"}}}}), "Nonexistent script ID 'none'"},
  };
  // The cases share one registry and build on each other: a call that wrongly took effect would
  // also upset the cases after it. The error is asserted first because the next line dereferences
  // it.
  for (const auto& c : cases) {
    auto answer = call(c.method, c.args);
    ASSERT_TRUE(answer->error) << c.args.dump();
    EXPECT_EQ(*answer->error, c.error);
    // This matters most for the last case, which asks to remove "mark" together with the unknown
    // "none". "mark" must survive, so no id may be removed before all of them have been found.
    EXPECT_EQ(ids(), std::vector<std::string>{"mark"}) << c.args.dump();
    EXPECT_EQ(call("getRegisteredContentScripts")->result[0]["allFrames"], false);
  }
  // Content scripts have no scripting namespace at all.
  auto fromPage = ask(apis->scripting(), test::contentSender(id), "scripting", "getRegisteredContentScripts");
  EXPECT_TRUE(fromPage->error);
}

// Lasting scripts come back when the extension loads again (also in a new run); the others do not.
TEST_F(Registered, OnlyLastingScriptsOutliveTheExtensionsRun) {
  ASSERT_FALSE(call("registerContentScripts",
                    json::array({json::array({{{"id", "kept"}, {"matches", {"http://127.0.0.1/*"}}, {"js", {"marker.js"}}},
                                              {{"id", "brief"}, {"matches", {"http://127.0.0.1/*"}}, {"js", {"marker.js"}},
                                               {"persistAcrossSessions", false}}})}))
                   ->error);
  // The fixture's own reference to the context is dropped first, so that it does not keep the old
  // context alive across the unload.
  context.reset();
  ASSERT_TRUE(contexts.unload(id));
  load();
  EXPECT_EQ(ids(), std::vector<std::string>{"kept"});
  // The first check of the ids used the same ExtensionApis after a reload; this one uses a new
  // object, so "kept" can only come from the folder. The new object is built before the assignment
  // destroys the old one.
  apis = std::make_unique<ExtensionApis>(contexts, events, clock, folder / "Extension Storage", true);
  EXPECT_EQ(ids(), std::vector<std::string>{"kept"});
  // The extension removed: its stored scripts go with its database.
  apis->erase(id);
  // Built anew after the erase so that an empty list proves the stored scripts are gone, not
  // merely the ones held in memory.
  apis = std::make_unique<ExtensionApis>(contexts, events, clock, folder / "Extension Storage", true);
  EXPECT_TRUE(ids().empty());
}

// Registered scripts reach only the hosts the extension may access.
TEST_F(Registered, PatternsAreNarrowedToTheHostsTheExtensionMayAccess) {
  auto set = [](std::vector<std::string> texts) { return MatchPatternSet::parse(texts); };
  // Dereferences each parse result unchecked, so the cases may list only valid patterns as
  // granted.
  auto granted = [](std::vector<std::string> texts) {
    std::vector<MatchPattern> out;
    for (const auto& text : texts) out.push_back(*MatchPattern::parse(text));
    return out;
  };
  struct Case {
    std::vector<std::string> wanted, granted, shown;
  } cases[] = {
      {{"<all_urls>"}, {"http://127.0.0.1/*"}, {"http://127.0.0.1/*"}},
      {{"http://127.0.0.1/a/*"}, {"http://127.0.0.1/*"}, {"http://127.0.0.1/a/*"}},
      {{"*://*/*"}, {"https://*.example.com/*", "http://127.0.0.1/*"}, {"https://*.example.com/*", "http://127.0.0.1/*"}},
      {{"https://other.test/*"}, {"http://127.0.0.1/*"}, {}},
      {{"https://a.example.com/*"}, {"<all_urls>"}, {"https://a.example.com/*"}},
      {{"http://127.0.0.1/*"}, {}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RegisteredContentScripts::narrowed(set(c.wanted), granted(c.granted)).texts(), c.shown) << c.wanted[0];

  // Both scripts register without an error, even the one for a host out of reach. Access is
  // applied when the scripts are fetched for a context, not when they are registered.
  ASSERT_FALSE(call("registerContentScripts",
                    json::array({json::array({{{"id", "wide"}, {"matches", {"<all_urls>"}}, {"js", {"marker.js"}}},
                                              {{"id", "away"}, {"matches", {"https://other.test/*"}}, {"js", {"marker.js"}}}})}))
                   ->error);
  auto scripts = apis->registeredScripts().scriptsFor(*context);
  // "away" is left out altogether, since narrowing leaves it no pattern to run on.
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].matches.texts(), std::vector<std::string>{"http://127.0.0.1/*"});
  EXPECT_EQ(scripts[0].js, std::vector<std::string>{"marker.js"});
}

// The check a content script makes in the page says what the engine's own matching says.
TEST(ContentScriptGuard, ThePagesCheckAgreesWithTheEnginesMatching) {
  // Fills in only the address rules of a script; neither side of the comparison needs its files.
  auto entry = [](std::vector<std::string> matches, std::vector<std::string> exclude = {},
                  std::vector<std::string> include = {}, std::vector<std::string> excludeGlobs = {}) {
    ContentScript script;
    script.matches = MatchPatternSet::parse(matches);
    script.excludeMatches = MatchPatternSet::parse(exclude);
    for (auto& g : include) script.includeGlobs.emplace_back(g);
    for (auto& g : excludeGlobs) script.excludeGlobs.emplace_back(g);
    return script;
  };
  // The entries cover a wildcard subdomain, a fixed port, a query in the path, schemes without a
  // web host, excluded patterns, and globs that include and exclude.
  const ContentScript entries[] = {
      entry({"<all_urls>"}),
      entry({"*://*.example.com/*"}),
      entry({"http://127.0.0.1:8080/a/*"}),
      entry({"https://*/*.html?x=*"}),
      entry({"file:///home/*"}),
      entry({"urn:isbn:*"}),
      entry({"*://*/*"}, {"*://*/private/*"}),
      entry({"*://*/*"}, {}, {"*news*", "http://??.test/*"}, {"*#skip"}),
  };
  const char* urls[] = {
      "http://example.com/",        "https://www.example.com/a",   "https://badexample.com/",
      "http://127.0.0.1:8080/a/b",  "http://127.0.0.1/a/b",        "http://127.0.0.1:80/a/",
      "https://site.test/p.html?x=1", "https://site.test/p.html",  "file:///home/me/x.txt",
      "file:///etc/passwd",         "urn:isbn:0451450523",         "ftp://files.test/",
      "http://site.test/private/x", "http://user@site.test:81/news/today", "http://ab.test/x",
      "http://abc.test/news#skip",  "about:blank",                 "data:text/html,hi",
      "http://[::1]:9/a",           "HTTP://EXAMPLE.COM/A",        "ws://example.com/",
      "chrome-extension://abc/x",   "https://example.com.",
  };
  test::webKitFirst();
  JSCContext* js = jsc_context_new();
  for (const auto& script : entries) {
    const std::string test = ContentScriptGuard::test(script);
    for (const char* url : urls) {
      // The guard is the source text of a function, so it is wrapped in parentheses and called at
      // once. Dumping the address as JSON makes it a quoted and escaped string literal.
      const std::string source = "(" + test + ")(" + json(url).dump() + ")";
      JSCValue* value = jsc_context_evaluate(js, source.c_str(), -1);
      JSCException* exception = jsc_context_get_exception(js);
      // Checked before the value is used: a script that threw has no meaningful result, and
      // converting it to a boolean could pass for "does not match".
      ASSERT_FALSE(exception) << jsc_exception_get_message(exception);
      EXPECT_EQ(static_cast<bool>(jsc_value_to_boolean(value)), script.appliesTo(url))
          << (script.matches.empty() ? "" : script.matches.texts()[0]) << " on " << url;
      // The evaluated value belongs to the caller and is released each round; the exception
      // pointer stays the context's and must not be released here.
      g_object_unref(value);
    }
  }
  g_object_unref(js);
}

// A tab's own menu shows items made for tabs; "all" stands for the page's contexts and stays out of it.
// A click gives the tab's address only to an extension that may read it.
TEST_F(Registered, TabMenuItemsShowOnlyForTabsAndTellTheClickedTab) {
  auto create = [&](json properties) {
    return ask(apis->menus(), test::pageSender(id), "contextMenus", "create", json::array({properties}));
  };
  ASSERT_FALSE(create({{"id", "tab"}, {"title", "For the tab"}, {"contexts", {"tab"}}})->error);
  ASSERT_FALSE(create({{"id", "all"}, {"title", "Everywhere"}, {"contexts", {"all"}}})->error);
  ASSERT_FALSE(create({{"id", "local"}, {"title", "Local tabs"}, {"contexts", {"tab"}},
                       {"documentUrlPatterns", {"http://127.0.0.1/*"}}})->error);
  // Lists the ids of the items a target would show, in menu order.
  auto shown = [&](MenuTarget target) {
    std::vector<std::string> out;
    for (const auto& item : apis->menus().itemsFor(target)) out.push_back(item.id);
    return out;
  };
  // The same address serves as a tab target and, further down, as a page target; the tab flag
  // alone decides which items appear.
  MenuTarget tab{"https://site.test/"};
  tab.tab = true;
  MenuTarget localTab{"http://127.0.0.1:5/"};
  localTab.tab = true;
  // Ids are held as JSON text, so the string id keeps its quotes here and in click(). The event
  // hands it back as the plain value tab.
  EXPECT_EQ(shown(tab), std::vector<std::string>{"\"tab\""});
  // documentUrlPatterns are matched against the tab's own address. The pattern names no port, so
  // it also accepts port 5.
  EXPECT_EQ(shown(localTab), (std::vector<std::string>{"\"tab\"", "\"local\""}));
  EXPECT_EQ(shown(MenuTarget{"https://site.test/"}), std::vector<std::string>{"\"all\""});

  // The last argument describes the clicked tab and arrives as the event's second argument. The
  // first tab object has no url and the second has one, and pageUrl is absent or present in the
  // same way.
  ASSERT_TRUE(apis->menus().click(id, "\"tab\"", tab, json{{"id", 7}}));
  ASSERT_TRUE(apis->menus().click(id, "\"tab\"", localTab, json{{"id", 8}, {"url", "http://127.0.0.1:5/"}}));
  const auto clicked = events.named("contextMenus.onClicked");
  // Stops the test here if an event is missing, since both entries are indexed below.
  ASSERT_EQ(clicked.size(), 2u);
  EXPECT_EQ(clicked[0].args[0]["menuItemId"], "tab");
  EXPECT_FALSE(clicked[0].args[0].contains("pageUrl"));
  EXPECT_EQ(clicked[0].args[1]["id"], 7);
  EXPECT_EQ(clicked[1].args[0]["pageUrl"], "http://127.0.0.1:5/");
  EXPECT_EQ(clicked[1].args[1]["id"], 8);
}

}  // namespace
}  // namespace tolva
