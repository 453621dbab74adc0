/*
 * Drives browser commands through the same dispatcher for the web inspector and for sharing a
 * page, then checks the traces they leave. A fixture builds a browser on fake pages whose
 * inspector calls and page builds land in a shared log, and replaces the clipboard and
 * outside-launch services with lists. Commands go in through one helper, and each test reads the
 * log, the lists or the sharing state afterwards. The mailto text is checked separately, with no
 * browser at all.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FakePage.h"
#include "OwnSettings.h"
#include "browser/Browser.h"
#include "browser/Command.h"
#include "browser/Commands.h"
#include "core/Session.h"
#include "pages/Tab.h"

using namespace tolva;

namespace {

// A browser with fake pages and one tab showing a page; no window.
struct Inspecting : ::testing::Test, test::OwnSettings {
  // The log and clock come from a base class, so they exist before this member is built from them.
  Browser browser{test::fakePages(log), BrowserServices{}, clock};
  std::vector<std::string> copied, launched;

  Inspecting() {
    browser.spacesModel.spacesFolder = dir.path();
    browser.attachPreferences(prefs);
    browser.spaces.begin();
    // The session file goes before the restore, so the tab list does not depend on what an earlier
    // run stored. The error code overload keeps a failed removal from throwing.
    std::error_code ec;
    std::filesystem::remove(*Session::url(Space::defaultID), ec);
    browser.session.restore();
    browser.pageServices.copyText = [this](const std::string& text) { copied.push_back(text); };
    browser.pageServices.launchOutside = [this](const std::string& url) { launched.push_back(url); };
    browser.tabList.tabs()[0]->go("https://a.example/doc?q=1");
  }
  // A failed assertion here leaves only this helper; the calling test carries on with its next
  // line.
  void run(Command c) { ASSERT_TRUE(Commands::run(browser, c, 0)); }
};

TEST_F(Inspecting, WebInspectorTwiceOpensThenCloses) {
  run(Command::inspector);
  ASSERT_TRUE(browser.current()->built());
  EXPECT_TRUE(browser.current()->built()->inspectorShown());
  run(Command::inspector);
  EXPECT_FALSE(browser.current()->built()->inspectorShown());
  EXPECT_EQ(log->inspector, (std::vector<std::string>{"show", "close"}));
}

// Inspect Element and JavaScript Console open a closed inspector and leave an open one alone (the engine
// has no call for its element picker or console).
TEST_F(Inspecting, InspectElementAndConsoleOpenTheInspectorAndNeverCloseIt) {
  struct Case {
    const char* what;
    bool openBefore;
    Command command;
    std::vector<std::string> asked;
  } cases[] = {
      {"element, closed", false, Command::inspectElement, {"show"}},
      {"element, open", true, Command::inspectElement, {}},
      {"console, closed", false, Command::console, {"show"}},
      {"console, open", true, Command::console, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Page* page = browser.current()->page();
    if (page->inspectorShown()) page->closeInspector();
    if (c.openBefore) page->showInspector();
    // Bringing the page to its starting state logs calls too. In "element, open" the setup logs
    // "show", so without this clearing the expected empty list would not match.
    log->inspector.clear();
    run(c.command);
    EXPECT_EQ(log->inspector, c.asked);
    EXPECT_TRUE(page->inspectorShown());
  }
}

TEST_F(Inspecting, ABlankTabDoesNothing) {
  browser.newTab();
  ASSERT_TRUE(browser.current()->isBlank());
  const int built = log->built;
  for (Command c : {Command::inspector, Command::inspectElement, Command::console, Command::share}) run(c);
  EXPECT_TRUE(log->inspector.empty());
  EXPECT_EQ(log->built, built);  // no page is built for it either
  EXPECT_FALSE(browser.sharing.url());
}

TEST_F(Inspecting, ShareOffersTheAddressAndCopyOrEmailEndsIt) {
  run(Command::share);
  ASSERT_EQ(browser.sharing.url(), std::optional<std::string>("https://a.example/doc?q=1"));
  browser.sharing.copyLink();
  EXPECT_EQ(copied, std::vector<std::string>{"https://a.example/doc?q=1"});
  EXPECT_FALSE(browser.sharing.url());

  // The first share ended with the copy, so the command has to start a new one. The title holds
  // "&", ":" and quotes, which must come out as %26, %3A and %22.
  browser.current()->title.set("R&D: a \"test\"");
  run(Command::share);
  browser.sharing.emailLink();
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], "mailto:?subject=R%26D%3A%20a%20%22test%22&body=https%3A%2F%2Fa.example%2Fdoc%3Fq%3D1");
  EXPECT_FALSE(browser.sharing.url());
  // With nothing being shared, neither does anything.
  browser.sharing.copyLink();
  browser.sharing.emailLink();
  EXPECT_EQ(copied.size(), 1u);
  EXPECT_EQ(launched.size(), 1u);
}

// Whatever the address or title holds stays inside one mailto address: no separator, line break or
// quote survives unescaped.
TEST(Mailto, EverythingReservedIsPercentEncoded) {
  // An empty title drops the subject field altogether, so the body comes first after "?". Escaping
  // works on bytes: "é" is two bytes in UTF-8 and becomes %C3%A9, while "-" and "~" stay as they
  // are.
  const struct {
    const char *url, *title, *expected;
  } cases[] = {
      {"https://x.test/", "", "mailto:?body=https%3A%2F%2Fx.test%2F"},
      {"https://x.test/?a=1&b=2#f", "T", "mailto:?subject=T&body=https%3A%2F%2Fx.test%2F%3Fa%3D1%26b%3D2%23f"},
      {"https://x.test/", "a\nBcc: evil@x.test", "mailto:?subject=a%0ABcc%3A%20evil%40x.test&body=https%3A%2F%2Fx.test%2F"},
      {"https://x.test/", "'; rm -rf ~ \"$(id)\"",
       "mailto:?subject=%27%3B%20rm%20-rf%20~%20%22%24%28id%29%22&body=https%3A%2F%2Fx.test%2F"},
      {"https://x.test/", "\xC3\xA9t\xC3\xA9", "mailto:?subject=%C3%A9t%C3%A9&body=https%3A%2F%2Fx.test%2F"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sharing::mailtoFor(c.url, c.title), c.expected) << c.title;
}

}  // namespace
