// Under a display: the strip and the sidebar drawn in a real window, checked by pixels, and the website
// data of spaces kept apart in real pages.
#include <gtest/gtest.h>
#include "TolvaPaths.h"
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <webkit/webkit.h>

#include <cmath>

#include "FakePage.h"
#include "OwnSettings.h"
#include "TempDir.h"
#include "TestLoop.h"
#include "TestServer.h"
#include "browser/Browser.h"
#include "core/Defaults.h"
#include "core/ManualClock.h"
#include "core/PreferenceHooks.h"
#include "core/Preferences.h"
#include "core/Session.h"
#include "core/Space.h"
#include "pages/SpaceStores.h"
#include "pages/Tab.h"
#include "strip/SideBar.h"
#include "strip/TabBar.h"
#include "window/Palette.h"

using namespace tolva;

namespace {

struct Shot {
  int width = 0, height = 0;
  std::vector<guchar> bytes;  // B, G, R, A per pixel
  std::array<int, 3> at(int x, int y) const {
    const guchar* p = &bytes[static_cast<std::size_t>((y * width + x) * 4)];
    return {p[2], p[1], p[0]};
  }
};

// The test main starts GTK itself; the C++ wrappers need their own start.
bool displayed() {
  if (!gdk_display_get_default()) return false;
  static bool wrapped = (Gtk::init_gtkmm_internals(), true);
  // The strip's sheet names the palette's colours: the light palette is on the display, as in the program.
  static bool palette = [] {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(Palette::css(false));
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return true;
  }();
  return wrapped && palette;
}

bool near(std::array<int, 3> got, std::array<int, 3> want, int tolerance = 3) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(got[i] - want[i]) > tolerance) return false;
  return true;
}

// The window as it draws now, through its own renderer.
Shot shoot(Gtk::Window& window, const std::string& name) {
  Shot shot;
  auto* widget = GTK_WIDGET(window.gobj());
  shot.width = gtk_widget_get_width(widget);
  shot.height = gtk_widget_get_height(widget);
  GdkPaintable* paintable = gtk_widget_paintable_new(widget);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, shot.width, shot.height);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget));
  graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(shot.width), static_cast<float>(shot.height));
  GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &rect);
  shot.width = gdk_texture_get_width(texture);
  shot.height = gdk_texture_get_height(texture);
  shot.bytes.resize(static_cast<std::size_t>(shot.width * shot.height * 4));
  gdk_texture_download(texture, shot.bytes.data(), static_cast<gsize>(shot.width) * 4);
  gdk_texture_save_to_png(texture, (std::string(TOLVA_BINARY_DIR) + "/" + name + ".png").c_str());
  g_object_unref(texture);
  gsk_render_node_unref(node);
  g_object_unref(paintable);
  return shot;
}

constexpr std::array<int, 3> base{252, 251, 250}, raised{243, 240, 235}, line{227, 224, 219};

struct Drawn : ::testing::Test, test::OwnSettings {
  std::unique_ptr<Browser> browser;

  void SetUp() override {
    if (!displayed()) GTEST_SKIP() << "no display";
    browser = std::make_unique<Browser>(test::fakePages(log), BrowserServices{}, clock);
    browser->spacesModel.spacesFolder = dir.path();
    browser->attachPreferences(prefs);
    prefs.usesSpaces.set(true);
    browser->spaces.begin();
    // Start from no saved tabs, whatever ran before in this process.
    std::error_code ec;
    std::filesystem::remove(*Session::url(Space::defaultID), ec);
    browser->session.restore();
    browser->current()->go("https://first.example/");
    browser->openTab("https://second.example/", Focus::background, Placement::afterCurrent, nullptr);
    browser->openTab("https://third.example/", Focus::background, Placement::afterCurrent, nullptr);
  }
  void show(Gtk::Window& window, int w, int h) {
    window.set_default_size(w, h);
    window.set_decorated(false);
    window.present();
    ASSERT_TRUE(test::TestLoop::runUntil([&] { return window.get_width() == w && window.get_height() == h; }, 20));
    test::TestLoop::spin(0.5);  // the widths follow the first allocation one turn later
  }
};

}  // namespace

TEST_F(Drawn, StripWithTheSelectedPill) {
  Gtk::Window window;
  Gtk::Box column(Gtk::Orientation::VERTICAL, 0);
  auto* strip = Gtk::make_managed<TabBar>(*browser);
  column.append(*strip);
  Gtk::Box page;
  page.set_vexpand(true);
  column.append(page);
  window.set_child(column);
  show(window, 900, 200);
  auto shot = shoot(window, "strip");
  EXPECT_EQ(strip->get_height(), 52);
  EXPECT_TRUE(near(shot.at(40, 26), base));  // the band for the window's buttons
  // The first pill (selected) carries the raised fill; the next ones do not.
  int x0 = 100 + 28 + 2, raisedRun = 0;
  for (int x = x0; x < 700; ++x) raisedRun += near(shot.at(x, 14), raised) ? 1 : 0;
  auto m = strip->metrics();
  double pill = m.pillWidth(0, 3);
  EXPECT_GT(raisedRun, pill * 0.8);
  EXPECT_LT(raisedRun, pill * 1.2);

  // Selecting the third tab moves the highlight.
  browser->tabList.select(*browser->tabList.tabs()[2]);
  test::TestLoop::spin(0.3);
  auto again = shoot(window, "strip-third");
  int firstPillMid = x0 + static_cast<int>(pill / 2);
  int thirdPillMid = x0 + static_cast<int>(2 * (pill + 2) + pill / 2);
  EXPECT_FALSE(near(again.at(firstPillMid, 14), raised));
  EXPECT_TRUE(near(again.at(thirdPillMid, 14), raised));
}

