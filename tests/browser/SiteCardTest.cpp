#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FakePage.h"
#include "FreshBrowser.h"
#include "OwnSettings.h"
#include "TestCertificate.h"
#include "TestLoop.h"
#include "browser/Browser.h"
#include "browser/SiteCard.h"
#include "core/Session.h"
#include "pages/Tab.h"

using namespace tolva;
using Safety = SiteCard::Safety;

namespace {

PageSecurity tls(unsigned problems, bool insecureContent, std::vector<std::uint8_t> der = {0x30, 0x00}) {
  PageSecurity s;
  s.chain = {std::move(der)};
  s.problems = problems;
  s.insecureContent = insecureContent;
  return s;
}

// A browser with fake pages and one tab on an https page; no window.
struct CardWorld : test::OwnSettings {
  Browser browser{test::fakePages(log), {}, clock};
  std::vector<std::string> copied;

  CardWorld() {
    test::beginAfresh(browser, *this);
    browser.pageServices.copyText = [this](const std::string& text) { copied.push_back(text); };
    tab()->go("https://www.bank.example/account");
  }
  std::shared_ptr<Tab> tab() { return browser.tabList.tabs()[0]; }
  test::FakePage& page() { return *dynamic_cast<test::FakePage*>(tab()->page()); }
};

struct SiteCard_ : ::testing::Test, CardWorld {};

}  // namespace

// The verdict for every kind of address and every state the engine can be in.
TEST(SiteCardVerdict, FollowsTheAddressAndWhatTheEngineSays) {
  struct Case {
    const char* what;
    std::optional<std::string> address;
    bool hasPage;
    std::optional<PageSecurity> security;
    std::optional<Safety> safety;  // none: no verdict
    std::string title;
    bool certificate;
  };
  const std::string notSecure = "Connection is not secure";
  const std::vector<Case> cases = {
      {"trusted https", "https://a.example/", true, tls(0, false), Safety::secure, "Connection is secure", true},
      {"trusted https, http parts", "https://a.example/", true, tls(0, true), Safety::mixedContent,
       "Parts of this page are not secure", true},
      {"untrusted https", "https://a.example/", true, tls(8, false), Safety::untrusted, notSecure, true},
      {"untrusted https, http parts", "https://a.example/", true, tls(1, true), Safety::untrusted, notSecure, true},
      {"plain http", "http://a.example/", true, std::nullopt, Safety::plainHttp, notSecure, false},
      // Never "secure" by default: no page, or no word from the engine, is no verdict.
      {"https, no page", "https://a.example/", false, std::nullopt, std::nullopt, "", false},
      {"https, no page, stale TLS", "https://a.example/", false, tls(0, false), std::nullopt, "", false},
      {"https, TLS unknown", "https://a.example/", true, std::nullopt, std::nullopt, "", false},
      {"https, empty chain", "https://a.example/", true, PageSecurity{}, std::nullopt, "", false},
      {"http, no page", "http://a.example/", false, std::nullopt, std::nullopt, "", false},
      {"no address", std::nullopt, true, tls(0, false), std::nullopt, "", false},
      {"file", "file:///tmp/a.html", true, std::nullopt, std::nullopt, "", false},
      {"about", "about:blank", true, std::nullopt, std::nullopt, "", false},
      {"data", "data:text/html,hi", true, tls(0, false), std::nullopt, "", false},
      {"scheme in capitals", "HTTPS://a.example/", true, tls(0, false), Safety::secure, "Connection is secure", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto verdict = SiteCard::verdictFor(c.address, c.hasPage, c.security);
    ASSERT_EQ(verdict.has_value(), c.safety.has_value());
    if (!verdict) continue;
    EXPECT_EQ(verdict->safety, *c.safety);
    EXPECT_EQ(verdict->title, c.title);
    EXPECT_FALSE(verdict->detail.empty());
    EXPECT_EQ(verdict->warns, *c.safety != Safety::secure);
    EXPECT_EQ(!verdict->chain.empty(), c.certificate);
  }
}

TEST(SiteCardVerdict, ShowsTheHostAsPeopleKnowIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://www.example.org/a", "example.org"},
      {"https://wwwexample.org/", "wwwexample.org"},
      {"https://www.www.example.org/", "www.example.org"},
      {"http://127.0.0.1:8080/x", "127.0.0.1"},
      {"file:///home/a/page.html", "File"},
      {"about:blank", "about"},
      {"data:text/html,hi", "data"},
      {"no address at all", "no address at all"},
  };
  for (const auto& [address, shown] : cases) EXPECT_EQ(SiteCard::shownHost(address), shown) << address;
}

