/*
 * Checks the scripts put into web pages and the relays that turn their messages into signals. The
 * PageScriptsTest cases load pages from a local server into a real view: an injected script posts
 * a message, the page emits it as a PageReport, and a relay attached to the page emits typed
 * signals. Listeners are connected before the load, because the first report can come while the
 * page is still loading. The PageScriptsList and Relays cases need no page: they read the script
 * list directly or hand made-up reports to receive().
 */
#include <gtest/gtest.h>

#include "PageFixture.h"
#include "TestLoop.h"
#include "pages/MiddleRelay.h"
#include "pages/PageScripts.h"
#include "pages/PageSetup.h"
#include "pages/PageView.h"
#include "pages/ScrollRelay.h"

using namespace tolva;
using namespace tolva::test;

namespace {

// The 3000px block is far taller than the fixture's 600px window, so the page can scroll well past
// 1000, which the scroll tests rely on.
const std::string tallPage = "<title>Tall</title><div style='height:3000px'>tall</div>";

// GoogleTest builds a new object for each test, so each one starts with its own window, server and
// empty page list.
class PageScriptsTest : public ::testing::Test, public PageFixture {
 protected:
  // The scripts go into the content manager before a page is built from the configuration, so the
  // first document already gets them. With empty veils the list has no "hidden" script.
  std::shared_ptr<PageSetup> configWithScripts(const std::string& veils = "") {
    auto config = PageSetup::make(false);
    PageScripts::install(config->contentManager(), {}, veils);
    return config;
  }
  // Appends to the caller's vector by reference, so the vector has to outlive every report the
  // page delivers.
  static void record(PageView& page, std::vector<PageReport>& into) {
    page.reported.connect([&into](const PageReport& r) { into.push_back(r); });
  }
  static bool has(const std::vector<PageReport>& reports, const std::function<bool(const PageReport&)>& test) {
    return std::any_of(reports.begin(), reports.end(), test);
  }
};

}  // namespace

TEST_F(PageScriptsTest, ScrollReportArrivesWithWorldAndMainFrame) {
  server.page("/tall", tallPage);
  PageView& page = makePage(configWithScripts());
  std::vector<PageReport> reports;
  record(page, reports);
  // Attached before the load, so that the report of the starting position is not missed.
  ScrollRelay relay;
  relay.attach(page);
  std::vector<std::pair<double, double>> scrolls;
  relay.scrolled.connect([&](double y, double max) { scrolls.emplace_back(y, max); });

  ASSERT_TRUE(loadAndWait(page, server.url("/tall")));
  // Reports cross from the web process on their own schedule, so the end of the load does not mean
  // that one has arrived. The front() calls below need this wait.
  ASSERT_TRUE(TestLoop::runUntil([&] { return !scrolls.empty(); }));
  const PageReport& first = reports.front();
  EXPECT_EQ(first.handler, "brennoScroll");
  EXPECT_EQ(first.world, "Tolva");
  EXPECT_TRUE(first.mainFrame);
  EXPECT_EQ(first.href, server.url("/tall"));
  EXPECT_DOUBLE_EQ(scrolls.front().first, 0);
  EXPECT_GT(scrolls.front().second, 1000);  // scroll height − window height

  page.evaluate("window.scrollTo(0, 700)", PageView::World::page, [](auto, auto) {});
  // Looks at the latest report only, since others may come before the one for 700. back() is valid
  // because scrolls was seen to be non-empty above.
  ASSERT_TRUE(TestLoop::runUntil([&] { return scrolls.back().first == 700; }));
}

TEST_F(PageScriptsTest, ShortPageReportsMaxOfOne) {
  server.page("/short", "<p>short</p>");
  PageView& page = makePage(configWithScripts());
  ScrollRelay relay;
  relay.attach(page);
  // Starts at a value no report here is expected to carry, so max >= 0 means that a report has
  // come.
  double max = -1;
  relay.scrolled.connect([&](double, double m) { max = m; });
  ASSERT_TRUE(loadAndWait(page, server.url("/short")));
  ASSERT_TRUE(TestLoop::runUntil([&] { return max >= 0; }));
  EXPECT_EQ(max, 1);
}

