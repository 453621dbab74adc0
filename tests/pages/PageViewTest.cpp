/*
 * Exercises a real PageView against the local server: loading and history, first paint, script
 * calls, sleep and wake, a killed web process, zoom and mute, along with the sessions PageSetup
 * hands out. Nearly everything the engine does is asynchronous, so a test starts an action, runs
 * the main loop until a condition holds, and only then checks the result. Callbacks write to the
 * test's local variables by reference, so each test waits for its answer before it returns.
 */
#include <gtest/gtest.h>

#include "PageFixture.h"
#include "TestLoop.h"
#include "core/Defaults.h"
#include "core/Storage.h"
#include "pages/PageSetup.h"
#include "pages/PageView.h"
#include "pages/SiteZoom.h"
#include "pages/Tab.h"

using namespace tolva;
using namespace tolva::test;

namespace {

class PageViewTest : public ::testing::Test, public PageFixture {
 protected:
  // Runs before each test, so both addresses are served before a page asks for them. The differing
  // titles show which document is displayed.
  void SetUp() override {
    server.page("/one", "<title>One</title><p>first</p>");
    server.page("/two", "<title>Two</title><p>second</p>");
  }
};

}  // namespace

TEST_F(PageViewTest, LoadReportsTitleAddressProgressAndHistory) {
  PageView& page = makePage();
  // Counted from before the load, so that the signals of its very start are included.
  int titles = 0, urls = 0, progress = 0, loadings = 0, histories = 0;
  page.titleChanged.connect([&] { ++titles; });
  page.urlChanged.connect([&] { ++urls; });
  page.progressChanged.connect([&] { ++progress; });
  page.loadingChanged.connect([&] { ++loadings; });
  page.historyChanged.connect([&] { ++histories; });
  std::vector<PageView::LoadEvent> events;
  page.loadChanged.connect([&](PageView::LoadEvent e) { events.push_back(e); });

  ASSERT_TRUE(loadAndWait(page, server.url("/one")));
  // The title is reported separately from the end of the load and may come later, so it gets a
  // wait of its own.
  ASSERT_TRUE(TestLoop::runUntil([&] { return page.title() == "One"; }));
  EXPECT_DOUBLE_EQ(page.progress(), 1.0);
  EXPECT_FALSE(page.canGoBack());
  EXPECT_GT(titles, 0);
  EXPECT_GT(urls, 0);
  EXPECT_GT(progress, 0);
  EXPECT_GE(loadings, 2);  // on and off
  ASSERT_FALSE(events.empty());
  // Only the two ends are fixed; what comes between them is left open.
  EXPECT_EQ(events.front(), PageView::LoadEvent::started);
  EXPECT_EQ(events.back(), PageView::LoadEvent::finished);

  ASSERT_TRUE(loadAndWait(page, server.url("/two")));
  ASSERT_TRUE(TestLoop::runUntil([&] { return page.canGoBack(); }));
  EXPECT_GT(histories, 0);
  page.goBack();
  // Waits for the address and the forward entry together, as the two are not bound to change in
  // the same step.
  ASSERT_TRUE(TestLoop::runUntil([&] { return page.url() == server.url("/one") && page.canGoForward(); }));
  ASSERT_TRUE(TestLoop::runUntil([&] { return page.title() == "One"; }));
}

TEST_F(PageViewTest, FirstPaintShowsThePage) {
  PageView& page = makePage();
  int painted = 0;
  page.firstPaint.connect([&] { ++painted; });
  ASSERT_TRUE(loadAndWait(page, server.url("/one")));
  ASSERT_TRUE(TestLoop::runUntil([&] { return painted > 0; }));
  EXPECT_FALSE(page.unpainted());
  // Signal and flag are not enough: a widget still see-through after the first paint would leave
  // the window looking empty.
  EXPECT_DOUBLE_EQ(gtk_widget_get_opacity(page.gtkWidget()), 1.0);
}

TEST_F(PageViewTest, PrivateConfigurationIsEphemeralAndOthersKeepData) {
  auto isPrivate = PageSetup::make(true);
  auto normal = PageSetup::make(false);
  EXPECT_TRUE(webkit_network_session_is_ephemeral(isPrivate->session()));
  EXPECT_FALSE(webkit_network_session_is_ephemeral(normal->session()));
  // Probe runs never share the user's default store.
  EXPECT_NE(normal->session(), webkit_network_session_get_default());
  // Each setup has its own content manager, so scripts installed for one are not added to the
  // other.
  EXPECT_NE(isPrivate->contentManager(), normal->contentManager());
  EXPECT_FALSE(webkit_settings_get_javascript_can_open_windows_automatically(normal->settings()));
  // No extension engine has registered: pages run without one.
  EXPECT_EQ(normal->extensions(), nullptr);
}

