// Extension sign-in flows in a tab: which addresses are an extension's redirect address, the tab a flow
// opens, how the redirect is caught (only by the flow's tab or one it opened, only by the top document),
// and every way a flow ends declined. A browser on fake pages.
#include <gtest/gtest.h>

#include <list>

#include "../core/BrowserFixture.h"
#include "TestLoop.h"
#include "browser/extension_models/WebAuthFlows.h"

namespace tolva {
namespace {

using nlohmann::json;

struct Answer {
  bool given = false;
  json value;
  std::optional<std::string> error;
};

ExtensionReply into(Answer& answer) {
  return [&answer](json value, std::optional<std::string> error) {
    EXPECT_FALSE(answer.given) << "answered twice";
    answer = {true, std::move(value), std::move(error)};
  };
}

struct RedirectCase {
  const char* url;
  std::optional<std::string> owner;
};

TEST(WebAuthRedirect, OnlyAnHttpsHostOneLabelInFrontOfTheDomainNamesAnExtension) {
  const RedirectCase cases[] = {
      {"https://abcdef.chromiumapp.org/cb?code=1", "abcdef"},
      {"HTTPS://ABCDEF.ChromiumApp.ORG/cb", "abcdef"},
      {"https://a.b.chromiumapp.org/", "a.b"},  // names no extension: ids have no dot
      {"http://abcdef.chromiumapp.org/", std::nullopt},
      {"https://chromiumapp.org/", std::nullopt},
      {"https://.chromiumapp.org/", std::nullopt},
      {"https://evilchromiumapp.org/", std::nullopt},
      {"https://abcdef.chromiumapp.org.evil.test/", std::nullopt},
      {"https://abcdef.chromiumapp.org@evil.test/", std::nullopt},
      {"https://evil.test/?next=https://abcdef.chromiumapp.org/", std::nullopt},
      {"not an address", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(WebAuthFlows::redirectOwner(c.url, "chromiumapp.org"), c.owner) << c.url;
}

TEST(WebAuthRedirect, TheAuthorizationAddressMustBeAWebAddressWhateverElseTheDetailsSay) {
  const std::pair<json, std::optional<std::string>> cases[] = {
      {json{{"url", "https://id.test/auth"}, {"interactive", true}}, "https://id.test/auth"},
      {json{{"url", "https://id.test/auth"}, {"interactive", false}}, "https://id.test/auth"},
      {json{{"url", "http://127.0.0.1:8080/a"}}, "http://127.0.0.1:8080/a"},
      {json{{"url", ""}}, std::nullopt},
      {json{{"url", 42}}, std::nullopt},
      {json{{"interactive", true}}, std::nullopt},
      {json("https://id.test/auth"), std::nullopt},
      {json(), std::nullopt},
      {json{{"url", "javascript:alert(1)"}}, std::nullopt},
      {json{{"url", "file:///etc/passwd"}}, std::nullopt},
      {json{{"url", "data:text/html,hi"}}, std::nullopt},
  };
  for (const auto& [details, url] : cases) EXPECT_EQ(WebAuthFlows::authorizationUrl(details), url) << details.dump();
}

struct WebAuth : test::BrowserFixture {
  std::list<Answer> answers;  // outlive the flows, which may answer as the browser goes
  WebAuthFlows flows;
  const std::string ext = "abcdefghijklmnop";
  const std::string redirect = "https://abcdefghijklmnop.chromiumapp.org/done#token=t1";

  void SetUp() override {
    services.signInFlows = &flows;
    BrowserFixture::SetUp();
  }
  void TearDown() override {
    flows.detach();
    BrowserFixture::TearDown();
  }
  Answer& fresh() { return answers.emplace_back(); }
  std::shared_ptr<Tab> flowTab() {
    auto id = flows.tabOf(ext);
    return id ? browser->tabWithID(*id) : nullptr;
  }
  bool closes(const std::string& id) {
    return test::TestLoop::runUntil([&] { return browser->tabWithID(id) == nullptr; }, 5);
  }
};

TEST_F(WebAuth, TheFlowOpensASelectedTabAndTheRedirectInItAnswersAndClosesIt) {
  add("https://first.test/");
  Answer& answer = fresh();
  flows.start(*browser, ext, "https://id.test/auth", into(answer));
  auto tab = flowTab();
  ASSERT_TRUE(tab);
  EXPECT_EQ(browser->tabList.activeID(), tab->id());
  EXPECT_EQ(tab->address(), "https://id.test/auth");
  EXPECT_FALSE(answer.given);

  // The top document heading for the address: the page stops it, the extension gets it.
  EXPECT_TRUE(browser->navigation.mainFrameHeading(*tab, redirect));
  ASSERT_TRUE(answer.given);
  EXPECT_EQ(answer.value, redirect);
  EXPECT_EQ(answer.error, std::nullopt);
  EXPECT_FALSE(flows.waiting(ext));
  const std::string id = tab->id();
  tab.reset();
  EXPECT_TRUE(closes(id));
  // Nothing waits any more: the same address proceeds like any other.
  EXPECT_FALSE(browser->navigation.mainFrameHeading(*browser->tabList.tabs().front(), redirect));
}

TEST_F(WebAuth, AFrameOrAnotherTabOrAnotherExtensionsAddressNeverFinishesAFlow) {
  auto other = add("https://other.test/");
  Answer& answer = fresh();
  flows.start(*browser, ext, "https://id.test/auth", into(answer));
  auto tab = flowTab();
  ASSERT_TRUE(tab);
  // A navigation the engine may take for a frame's goes on: only the top document's load is looked at.
  NavigationPolicy::Action framed;
  framed.url = redirect;
  framed.kind = NavigationPolicy::Kind::linkActivated;
  framed.button = NavigationPolicy::Button::primary;
  EXPECT_EQ(browser->navigation.decidePolicy(tab.get(), framed), NavigationPolicy::Decision::allow);
  // A tab the flow did not open, and another extension's address in the flow's own tab.
  EXPECT_FALSE(browser->navigation.mainFrameHeading(*other, redirect));
  EXPECT_FALSE(browser->navigation.mainFrameHeading(*tab, "https://qrstuvwxyzabcdef.chromiumapp.org/done"));
  EXPECT_FALSE(browser->navigation.mainFrameHeading(*tab, "http://abcdefghijklmnop.chromiumapp.org/done"));
  EXPECT_FALSE(answer.given);
  EXPECT_TRUE(flows.waiting(ext));
}

TEST_F(WebAuth, AWindowTheSignInPageOpensCatchesTheRedirectAndBothTabsClose) {
  Answer& answer = fresh();
  flows.start(*browser, ext, "https://id.test/auth", into(answer));
  auto tab = flowTab();
  ASSERT_TRUE(tab);
  // The sign-in page opens a window of its own.
  auto provider = browser->makeTab(Privacy::normal, Purpose::browsing);
  browser->insertWindow(tab.get(), provider, "https://provider.test/");
  ASSERT_EQ(provider->opener, tab->id());
  EXPECT_TRUE(browser->navigation.mainFrameHeading(*provider, redirect));
  EXPECT_EQ(answer.value, redirect);
  const std::string a = tab->id(), b = provider->id();
  tab.reset();
  provider.reset();
  EXPECT_TRUE(closes(a));
  EXPECT_TRUE(closes(b));
}

TEST_F(WebAuth, ANewWindowTheFlowsTabAsksForAtTheAddressIsCancelledAndFinishesIt) {
  Answer& answer = fresh();
  flows.start(*browser, ext, "https://id.test/auth", into(answer));
  auto tab = flowTab();
  ASSERT_TRUE(tab);
  NavigationPolicy::Action window;
  window.url = redirect;
  window.targetMainFrame = std::nullopt;
  EXPECT_EQ(browser->navigation.decidePolicy(tab.get(), window), NavigationPolicy::Decision::cancel);
  EXPECT_EQ(answer.value, redirect);
}

TEST_F(WebAuth, ClosingTheTabAnotherFlowOrTheExtensionStoppingDeclines) {
  add("https://first.test/");
  // The tab closed.
  Answer& closed = fresh();
  flows.start(*browser, ext, "https://id.test/auth", into(closed));
  ASSERT_TRUE(flowTab());
  browser->close(*flowTab());
  EXPECT_EQ(closed.error, WebAuthFlows::declined);

  // A second flow of the same extension: the first is declined, its tab stays.
  Answer& first = fresh();
  Answer& second = fresh();
  flows.start(*browser, ext, "https://id.test/one", into(first));
  const std::string firstTab = *flows.tabOf(ext);
  flows.start(*browser, ext, "https://id.test/two", into(second));
  EXPECT_EQ(first.error, WebAuthFlows::declined);
  EXPECT_FALSE(second.given);
  EXPECT_TRUE(browser->tabWithID(firstTab));
  EXPECT_NE(*flows.tabOf(ext), firstTab);

  // The extension disabled, removed or reloaded.
  flows.end(ext);
  EXPECT_EQ(second.error, WebAuthFlows::declined);
  EXPECT_FALSE(flows.waiting(ext));
  // The old tab heading for the address now loads it like any page.
  EXPECT_FALSE(browser->navigation.mainFrameHeading(*browser->tabWithID(firstTab), redirect));
}

}  // namespace
}  // namespace tolva