// The page's own scripts see neither our handlers nor our bridge, so they cannot pass for ours.
TEST_F(PageScriptsTest, PageWorldCannotForgeReports) {
  // Each try adds one word to the title, telling which of the two ways in was open to the page's
  // own script. The scroll is put off with setTimeout so that its genuine report is sent after the
  // forged messages would have been.
  server.page("/forge", tallPage + R"(<script>
    let seen = [];
    try { window.webkit.messageHandlers.brennoScroll.postMessage({y: 4242, max: 1}); seen.push("handler") } catch (e) { seen.push("no-handler") }
    try { __tolvaPost("brennoScroll", {y: 4242, max: 1}); seen.push("bridge") } catch (e) { seen.push("no-bridge") }
    document.title = seen.join(",");
    setTimeout(() => window.scrollTo(0, 500), 0);
  </script>)");
  PageView& page = makePage(configWithScripts());
  std::vector<PageReport> reports;
  record(page, reports);
  ASSERT_TRUE(loadAndWait(page, server.url("/forge")));
  // The title is "Tall" until the script replaces it, so the wait looks for "no-". If both ways
  // were open the title would read "handler,bridge", the wait would run out, and the message would
  // show it.
  ASSERT_TRUE(TestLoop::runUntil([&] { return page.title().find("no-") != std::string::npos; })) << page.title();
  EXPECT_EQ(page.title(), "no-handler,no-bridge");
  // The genuine report of the later scroll arrives; the forged ones sent before it never do.
  ASSERT_TRUE(TestLoop::runUntil([&] {
    // value() gives 0.0 when the body has no "y", so reports without a position simply do not
    // match. It needs the body to be a JSON object and throws for other kinds.
    return has(reports, [](const PageReport& r) { return r.body.value("y", 0.0) == 500; });
  }));
  // Means something only after the wait above: a forged message would have been sent earlier than
  // the report for 500, so by now it would be in the list.
  EXPECT_FALSE(has(reports, [](const PageReport& r) { return r.body.value("y", 0.0) == 4242; }));
}

TEST_F(PageScriptsTest, SubframeReportsCarryTheirFrame) {
  // Fills the images slot with a probe that posts its own path, giving each frame a message that
  // can be told apart. It is registered before configWithScripts() so that the installed scripts
  // include it.
  PageScripts::provide(PageScripts::Slot::images, [](const PageScripts::Switches&) {
    return PageScript{"probe", "__tolvaPost('brennoProbe', {path: location.pathname});", false, true,
                      PageScript::World::program};
  });
  server.page("/inner", "<p>inner</p>");
  server.page("/outer", "<p>outer</p><iframe src='/inner'></iframe>");
  PageView& page = makePage(configWithScripts());
  std::vector<PageReport> reports;
  record(page, reports);
  ASSERT_TRUE(loadAndWait(page, server.url("/outer")));
  // Builds a predicate for has(). The inner lambda copies path and main, because the outer call's
  // parameters are gone by the time it runs.
  auto probe = [&](const char* path, bool main) {
    return [path, main](const PageReport& r) {
      return r.handler == "brennoProbe" && r.body.value("path", "") == path && r.mainFrame == main;
    };
  };
  ASSERT_TRUE(TestLoop::runUntil([&] { return has(reports, probe("/inner", false)) && has(reports, probe("/outer", true)); }));
  // The inner frame's path must never come with the main-frame mark, or a subframe could speak for
  // the whole page.
  EXPECT_FALSE(has(reports, probe("/inner", true)));
  // The slot belongs to PageScripts and not to this fixture, so it would stay filled after the
  // test. SwitchesDecideTheList expects an exact list and would then find the probe in it.
  PageScripts::provide(PageScripts::Slot::images, nullptr);
}