TEST(SiteCardVerdict, WritesTheZoomAsAWholePercentage) {
  const std::vector<std::pair<double, std::string>> cases = {
      {1.0, "100%"}, {1.1, "110%"}, {1 / 1.1, "91%"}, {0.4, "40%"}, {3.0, "300%"}, {1.125, "113%"}, {0.375, "38%"},
  };
  for (const auto& [zoom, text] : cases) EXPECT_EQ(SiteCard::percent(zoom), text) << zoom;
}

// The steps go by a tenth and stop at the page's limits; Actual Size comes back to 100%.
TEST_F(SiteCard_, ZoomStepsAndClamps) {
  SiteCard card(browser, tab(), false, nullptr);
  struct Step {
    const char* what;
    void (SiteCard::*act)();
    int times;
    std::string shown;
  };
  const std::vector<Step> steps = {
      {"in once", &SiteCard::zoomIn, 1, "110%"},
      {"back to actual size", &SiteCard::actualSize, 1, "100%"},
      {"out once", &SiteCard::zoomOut, 1, "91%"},
      {"out to the floor", &SiteCard::zoomOut, 30, "40%"},
      {"in to the ceiling", &SiteCard::zoomIn, 40, "300%"},
      {"actual size", &SiteCard::actualSize, 1, "100%"},
  };
  int redraws = 0;
  card.changed.connect([&] { ++redraws; });
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    for (int i = 0; i < step.times; ++i) (card.*step.act)();
    EXPECT_EQ(card.zoomText(), step.shown);
    EXPECT_EQ(SiteCard::percent(page().zoom()), step.shown);
  }
  EXPECT_GT(redraws, 0);
}

// The card reads the engine when it is made and again when the page changes; without a page it says nothing.
TEST_F(SiteCard_, ReadsTheEngineAtTheMomentAndNeverAssumes) {
  {
    // A tab whose page was never built: no verdict, no certificate row.
    tab()->closePage();
    SiteCard card(browser, tab(), false, nullptr);
    EXPECT_EQ(card.header(), "bank.example");
    EXPECT_FALSE(card.verdict().has_value());
    EXPECT_FALSE(card.certificateRow().has_value());
    card.openDeeper();
    EXPECT_FALSE(card.deeper());
  }
  test::TestCertificate made(test::TestCertificate::Fields{});
  page().security_ = tls(G_TLS_CERTIFICATE_UNKNOWN_CA, false, made.der);
  SiteCard card(browser, tab(), true, nullptr);
  ASSERT_TRUE(card.verdict().has_value());
  EXPECT_EQ(card.verdict()->safety, Safety::untrusted);
  EXPECT_TRUE(card.deeper());
  EXPECT_EQ(card.certificateRow(), "Show Certificate (Not Valid)…");
  ASSERT_EQ(card.certificates().size(), 1u);
  EXPECT_EQ(card.certificates()[0].commonName, "tolva.test");

  // The page goes to a plain http address: the verdict follows, the certificate row goes.
  page().security_.reset();
  tab()->address.set("http://bank.example/");
  ASSERT_TRUE(card.verdict().has_value());
  EXPECT_EQ(card.verdict()->safety, Safety::plainHttp);
  EXPECT_FALSE(card.certificateRow().has_value());
  // An address without a verdict shows the main page again.
  tab()->address.set("about:blank");
  EXPECT_FALSE(card.verdict().has_value());
  EXPECT_FALSE(card.deeper());
}

// Copy Address closes the card first; the address reaches the clipboard on the next turn.
TEST_F(SiteCard_, ClosingActionsCloseBeforeTheyAct) {
  std::vector<std::string> order;
  browser.pageServices.copyText = [&](const std::string& text) { order.push_back("copied " + text); };
  auto card = std::make_unique<SiteCard>(browser, tab(), false, [&] { order.push_back("closed"); });
  card->copyAddress();
  card.reset();  // the panel drops the card as it closes
  EXPECT_EQ(order, std::vector<std::string>{"closed"});
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return order.size() == 2; }, 5));
  EXPECT_EQ(order[1], "copied https://www.bank.example/account");
}
