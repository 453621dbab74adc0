/*
 * Puts tables of inputs through the static decisions of NavigationPolicy and compares the answers:
 * what a click or scripted navigation does, whether a response is shown or downloaded, when
 * another application is opened, which failures and ports count, and what makes a popup.
 * Navigations mostly start as an ordinary primary click from link(), and a case then changes the
 * few fields it is about. The tests hand no state to one another, but where one test goes on
 * changing a single action, the order of its lines matters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/NavigationPolicy.h"

using namespace tolva;
using P = NavigationPolicy;

namespace {

// Fields not set here keep the defaults of Action, and the expected answers rest on those too. The
// page is a web page because a main-frame click from an extension page to the web gives
// crossToWeb.
P::Action link(const std::string& url) {
  P::Action a;
  a.url = url;
  a.kind = P::Kind::linkActivated;
  a.button = P::Button::primary;
  a.pageUrl = "https://example.com/";
  return a;
}

}  // namespace

TEST(NavigationPolicy, ActionTable) {
  struct Case {
    const char* what;
    P::Action action;
    P::Decision decision;
    P::Follow follow;
  };
  auto download = link("https://a.test/x.pdf");
  download.shouldDownload = true;
  auto middle = link("https://a.test/");
  middle.button = P::Button::middle;
  // Differs from mail only in the button: the primary click gives openOutside and the middle one
  // gives none, so the button has to be looked at before the scheme.
  auto middleMail = link("mailto:x@y.z");
  middleMail.button = P::Button::middle;
  auto cmd = link("https://a.test/");
  cmd.modifiers.command = true;
  auto cmdShift = cmd;
  cmdShift.modifiers.shift = true;
  // Peeking needs both peeksLinks and shift. The three copies below each change one field and drop
  // to allow, so a change to peek moves their starting point as well.
  auto peek = link("https://a.test/");
  peek.peeksLinks = true;
  peek.modifiers.shift = true;
  auto peekOpen = peek;
  peekOpen.peekOpen = true;
  auto shiftAlt = peek;
  shiftAlt.modifiers.option = true;
  auto peekOff = peek;
  peekOff.peeksLinks = false;
  auto fromExtension = link("https://a.test/");
  fromExtension.pageUrl = "chrome-extension://abc/page.html";
  auto fromExtensionSub = fromExtension;
  fromExtensionSub.targetMainFrame = false;
  auto mail = link("mailto:x@y.z");
  auto js = link("javascript:alert(1)");
  auto data = link("data:text/html,hi");
  P::Action noScheme;
  noScheme.url = "relative/path";

  Case cases[] = {
      {"download attribute first", download, P::Decision::download, P::Follow::none},
      {"middle click", middle, P::Decision::cancel, P::Follow::none},
      {"middle click on any scheme", middleMail, P::Decision::cancel, P::Follow::none},
      {"ctrl-click opens a tab", cmd, P::Decision::cancel, P::Follow::openTab},
      {"ctrl-shift-click", cmdShift, P::Decision::cancel, P::Follow::openTab},
      {"shift-click peeks", peek, P::Decision::cancel, P::Follow::peek},
      {"peek already open falls through", peekOpen, P::Decision::allow, P::Follow::none},
      {"shift-alt is no peek", shiftAlt, P::Decision::allow, P::Follow::none},
      {"peeking off", peekOff, P::Decision::allow, P::Follow::none},
      {"leaving an extension page", fromExtension, P::Decision::cancel, P::Follow::crossToWeb},
      {"sub-frame of an extension page", fromExtensionSub, P::Decision::allow, P::Follow::none},
      {"other scheme goes outside", mail, P::Decision::cancel, P::Follow::openOutside},
      {"javascript is not a page scheme", js, P::Decision::cancel, P::Follow::openOutside},
      {"data stays", data, P::Decision::allow, P::Follow::none},
      {"no scheme allowed", noScheme, P::Decision::allow, P::Follow::none},
  };
  for (const auto& c : cases) {
    auto out = P::decide(c.action);
    EXPECT_EQ(out.decision, c.decision) << c.what;
    EXPECT_EQ(out.follow, c.follow) << c.what;
  }
  // The table gives both clicks the same decision and follow; only selectNewTab tells them apart,
  // and shift turns it on.
  EXPECT_FALSE(P::decide(cmd).selectNewTab);
  EXPECT_TRUE(P::decide(cmdShift).selectNewTab);
}

TEST(NavigationPolicy, SignInHookAndSiteSetUp) {
  auto a = link("https://WWW.Example.COM/path");
  bool asked = false;
  auto out = P::decide(a, [&](const std::string&) {
    asked = true;
    return true;
  });
  EXPECT_TRUE(asked);
  EXPECT_EQ(out.decision, P::Decision::cancel);

  // A download attribute wins even over the sign-in hook.
  a.shouldDownload = true;
  // Reset because the first call left it true. The next hook sets it and answers true at once, so
  // asking it would also show up as cancel instead of download.
  asked = false;
  EXPECT_EQ(P::decide(a, [&](const std::string&) { return asked = true; }).decision, P::Decision::download);
  EXPECT_FALSE(asked);

  a.shouldDownload = false;
  out = P::decide(a);
  EXPECT_TRUE(out.setUpSite);
  EXPECT_EQ(out.host, "example.com");
  a.targetMainFrame = false;
  EXPECT_FALSE(P::decide(a).setUpSite);
  a.targetMainFrame = std::nullopt;  // a new window still sets up the opener's page
  EXPECT_TRUE(P::decide(a).setUpSite);
  a.hasTab = false;
  EXPECT_FALSE(P::decide(a).setUpSite);
  EXPECT_FALSE(P::siteHost("about:blank").has_value());
}

// Rows fill Response by position. An attachment under status 302 is still allowed; under 200 it
// downloads, even with leading spaces and a capital A. An empty disposition downloads when the
// fourth value is false.
TEST(NavigationPolicy, ResponseTable) {
  struct Case {
    P::Response r;
    P::Decision d;
  } cases[] = {
      {{true, 302, "attachment; filename=x.zip", true}, P::Decision::allow},
      {{true, 200, "  Attachment; filename=\"report.pdf\"", true}, P::Decision::download},
      {{true, 200, "inline", true}, P::Decision::allow},
      {{true, 200, "", false}, P::Decision::download},
      {{false, 0, "attachment", true}, P::Decision::allow},
  };
  for (const auto& c : cases) EXPECT_EQ(P::decideResponse(c.r), c.d) << c.r.status << " " << c.r.contentDisposition;
}

// Only a GET of the main frame that becomes a download after its page was sent elsewhere is asked again.
TEST(NavigationPolicy, ADownloadItsPageLeftIsAskedAgainOnlyWhenSafe) {
  // This response is itself asked again, as the empty change in the first row proves. Each other
  // row makes one change to a fresh copy, so that change must be what stops it.
  P::Response left;
  left.contentDisposition = "attachment; filename=a.zip";
  left.pageLeft = true;
  struct Case {
    const char* what;
    std::function<void(P::Response&)> change;
    bool anew;
  } cases[] = {
      {"left", [](P::Response&) {}, true},
      {"still on it", [](P::Response& r) { r.pageLeft = false; }, false},
      {"a form's POST", [](P::Response& r) { r.method = "POST"; }, false},
      {"a frame's", [](P::Response& r) { r.mainFrame = false; }, false},
      {"shown, not downloaded", [](P::Response& r) { r.contentDisposition = "inline"; }, false},
  };
  for (const auto& c : cases) {
    P::Response r = left;
    c.change(r);
    EXPECT_EQ(P::downloadsAnew(r), c.anew) << c.what;
  }
}

// A primary click on mailto opens at once, but the other scheme asks even then. Without a click
// the main frame asks first and a sub-frame gets nothing.
TEST(NavigationPolicy, OutsideApplications) {
  auto click = link("mailto:x@y.z");
  EXPECT_EQ(P::outside(click, "mailto", true), P::Outside::openAtOnce);
  EXPECT_EQ(P::outside(click, "mailto", false), P::Outside::nothing);
  auto scripted = click;
  scripted.kind = P::Kind::other;
  EXPECT_EQ(P::outside(scripted, "mailto", true), P::Outside::ask);
  scripted.targetMainFrame = false;
  EXPECT_EQ(P::outside(scripted, "zoommtg", true), P::Outside::nothing);
  EXPECT_EQ(P::outside(link("zoommtg://x"), "zoommtg", true), P::Outside::ask);
}

// Domain and code are judged together: under WebKitNetworkError 302 stays silent while 399 shows,
// and under WebKitPolicyError 102 stays silent while 101 shows. The code -999 is tried under a
// made-up domain, so it has to be enough by itself.
TEST(NavigationPolicy, FailuresThatShowNoPage) {
  struct Case {
    const char* domain;
    int code;
    bool shows;
  } cases[] = {
      {"WebKitNetworkError", 302, false},  // cancelled: Stop, or a new navigation
      {"WebKitPolicyError", 102, false},   // became a download, or the policy cancelled it
      {"anything", -999, false},
      {"WebKitNetworkError", 399, true},
      {"g-resolver-error-quark", 0, true},
      {"g-io-error-quark", 39, true},
      {"WebKitPolicyError", 101, true},  // a type that cannot be shown is a real failure
  };
  for (const auto& c : cases) EXPECT_EQ(P::showsFailure(c.domain, c.code), c.shows) << c.domain << " " << c.code;
}

// Ports the web keeps other services on are refused for web addresses only, and only when named.
TEST(NavigationPolicy, RestrictedPorts) {
  struct Case {
    const char* url;
    bool restricted;
  } cases[] = {
      {"http://127.0.0.1:9/", true},          {"https://mail.example:25/x", true},
      {"http://localhost:6667", true},        {"http://example.test:10080/", true},
      {"http://127.0.0.1:8080/", false},      {"http://127.0.0.1/", false},
      {"https://example.test:443/", false},   {"ftp://example.test:21/", false},
      {"file:///tmp/a.html", false},          {"not an address", false},
  };
  for (const auto& c : cases) EXPECT_EQ(P::restrictedPort(c.url), c.restricted) << c.url;
}

// A true first value makes a popup, and so does a second value that is present and false. An
// absent second value does not count as false: {false, nullopt} is no popup.
TEST(NavigationPolicy, PopupFeatures) {
  EXPECT_TRUE(P::isPopup({true, std::nullopt}));
  EXPECT_TRUE(P::isPopup({false, false}));
  EXPECT_TRUE(P::isPopup({true, true}));
  EXPECT_FALSE(P::isPopup({false, true}));
  EXPECT_FALSE(P::isPopup({false, std::nullopt}));
}