TEST_F(PageScriptsTest, PopupReportsAreCreditedToThePopup) {
  server.page("/opener", tallPage + "<script>window.open('/popup', '_blank')</script>");
  server.page("/popup", "<title>Popup</title>" + tallPage);
  auto config = configWithScripts();
  // The opener calls window.open from a plain script, without a user gesture, which WebKit refuses
  // unless this setting is on.
  webkit_settings_set_javascript_can_open_windows_automatically(config->settings(), TRUE);
  PageView& opener = makePage(config);
  std::unique_ptr<PageView> popup;
  std::vector<PageReport> openerReports, popupReports;
  record(opener, openerReports);
  // Hands the engine the view for the new window. The popup is recorded before it is returned, so
  // its first report cannot slip by, and the test owns it instead of the fixture, so that it can
  // be closed on its own.
  opener.opening.connect([&](const std::string&) -> PageView* {
    popup = PageView::related(opener);
    record(*popup, popupReports);
    return popup.get();
  });
  opener.load(server.url("/opener"));
  ASSERT_TRUE(TestLoop::runUntil([&] { return popup && !popupReports.empty() && !openerReports.empty(); }));
  EXPECT_TRUE(popup->isPopup());
  // Both documents contain the tall block and both views use the same scripts, so only the href
  // shows whether a report was credited to the right view.
  for (const auto& r : popupReports) EXPECT_EQ(r.href, server.url("/popup"));
  for (const auto& r : openerReports) EXPECT_EQ(r.href, server.url("/opener"));

  // Closing the popup leaves the shared scripts in place for the opener's next document.
  popup.reset();
  // Emptied first, so that the wait below can only be met by a report from the new document.
  openerReports.clear();
  ASSERT_TRUE(loadAndWait(opener, server.url("/popup")));
  ASSERT_TRUE(TestLoop::runUntil([&] { return !openerReports.empty(); }));
}

TEST_F(PageScriptsTest, HiddenStyleKeepsTheTextExactly) {
  // Holds a backtick, a ${x} and, once C++ has read the literal, a single backslash. Pasted raw
  // into a JavaScript template literal, these would end the string, be substituted or be
  // swallowed.
  const std::string veils = ".ad { display: none } /* `${x}` \\ */";
  server.page("/plain", "<p>plain</p>");
  PageView& page = makePage(configWithScripts(veils));
  ASSERT_TRUE(loadAndWait(page, server.url("/plain")));
  std::optional<nlohmann::json> text;
  bool done = false;
  // Script worlds have separate variables but share the document, so the page world can find the
  // style element that a script of the other world added.
  page.evaluate("document.getElementById('brenno-veil').textContent", PageView::World::page,
                [&](std::optional<nlohmann::json> value, auto) {
                  text = value;
                  done = true;
                });
  ASSERT_TRUE(TestLoop::runUntil([&] { return done; }));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, veils);
}

// Checks order as well as membership: "autoscroll" comes right after "scroll", and "hidden" comes
// last and only when there is veil text.
TEST(PageScriptsList, SwitchesDecideTheList) {
  auto roles = [](const std::vector<PageScript>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s.role);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(roles(PageScripts::list({}, "")), (V{"scroll", "swipe", "pick", "middle"}));
  PageScripts::Switches on;
  on.autoScroll = true;
  EXPECT_EQ(roles(PageScripts::list(on, ".x{}")), (V{"scroll", "autoscroll", "swipe", "pick", "middle", "hidden"}));
  for (const auto& script : PageScripts::list(on, ".x{}")) {
    EXPECT_FALSE(script.source.empty()) << script.role;
    // The program world is what keeps the scripts' functions out of reach of the page, as
    // PageWorldCannotForgeReports relies on.
    EXPECT_EQ(script.world, PageScript::World::program) << script.role;
  }
}

TEST(PageScriptsList, TemplateLiteralEscapes) {
  // Without the C++ escapes, a`b${c}\d becomes `a\`b\${c}\\d`: one backslash is added before the
  // backtick, the dollar sign and the backslash, and backticks go around the whole.
  EXPECT_EQ(PageScripts::templateLiteral("a`b${c}\\d"), "`a\\`b\\${c}\\\\d`");
}