// A row too long for the window keeps the selected pill in view one turn later; a tab closed in between
// takes its pill with it, and that turn must not reach for it.
TEST_F(Drawn, ClosingTheSelectedTabOfAnOverflowingRowBeforeItScrolls) {
  Gtk::Window window;
  auto* strip = Gtk::make_managed<TabBar>(*browser);
  window.set_child(*strip);
  for (int i = 0; i < 14; ++i)
    browser->openTab("https://more" + std::to_string(i) + ".example/", Focus::background, Placement::afterCurrent, nullptr);
  show(window, 700, 52);
  for (int round = 0; round < 4; ++round) {
    Tab& last = *browser->tabList.tabs().back();
    browser->tabList.select(last);
    browser->close(last);
    test::TestLoop::spin(0.2);
  }
  EXPECT_EQ(browser->tabList.tabs().size(), 13u);
  EXPECT_TRUE(strip->get_mapped());
}

TEST_F(Drawn, SidebarWithHairlineAndRows) {
  Gtk::Window window;
  Gtk::Box row(Gtk::Orientation::HORIZONTAL, 0);
  auto* side = Gtk::make_managed<SideBar>(*browser);
  row.append(*side);
  Gtk::Box page;
  page.set_hexpand(true);
  row.append(page);
  window.set_child(row);
  browser->tabList.pin(*browser->tabList.tabs()[1]);
  show(window, 700, 500);
  auto shot = shoot(window, "sidebar");
  int w = static_cast<int>(prefs.sideWidth.get());
  EXPECT_EQ(side->get_width(), w);
  EXPECT_TRUE(near(shot.at(w / 2, 480 - 60), base));
  EXPECT_TRUE(near(shot.at(w - 1, 250), line));  // the hairline, inside the sidebar's own width
  EXPECT_FALSE(near(shot.at(w, 250), line));
  // The pinned grid: the first tile (not selected) has the faint fill, 68 wide from x = 10.
  EXPECT_FALSE(near(shot.at(w / 2, 250), line));
  // The selected row (the first unpinned tab) under the grid is raised across its width.
  int y = 52 + 34 + 10 + 14;
  EXPECT_TRUE(near(shot.at(40, y), raised)) << shot.at(40, y)[0] << "," << shot.at(40, y)[1] << "," << shot.at(40, y)[2];
  EXPECT_TRUE(near(shot.at(w - 30, y), raised));
  // The next row is not, and it is not cut off by the list.
  EXPECT_FALSE(near(shot.at(40, y + 30), raised));
  EXPECT_EQ(side->metrics().contentHeight(1, 3), 52 + 34 + 10 + 60 + 28 + 8);
}

namespace {

// Loads a page in a bare view on the given website data and waits for its title.
std::string titleAfter(WebKitNetworkSession* session, const std::string& url) {
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, nullptr));
  g_object_ref_sink(view);
  bool done = false;
  auto handler = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                                    if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(d) = true;
                                  }),
                                  &done);
  webkit_web_view_load_uri(view, url.c_str());
  test::TestLoop::runUntil([&] { return done && webkit_web_view_get_title(view) && *webkit_web_view_get_title(view); }, 30);
  std::string title = webkit_web_view_get_title(view) ? webkit_web_view_get_title(view) : "";
  g_signal_handler_disconnect(view, handler);
  g_object_unref(view);
  return title;
}

}  // namespace

TEST(SpaceData, CookiesStayInTheirSpace) {
  if (!displayed()) GTEST_SKIP() << "no display";
  test::TempDir dir;
  Defaults defaults(dir / "defaults.json");
  SpaceStores stores(dir / "Stores", defaults);
  test::TestServer server;
  server.handle("/set", [](const test::TestServer::Request&) {
    test::TestServer::Reply r;
    r.headers["Set-Cookie"] = "who=tolva; Path=/; Max-Age=3600";
    r.body = "<title>set</title>";
    return r;
  });
  server.handle("/get", [](const test::TestServer::Request& q) {
    test::TestServer::Reply r;
    auto it = q.headers.find("cookie");
    r.body = "<title>" + (it == q.headers.end() ? std::string("none") : it->second) + "</title>";
    return r;
  });
  const std::string own = "6F9619FF-8B86-D011-B42D-00C04FC964FF", other = "7F9619FF-8B86-D011-B42D-00C04FC964FF",
                    sharing = "8F9619FF-8B86-D011-B42D-00C04FC964FF";
  Space::sharedIDs = {sharing};
  ASSERT_EQ(titleAfter(stores.session(own), server.url("/set")), "set");
  EXPECT_EQ(titleAfter(stores.session(own), server.url("/get")), "who=tolva");
  EXPECT_EQ(titleAfter(stores.session(other), server.url("/get")), "none");
  EXPECT_EQ(titleAfter(stores.session(Space::defaultID), server.url("/get")), "none");

  // The first space and a space that shares sign-ins see each other's cookies.
  ASSERT_EQ(titleAfter(stores.session(Space::defaultID), server.url("/set")), "set");
  EXPECT_EQ(titleAfter(stores.session(sharing), server.url("/get")), "who=tolva");
  EXPECT_EQ(titleAfter(stores.session(other), server.url("/get")), "none");
  Space::sharedIDs.clear();
}