TEST_F(PageViewTest, ValuesReachScriptsAsArgumentsUnchanged) {
  PageView& page = makePage();
  ASSERT_TRUE(loadAndWait(page, server.url("/one")));
  // Mixes a backtick, a ${...}, a backslash, both kinds of quotes and a closing script tag. Any of
  // these could break or change the text if it were pasted into the script's source.
  const std::string tricky = "a`b${document.title}\\c\"d'</script>";
  std::optional<nlohmann::json> answer;
  bool done = false;
  // The keys of the object become variables in the function body, which is why the source can name
  // text, list and flag directly.
  page.call("return {text: text, count: list.length, flag: flag};",
            {{"text", tricky}, {"list", {1, 2, 3}}, {"flag", true}}, PageView::World::program,
            [&](std::optional<nlohmann::json> value, std::optional<PageView::Failure> failure) {
              EXPECT_FALSE(failure) << (failure ? failure->message : "");
              answer = value;
              done = true;
            });
  ASSERT_TRUE(TestLoop::runUntil([&] { return done; }));
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["text"], tricky);
  EXPECT_EQ((*answer)["count"], 3);
  EXPECT_EQ((*answer)["flag"], true);
}

TEST_F(PageViewTest, SleepWithSnapshotThenWakeKeepsBackHistory) {
  // Held here so that the configuration, and the session in it, outlives the first page and can
  // serve the woken one.
  auto config = PageSetup::make(false);
  PageView& first = makePage(config);
  ASSERT_TRUE(loadAndWait(first, server.url("/one")));
  ASSERT_TRUE(loadAndWait(first, server.url("/two")));
  ASSERT_TRUE(TestLoop::runUntil([&] { return first.canGoBack(); }));

  std::optional<std::vector<std::uint8_t>> picture;
  bool shot = false;
  // The picture arrives later, and an empty optional means there is none, so shot records the
  // answer separately from its content.
  first.snapshot([&](std::optional<std::vector<std::uint8_t>> jpeg) {
    picture = std::move(jpeg);
    shot = true;
  });
  ASSERT_TRUE(TestLoop::runUntil([&] { return shot; }));
  ASSERT_TRUE(picture);
  // Checked before the first two bytes are read below.
  ASSERT_GT(picture->size(), 4u);
  EXPECT_EQ((*picture)[0], 0xFF);  // JPEG start-of-image marker
  EXPECT_EQ((*picture)[1], 0xD8);
  // Decoding the bytes proves a whole picture and not just a JPEG header. The loader has to be
  // closed before it is released, and it owns the pixbuf, so the width is read before the unref.
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("jpeg", nullptr);
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, picture->data(), picture->size(), nullptr));
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
  EXPECT_GT(gdk_pixbuf_get_width(gdk_pixbuf_loader_get_pixbuf(loader)), 100);
  g_object_unref(loader);

  // Taken while the view still exists; after pages.clear() the reference first points to nothing.
  auto memory = first.interactionState();
  ASSERT_FALSE(memory.empty());
  pages.clear();  // asleep: the view is gone

  PageView& woken = makePage(config);
  woken.restoreInteractionState(memory);
  ASSERT_TRUE(TestLoop::runUntil([&] { return woken.url() == server.url("/two") && !woken.loading(); }));
  // The new view has never visited /one itself, so an entry to go back to can only come from the
  // restored state.
  EXPECT_TRUE(woken.canGoBack());
  woken.goBack();
  ASSERT_TRUE(TestLoop::runUntil([&] { return woken.url() == server.url("/one") && woken.title() == "One"; }));
}

TEST_F(PageViewTest, KilledWebProcessIsReportedAndReloadRecovers) {
  PageView& page = makePage();
  ASSERT_TRUE(loadAndWait(page, server.url("/one")));
  int crashes = 0;
  page.crashed.connect([&] { ++crashes; });
  page.killProcess();
  ASSERT_TRUE(TestLoop::runUntil([&] { return crashes == 1; }));
  EXPECT_TRUE(page.processGone());

  // A call into the ended page fails and says why.
  std::optional<PageView::Failure> failure;
  // Set apart from failure, so that a call answered without a failure ends the wait and is then
  // caught by the check.
  bool answered = false;
  page.evaluate("document.readyState", PageView::World::program,
                [&](std::optional<nlohmann::json>, std::optional<PageView::Failure> f) {
                  failure = f;
                  answered = true;
                });
  ASSERT_TRUE(TestLoop::runUntil([&] { return answered; }));
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->processGone);

  // The page had this address and title before its process died, so only a rising hit count proves
  // that the document was fetched again.
  int hitsBefore = server.hits("/one");
  page.load(server.url("/one"));
  ASSERT_TRUE(TestLoop::runUntil([&] { return !page.loading() && page.title() == "One"; }));
  EXPECT_FALSE(page.processGone());
  EXPECT_GT(server.hits("/one"), hitsBefore);
}

