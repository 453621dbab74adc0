/*
 * The tests load extensions from fixture folders into an ExtensionContexts set and check what it
 * and its contexts then allow: loading and unloading, address lookup, permissions and errors. Time
 * comes from a manual clock, so an expiry is reached by advancing it rather than by waiting.
 * Permission questions go to a delegate that stores each callback, and a test answers by calling
 * it, possibly after the context or the whole set is gone. Expected signal counts show which calls
 * count as a change.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "TempDir.h"
#include "TolvaPaths.h"
#include "core/ManualClock.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/ExtensionContextsDelegate.h"

namespace tolva {
namespace {

// The id passed in gives way to one from the manifest's key: v3-worker is read with the same
// default, yet loads under an id of its own.
std::shared_ptr<const Extension> fixture(const char* name, const char* id = "local-0123abcd") {
  return Extension::read(std::filesystem::path(TOLVA_TEST_FIXTURES) / "extensions" / name, "en", id);
}

// Records the questions; the test answers them when it likes.
struct QuestionDelegate : ExtensionContextsDelegate {
  // Both lists grow together, so answers[i] belongs to asked[i]. The three kinds of prompt share
  // them, which means a test sees what was asked but not through which prompt.
  std::vector<std::set<std::string>> asked;
  std::vector<std::function<void(PermissionAnswer)>> answers;
  // The calls that open something finish before they return, with a null result where one is
  // expected, so no test is left waiting on them.
  void openNewTab(const ExtensionTabRequest&, ExtensionContext&, std::function<void(ExtensionTab*)> done) override { done(nullptr); }
  void openNewWindow(const ExtensionWindowRequest&, ExtensionContext&, std::function<void(ExtensionWindow*)> done) override { done(nullptr); }
  void openOptionsPage(ExtensionContext&, std::function<void()> done) override { done(); }
  void promptForPermissions(const std::set<std::string>& permissions, std::optional<int>, ExtensionContext&,
                            std::function<void(PermissionAnswer)> done) override {
    asked.push_back(permissions);
    answers.push_back(std::move(done));
  }
  void promptForPermissionToAccessURLs(const std::set<std::string>& urls, std::optional<int>, ExtensionContext&,
                                       std::function<void(PermissionAnswer)> done) override {
    asked.push_back(urls);
    answers.push_back(std::move(done));
  }
  void promptForMatchPatterns(const std::set<std::string>& patterns, std::optional<int>, ExtensionContext&,
                              std::function<void(PermissionAnswer)> done) override {
    asked.push_back(patterns);
    answers.push_back(std::move(done));
  }
  void didUpdateAction(ExtensionContext&) override {}
  void presentPopup(ExtensionContext&, const std::string&, std::function<void()> done) override { done(); }
  void sendNativeMessage(const nlohmann::json&, const std::string&, ExtensionContext&,
                         std::function<void(nlohmann::json, std::string)> done) override {
    done(nullptr, "Native messaging is not available.");
  }
};

class Contexts : public ::testing::Test {
 protected:
  // The clock and the delegate are declared before the contexts because the contexts are
  // constructed from both. Members are destroyed in reverse order, so the two also outlive them.
  ManualClock clock{1.8e9};
  QuestionDelegate delegate;
  ExtensionContexts contexts{delegate, clock};
};

TEST_F(Contexts, LoadRefusesUnusableExtensionsAndSecondCopiesOfAnId) {
  std::vector<std::string> loaded, unloaded;
  contexts.loaded().connect([&](ExtensionContext& c) { loaded.push_back(c.id()); });
  contexts.unloaded().connect([&](const std::string& id) { unloaded.push_back(id); });
  const auto first = contexts.load(fixture("v2-page"));
  ASSERT_TRUE(first) << first.error().message;
  // The first copy is still loaded here, so the same id is refused, and the refusal must not be
  // announced: the list checked below holds this id once.
  const auto again = contexts.load(fixture("v2-page"));
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().message.find("already loaded"), std::string::npos) << again.error().message;
  test::TempDir broken;
  // A lone brace makes the manifest unparsable. Reading still yields an Extension to pass on, and
  // it is load() that turns its failure into an error.
  std::ofstream(broken / "manifest.json") << "{";
  const auto unreadable = contexts.load(Extension::read(broken.path(), "en", "local-00000001"));
  ASSERT_FALSE(unreadable);
  EXPECT_NE(unreadable.error().message.find("not valid JSON"), std::string::npos) << unreadable.error().message;
  const auto keyed = contexts.load(fixture("v3-worker"));  // its key gives it another id
  ASSERT_TRUE(keyed) << keyed.error().message;
  EXPECT_EQ(loaded, (std::vector<std::string>{"local-0123abcd", "npjlfjlckgfkcmflgnbgomlkgdelemab"}));
  EXPECT_TRUE(contexts.unload("local-0123abcd"));
  // A second unload finds nothing, answers false and sends no signal, which is why the list below
  // holds the id a single time.
  EXPECT_FALSE(contexts.unload("local-0123abcd"));
  EXPECT_EQ(unloaded, std::vector<std::string>{"local-0123abcd"});
  EXPECT_TRUE(contexts.load(fixture("v2-page")));  // loads again once unloaded
}

TEST_F(Contexts, AnExtensionURLFindsItsContext) {
  contexts.load(fixture("v2-page"));
  contexts.load(fixture("v3-worker"));
  // The scheme is matched without regard to case and the path may be missing, but the id must
  // match whole: one character more or less finds nothing. The last address has a well-formed id
  // that is not loaded.
  struct Case {
    const char* url;
    const char* id;
  } cases[] = {
      {"chrome-extension://local-0123abcd/popup.html", "local-0123abcd"},
      {"CHROME-EXTENSION://local-0123abcd/popup.html", "local-0123abcd"},
      {"chrome-extension://local-0123abcd", "local-0123abcd"},
      {"chrome-extension://npjlfjlckgfkcmflgnbgomlkgdelemab/worker.js", "npjlfjlckgfkcmflgnbgomlkgdelemab"},
      {"chrome-extension://local-0123abcdX/popup.html", ""},
      {"chrome-extension://local-0123abc/popup.html", ""},
      {"https://local-0123abcd/popup.html", ""},
      {"chrome-extension://ponmlkjihgfedcbaponmlkjihgfedcba/", ""},
  };
  for (const auto& c : cases) {
    // No match gives a null context, which is turned into the empty string so that it can be
    // compared with the table's empty id.
    const auto context = contexts.contextForURL(c.url);
    EXPECT_EQ(context ? context->id() : "", c.id) << c.url;
  }
  const auto context = contexts.context("local-0123abcd");
  ASSERT_TRUE(context);
  EXPECT_EQ(context->baseUrl(), "chrome-extension://local-0123abcd/");
  // The base address ends in a slash and the path begins with one; the result has only one between
  // them.
  EXPECT_EQ(context->url("/popup.html"), "chrome-extension://local-0123abcd/popup.html");
  EXPECT_EQ(context->optionsPageUrl(), "chrome-extension://local-0123abcd/options.html");
}

TEST_F(Contexts, GrantsAndDenialsExpireAndDenialsWin) {
  const auto loaded = contexts.load(fixture("v2-page"));
  ASSERT_TRUE(loaded);
  auto context = *loaded;
  int changes = 0;
  context->permissionsChanged().connect([&] { ++changes; });
  EXPECT_EQ(context->granted(), (std::set<std::string>{"storage", "tabs"}));  // what the manifest asks for
  // An expiry is a moment on the wall clock, not a duration: this one lies 60 seconds ahead, so
  // advancing by 61 passes it.
  context->grant("bookmarks", clock.wallNow() + 60);
  // The manifest's own request already granted "tabs", so this shows that a denial outweighs a
  // standing grant. granted() leaves the name out as well, as the check after the clock moves
  // shows.
  context->deny("tabs");
  EXPECT_TRUE(context->has("bookmarks"));
  EXPECT_FALSE(context->has("tabs"));
  EXPECT_EQ(context->denied(), std::set<std::string>{"tabs"});
  clock.advance(61);
  EXPECT_FALSE(context->has("bookmarks"));
  EXPECT_EQ(context->granted(), std::set<std::string>{"storage"});
  context->forget("tabs");
  EXPECT_TRUE(context->denied().empty());
  // Three calls changed something: the grant, the denial and the forget. The bookmarks grant
  // running out adds no signal, so a listener isn't told when time alone takes a permission away.
  EXPECT_EQ(changes, 3);

  context->deny(*MatchPattern::parse("*://blocked.example.com/*"), clock.wallNow() + 10);
  context->grant(*MatchPattern::parse("https://granted.org/*"));
  // Access comes from a different source in nearly each row: the manifest's hosts, its content
  // scripts, a pattern granted at run time, or the extension's own address, which needs no
  // pattern. Another extension's address stays closed.
  struct Case {
    const char* url;
    bool access;
  } cases[] = {
      {"https://www.example.com/", true},       // the manifest's host pattern
      {"https://blocked.example.com/", false},  // denied, though the host pattern covers it
      {"http://127.0.0.1/page", true},          // content scripts run there
      {"https://granted.org/x", true},
      {"https://other.org/", false},
      {"chrome-extension://local-0123abcd/background.html", true},
      {"chrome-extension://npjlfjlckgfkcmflgnbgomlkgdelemab/x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(context->hasAccessToURL(c.url), c.access) << c.url;
  // Files are reached only with the user's leave, whatever the patterns say.
  context->grant(MatchPattern::allUrls());
  EXPECT_FALSE(context->hasAccessToURL("file:///home/user/notes.html"));
  // The spelling of the scheme makes no difference to the rule for files.
  EXPECT_FALSE(context->hasAccessToURL("FILE:///home/user/notes.html"));
  context->setFileAccess(true);
  EXPECT_TRUE(context->hasAccessToURL("file:///home/user/notes.html"));
  // The wide grant has to go before the last check. With it in place, access to the blocked host
  // would not show that the manifest's own pattern applies again.
  context->forget(MatchPattern::allUrls());
  clock.advance(11);
  EXPECT_TRUE(context->hasAccessToURL("https://blocked.example.com/"));  // the denial ran out
}

TEST_F(Contexts, ErrorsAreKeptAndAnnounced) {
  auto context = contexts.load(fixture("v3-worker")).value();
  int changes = 0;
  context->errorsChanged().connect([&] { ++changes; });
  context->reportError("background failed");
  context->reportError("second");
  EXPECT_EQ(context->errors(), (std::vector<std::string>{"background failed", "second"}));
  context->clearErrors();
  // Clearing an empty list is no change and sends no signal: two reports and one effective clear
  // make the three counted below.
  context->clearErrors();
  EXPECT_TRUE(context->errors().empty());
  EXPECT_EQ(changes, 3);
  // An extension that throws on every event keeps only its newest errors.
  for (std::size_t i = 0; i < ExtensionContext::keptErrors + 5; ++i) context->reportError("error " + std::to_string(i));
  ASSERT_EQ(context->errors().size(), ExtensionContext::keptErrors);
  // The loop reports keptErrors + 5 errors, numbered from 0. The five oldest, 0 to 4, are dropped
  // from the front, so "error 5" is now the first.
  EXPECT_EQ(context->errors().front(), "error 5");
  EXPECT_EQ(context->errors().back(), "error " + std::to_string(ExtensionContext::keptErrors + 4));
  EXPECT_FALSE(context->inspectable());
  context->setInspectable(true);
  EXPECT_TRUE(context->inspectable());
}

TEST_F(Contexts, OnlyDeclaredPermissionsNotYetHeldAreAskedFor) {
  auto context = contexts.load(fixture("v2-page")).value();  // optional: bookmarks; https://optional.example.org/*
  struct Case {
    std::set<std::string> requested;
    std::set<std::string> asked;  // empty: no question
    PermissionAnswer answer;
    // This is what the callback receives: the requested permissions that are held afterwards, not
    // all that the extension holds. The last row asks for bookmarks alone, so storage is not
    // listed although it is held.
    std::set<std::string> held;
  } cases[] = {
      {{"storage"}, {}, PermissionAnswer{}, {"storage"}},
      {{"history"}, {}, PermissionAnswer{}, {}},  // not in the manifest
      {{"bookmarks", "history", "storage"}, {"bookmarks"}, PermissionAnswer{{"bookmarks", "history"}, std::nullopt}, {"bookmarks", "storage"}},
      {{"bookmarks"}, {}, PermissionAnswer{}, {"bookmarks"}},  // held since the last answer
  };
  // The rows run in order against one context and build on each other: the third grants bookmarks,
  // and the fourth therefore needs no question.
  for (const auto& c : cases) {
    delegate.asked.clear();
    delegate.answers.clear();
    std::optional<std::set<std::string>> held;
    contexts.requestPermissions(*context, c.requested, std::nullopt, [&](std::set<std::string> h) { held = h; });
    // With nothing to ask, the callback must have run by the time requestPermissions() returns,
    // since no answer will come to trigger it.
    if (c.asked.empty()) {
      EXPECT_TRUE(delegate.asked.empty());
    } else {
      ASSERT_EQ(delegate.asked.size(), 1u);
      EXPECT_EQ(delegate.asked[0], c.asked);
      EXPECT_FALSE(held);
      delegate.answers[0](c.answer);
    }
    ASSERT_TRUE(held);
    EXPECT_EQ(*held, c.held);
  }
  EXPECT_FALSE(context->has("history"));  // a wider answer than the question grants nothing more
}

TEST_F(Contexts, PatternsBeyondTheManifestAreNeverAskedFor) {
  auto context = contexts.load(fixture("v2-page")).value();
  std::optional<std::set<std::string>> held;
  // One pattern for each outcome: the first is a narrower part of a declared optional pattern and
  // is asked for, the second is not declared and is dropped, the third is already held and needs
  // no question.
  contexts.requestMatchPatterns(*context, {"https://optional.example.org/a/*", "https://elsewhere.org/*", "https://www.example.com/*"},
                                std::nullopt, [&](std::set<std::string> h) { held = h; });
  ASSERT_EQ(delegate.asked.size(), 1u);
  EXPECT_EQ(delegate.asked[0], std::set<std::string>{"https://optional.example.org/a/*"});
  // The answer names the undeclared pattern too, which must not be granted. Its expiry, 5 seconds
  // ahead, applies to the pattern that is, so access ends once the clock moves by 6.
  delegate.answers[0]({{"https://optional.example.org/a/*", "https://elsewhere.org/*"}, clock.wallNow() + 5});
  ASSERT_TRUE(held);
  EXPECT_EQ(*held, (std::set<std::string>{"https://optional.example.org/a/*", "https://www.example.com/*"}));
  EXPECT_TRUE(context->hasAccessToURL("https://optional.example.org/a/b"));
  EXPECT_FALSE(context->hasAccessToURL("https://elsewhere.org/"));
  clock.advance(6);
  EXPECT_FALSE(context->hasAccessToURL("https://optional.example.org/a/b"));
}

TEST_F(Contexts, AnAnswerAfterUnloadGrantsNothing) {
  auto context = contexts.load(fixture("v2-page")).value();
  std::optional<std::set<std::string>> held;
  contexts.requestPermissions(*context, {"bookmarks"}, 3, [&](std::set<std::string> h) { held = h; });
  ASSERT_EQ(delegate.answers.size(), 1u);
  // The test's own pointer keeps the context alive after the unload, so its permissions can still
  // be looked at. The stored callback still has to reach the requester, with an empty set, or the
  // request would never end.
  contexts.unload(context->id());
  delegate.answers[0]({{"bookmarks"}, std::nullopt});
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->empty());
  EXPECT_FALSE(context->has("bookmarks"));

  // The same when the whole set of contexts is gone before the answer.
  auto gone = std::make_unique<ExtensionContexts>(delegate, clock);
  auto other = gone->load(fixture("v2-page")).value();
  // Emptied so that the result of the first half cannot pass for the second one's.
  held.reset();
  gone->requestPermissions(*other, {"bookmarks"}, std::nullopt, [&](std::set<std::string> h) { held = h; });
  ASSERT_EQ(delegate.answers.size(), 2u);
  // The delegate now holds a callback whose ExtensionContexts is destroyed. Answering must neither
  // use that object nor grant anything to the context, which "other" keeps alive.
  gone.reset();
  delegate.answers[1]({{"bookmarks"}, std::nullopt});
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->empty());
  EXPECT_FALSE(other->has("bookmarks"));
}

}  // namespace
}  // namespace tolva