TEST(Relays, ScrollMessagesOfOtherShapesAreIgnored) {
  ScrollRelay relay;
  int scrolls = 0;
  std::vector<bool> answers;
  relay.scrolled.connect([&](double, double) { ++scrolls; });
  relay.swipeAnswer.connect([&](bool free) { answers.push_back(free); });
  // Gives the number of signals each body should cause. A scroll needs y and max as numbers, so
  // "10" as text does not count. A textual side makes the message an answer and its y and max are
  // ignored, while the side 3 is no text, so that body still counts as a scroll.
  struct Case {
    const char* body;
    int scrolls;
    int answers;
  } cases[] = {
      {R"({"y": 10, "max": 100})", 1, 0},      {R"({"y": "10", "max": 100})", 0, 0},
      {R"({"y": 10})", 0, 0},                   {R"([10, 100])", 0, 0},
      {R"({"side": "free"})", 0, 1},            {R"({"side": "taken", "y": 1, "max": 2})", 0, 1},
      {R"({"side": 3, "y": 1, "max": 2})", 1, 0},
  };
  for (const auto& c : cases) {
    scrolls = 0;
    answers.clear();
    relay.receive({"brennoScroll", nlohmann::json::parse(c.body), "Tolva", "http://a/", true});
    EXPECT_EQ(scrolls, c.scrolls) << c.body;
    EXPECT_EQ(int(answers.size()), c.answers) << c.body;
  }
  relay.receive({"brennoScroll", nlohmann::json::parse(R"({"side": "sideways"})"), "Tolva", "", true});
  // The last case above gave no answer and had cleared the list, so this single entry comes from
  // "sideways".
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0]);  // anything but "free" counts as taken
}

TEST(Relays, MiddleClicksOpenOnlyWebLinksOfTheMainFrame) {
  MiddleRelay relay;
  std::vector<std::string> opened;
  relay.middleClick.connect([&](const std::string& url) { opened.push_back(url); });
  // The scheme is matched without regard to case, so "HTTP:" opens. A good https link still opens
  // nothing when it comes from a subframe.
  struct Case {
    const char* href;
    bool mainFrame;
    bool opens;
  } cases[] = {
      {"https://example.com/a", true, true}, {"HTTP://example.com/", true, true},
      {"mailto:a@b.c", true, false},         {"javascript:alert(1)", true, false},
      {"https://example.com/a", false, false}, {"not a url", true, false},
  };
  for (const auto& c : cases) {
    opened.clear();
    // The nested braces build the JSON object {"href": ...}.
    relay.receive({"brennoMiddle", {{"href", c.href}}, "Tolva", "", c.mainFrame});
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.href;
  }
  opened.clear();
  // An href that is not text is ignored, and so is a good link that arrives under another
  // handler's name.
  relay.receive({"brennoMiddle", {{"href", 5}}, "Tolva", "", true});
  relay.receive({"brennoScroll", {{"href", "https://x/"}}, "Tolva", "", true});
  EXPECT_TRUE(opened.empty());
}

// A followed link reaches the browser only when the engine will refuse it for its port, and only from the
// main frame; it never opens a tab.
TEST(Relays, FollowedLinksToRefusedPortsAreTold) {
  MiddleRelay relay;
  std::vector<std::string> refused, opened;
  relay.refusedFollow.connect([&](const std::string& url) { refused.push_back(url); });
  relay.middleClick.connect([&](const std::string& url) { opened.push_back(url); });
  // Of the four messages only the first is passed on: port 8080 is one the engine loads, the third
  // comes from a subframe, and the fourth has a number for its href.
  relay.receive({"brennoFollow", {{"href", "http://127.0.0.1:9/"}}, "Tolva", "", true});
  relay.receive({"brennoFollow", {{"href", "http://127.0.0.1:8080/"}}, "Tolva", "", true});
  relay.receive({"brennoFollow", {{"href", "http://127.0.0.1:25/"}}, "Tolva", "", false});
  relay.receive({"brennoFollow", {{"href", 9}}, "Tolva", "", true});
  EXPECT_EQ(refused, std::vector<std::string>{"http://127.0.0.1:9/"});
  EXPECT_TRUE(opened.empty());
}