TEST_F(PageViewTest, ZoomIsKeptPerSiteAndClamped) {
  Defaults& defaults = Storage::defaults();
  PageView& page = makePage();
  ASSERT_TRUE(loadAndWait(page, server.url("/one")));
  // Zoom is stored under "zoom." plus the host without its port, so the server's changing port
  // does not matter.
  const std::string host = "127.0.0.1";

  // set() returns the zoom it applied, held between 0.4 and 3.0: 5.0 becomes 3.0 here, and 0.1
  // becomes 0.4 below. The clamped value is also the one stored.
  EXPECT_EQ(SiteZoom::set(page, 5.0, host, false, defaults), 3.0);
  EXPECT_DOUBLE_EQ(page.zoom(), 3.0);
  EXPECT_EQ(defaults.number("zoom.127.0.0.1"), 3.0);

  EXPECT_EQ(SiteZoom::set(page, 0.1, host, false, defaults), 0.4);
  EXPECT_DOUBLE_EQ(page.zoom(), 0.4);
  // The zoom is 0.4 now and 0.403 differs by only 0.003, so nothing is applied and the result is
  // empty.
  EXPECT_FALSE(SiteZoom::set(page, 0.403, host, false, defaults));  // within 0.004: nothing

  // Stores 1.5 first, so that there is an entry for the return to 1.0 to remove.
  SiteZoom::set(page, 1.5, host, false, defaults);
  SiteZoom::set(page, 1.0, host, false, defaults);
  EXPECT_FALSE(defaults.has("zoom.127.0.0.1"));  // normal size leaves no entry

  SiteZoom::set(page, 2.0, host, true, defaults);  // a private tab zooms but never writes
  EXPECT_DOUBLE_EQ(page.zoom(), 2.0);
  EXPECT_FALSE(defaults.has("zoom.127.0.0.1"));

  // A new page of the same site gets the saved zoom; a corrupt stored value is held to the range.
  defaults.set("zoom.127.0.0.1", 1.25);
  PageView& next = makePage();
  ASSERT_TRUE(loadAndWait(next, server.url("/two")));
  // /two is on the same host as /one, so it finds the same entry.
  EXPECT_EQ(SiteZoom::applySaved(next, host, defaults), 1.25);
  EXPECT_DOUBLE_EQ(next.zoom(), 1.25);
  defaults.set("zoom.127.0.0.1", 50);
  EXPECT_EQ(SiteZoom::applySaved(next, host, defaults), 3.0);
  defaults.set("zoom.127.0.0.1", "big");
  // Text in place of a number counts as no saved zoom and gives 1.0, whereas the number 50 above
  // was clamped to 3.0.
  EXPECT_EQ(SiteZoom::applySaved(next, host, defaults), 1.0);
}

TEST_F(PageViewTest, MuteReachesTheView) {
  PageView& page = makePage();
  EXPECT_FALSE(page.muted());
  page.setMuted(true);
  EXPECT_TRUE(page.muted());
  page.setMuted(false);
  EXPECT_FALSE(page.muted());
}

TEST(PageSetupStores, EachSpaceKeepsItsOwnStore) {
  const std::string space = "6F1C2B1E-3D4A-4B5C-8D6E-7F8091A2B3C4";
  auto first = PageSetup::make(false);
  auto a = PageSetup::make(false, space);
  auto b = PageSetup::make(false, space);
  // Two setups for one space must share a session, or tabs of that space would not see each
  // other's cookies.
  EXPECT_EQ(a->session(), b->session());
  EXPECT_NE(a->session(), first->session());
  EXPECT_NE(a->contentManager(), b->contentManager());  // one content manager per tab

  // A tab's configuration gets its setup once; a second page of the tab reuses it.
  auto config = Tab::makeConfiguration(Privacy::normal, space, nullptr);
  // The setup is tied to the configuration, so asking twice gives the same object.
  auto setup = PageSetup::of(*config);
  EXPECT_EQ(PageSetup::of(*config), setup);
  // The way through Tab and the direct one above end at the same session, because both name the
  // same space.
  EXPECT_EQ(setup->session(), a->session());
  auto isPrivate = Tab::makeConfiguration(Privacy::isPrivate, std::nullopt, nullptr);
  EXPECT_TRUE(webkit_network_session_is_ephemeral(PageSetup::of(*isPrivate)->session()));
}
