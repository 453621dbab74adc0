// The bookmark views as widgets: the bar drawn in a real window and checked by pixels, what its clicks do,
// and the outline's rows following the store.
#include <gtest/gtest.h>
#include "TolvaPaths.h"
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <cmath>
#include <cstdlib>

#include "FakePage.h"
#include "OwnSettings.h"
#include "TempDir.h"
#include "app/BookmarkWiring.h"
#include "browser/Browser.h"
#include "core/Session.h"
#include "pages/Tab.h"
#include "panels/BookmarksDropdown.h"
#include "strip/TabBar.h"
#include "TestLoop.h"
#include "core/ManualClock.h"
#include "core/WriteQueue.h"
#include "panels/BookmarkOutline.h"
#include "panels/BookmarksPanel.h"
#include "places/Bookmarks.h"
#include "places/Favicons.h"
#include "window/BookmarksBar.h"
#include "window/Palette.h"

using namespace tolva;

namespace {

// The variables only name a display; GDK's default display is null unless one was really opened.
// The static's initialiser runs the wrapper setup on the first successful call and yields true, so
// later calls skip it.
bool displayed() {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
  if (!gdk_display_get_default()) return false;
  static bool wrapped = (Gtk::init_gtkmm_internals(), true);
  return wrapped;
}

// A picture of the window held as rows of four-byte pixels from the top left, with no padding
// between rows.
struct Shot {
  int width = 0, height = 0;
  std::vector<guchar> bytes;  // B, G, R, A per pixel
  // Turns the stored blue, green, red order into red, green, blue. In a shot 700 wide, the pixel
  // at (2, 1) starts at byte (700 + 2) * 4 = 2808. The position isn't checked, so it must lie
  // inside the picture.
  std::array<int, 3> at(int x, int y) const {
    const guchar* p = &bytes[static_cast<std::size_t>((y * width + x) * 4)];
    return {p[2], p[1], p[0]};
  }
};

// The window as it draws now, through its own renderer.
Shot shoot(Gtk::Window& window, const std::string& name) {
  // Snapshots the widget into a render node, has the window's own renderer draw that into a
  // texture, and copies the pixels out. The window must be realised and laid out first, since both
  // the renderer and the size come from it.
  Shot shot;
  auto* widget = GTK_WIDGET(window.gobj());
  shot.width = gtk_widget_get_width(widget);
  shot.height = gtk_widget_get_height(widget);
  GdkPaintable* paintable = gtk_widget_paintable_new(widget);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, shot.width, shot.height);
  // This call also frees the snapshot, which is why it is missing from the releases at the end.
  // The renderer is missing there too: it belongs to the window.
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget));
  graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(shot.width), static_cast<float>(shot.height));
  GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &rect);
  // From here on the size is the texture's, so the buffer and the row length passed to the
  // download agree with what was rendered.
  shot.width = gdk_texture_get_width(texture);
  shot.height = gdk_texture_get_height(texture);
  shot.bytes.resize(static_cast<std::size_t>(shot.width * shot.height * 4));
  gdk_texture_download(texture, shot.bytes.data(), static_cast<gsize>(shot.width) * 4);
  // Keeps the picture in the build directory, where a failed pixel check can be looked at.
  gdk_texture_save_to_png(texture, (std::string(TOLVA_BINARY_DIR) + "/" + name + ".png").c_str());
  g_object_unref(texture);
  gsk_render_node_unref(node);
  g_object_unref(paintable);
  return shot;
}

std::array<int, 3> tone(const char* name) {
  // Takes the same false as the stylesheet the fixture loads, so the colours compared come from
  // the same variant of the palette.
  auto rgb = Palette::resolve(name, false);
  return {static_cast<int>(std::lround(rgb[0] * 255)), static_cast<int>(std::lround(rgb[1] * 255)),
          static_cast<int>(std::lround(rgb[2] * 255))};
}

// Compares channel by channel, not by total distance: at a tolerance of 3, a wanted 200 accepts
// 197 to 203, and one channel outside its range is enough to fail.
bool near(std::array<int, 3> got, std::array<int, 3> want, int tolerance = 3) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(got[i] - want[i]) > tolerance) return false;
  return true;
}

// Gives each test a store with a folder and two links, the palette's stylesheet on the display,
// and lists that record what the bar asks for. The temporary directory is declared first, so it
// outlives the store and the icons that use paths in it.
struct Drawn : ::testing::Test {
  test::TempDir dir;
  ManualClock clock;
  std::unique_ptr<Bookmarks> store;
  std::unique_ptr<Favicons> icons;
  Glib::RefPtr<Gtk::CssProvider> look;
  std::vector<std::pair<std::string, bool>> opened;
  std::vector<std::optional<std::string>> folderAsks;

  void SetUp() override {
    if (!displayed()) GTEST_SKIP() << "no display";
    store = std::make_unique<Bookmarks>(dir / "bookmarks.json");
    icons = std::make_unique<Favicons>(dir / "icons", clock);
    look = Gtk::CssProvider::create();
    look->load_from_data(Palette::css(false));
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), look,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The top level becomes Work, News, Mail, in that order, with one link inside Work; the tests
    // count on both the order and the number.
    auto folder = store->newFolder("Work", std::nullopt);
    store->insert(Bookmark::link("Inside", "https://inside.example/"), folder.id);
    store->add("https://www.news.example/", "News");
    store->add("https://mail.example/", "Mail");
  }
  void TearDown() override {
    // Teardown also runs after a skipped setup, when no stylesheet was made. Removing it keeps one
    // test's provider from staying on the shared display for the next.
    if (look) Gtk::StyleContext::remove_provider_for_display(Gdk::Display::get_default(), look);
    // Finishes queued writes while the directory they go to still exists.
    WriteQueue::shared().flush();
  }
  // The callbacks capture the fixture, so a bar built with them must not call them after the test
  // has ended.
  BookmarksBar::Actions actions() {
    BookmarksBar::Actions a;
    a.open = [this](const std::string& url, bool newTab) { opened.emplace_back(url, newTab); };
    a.newFolder = [this](const std::optional<std::string>& parent) { folderAsks.push_back(parent); };
    a.canAddThisPage = [] { return true; };
    return a;
  }
  void show(Gtk::Window& window, int w, int h) {
    window.set_default_size(w, h);
    // Without decorations the content starts at the window's corner, so pixel positions in the
    // tests can be counted from 0.
    window.set_decorated(false);
    window.present();
    ASSERT_TRUE(test::TestLoop::runUntil([&] { return window.get_width() == w && window.get_height() == h; }, 20));
    // The size being right doesn't mean the content has settled, so the loop runs a little longer
    // before anything is drawn or clicked.
    test::TestLoop::spin(0.3);
  }
  // Looks at the top level only, so the link inside Work is not found. An unknown title gives an
  // empty id.
  std::string id(const std::string& title) {
    for (const auto& node : store->roots())
      if (node.title == title) return node.id;
    return {};
  }
};

}  // namespace

TEST_F(Drawn, BookmarksBarShowsTheTopLevelOverItsLine) {
  Gtk::Window window;
  Gtk::Box column(Gtk::Orientation::VERTICAL);
  auto* bar = Gtk::make_managed<BookmarksBar>(*store, *icons, actions());
  column.append(*bar);
  Gtk::Box page;
  // Takes the height the bar leaves, 50 of the window's 80, so the bar isn't stretched.
  page.set_vexpand(true);
  column.append(page);
  window.set_child(column);
  show(window, 700, 80);
  auto shot = shoot(window, "bookmarks-bar");
  EXPECT_EQ(bar->get_height(), 30);
  ASSERT_EQ(bar->itemWidgets().size(), 3u);
  // The bottom line runs across the whole width; the empty end of the bar is the base colour.
  for (int x : {2, 350, 697}) EXPECT_TRUE(near(shot.at(x, 29), tone("hairline"))) << x;
  // Far enough right to be clear of the three items, and halfway down the bar's 30.
  EXPECT_TRUE(near(shot.at(650, 14), tone("base")));
  // Each item stands in the bar, 22 high, after the 10-point inset, and draws something of its own.
  int right = 0;
  for (Gtk::Widget* item : bar->itemWidgets()) {
    graphene_rect_t box;
    ASSERT_TRUE(gtk_widget_compute_bounds(item->gobj(), GTK_WIDGET(window.gobj()), &box));
    EXPECT_EQ(static_cast<int>(box.size.height), 22);
    // The first item must keep the inset of 10; each later one must start no further left than
    // where the one before it ended.
    EXPECT_GE(static_cast<int>(box.origin.x), right == 0 ? 10 : right);
    right = static_cast<int>(box.origin.x + box.size.width);
    int drawn = 0;
    // Counts the pixels in rows 6 to 23 that differ from the base colour by more than 8 in some
    // channel. More than 20 of them means that a title or icon was really drawn, not just space
    // set aside.
    for (int x = static_cast<int>(box.origin.x); x < right; ++x)
      for (int y = 6; y < 24; ++y) drawn += near(shot.at(x, y), tone("base"), 8) ? 0 : 1;
    EXPECT_GT(drawn, 20);
  }

  // A changed store changes the bar; many items scroll, the bar keeps its height and shows no scroll bar.
  for (int i = 0; i < 40; ++i) store->add("https://site" + std::to_string(i) + ".example/", "Site " + std::to_string(i));
  test::TestLoop::spin(0.3);
  // The three from the setup and the forty just added.
  EXPECT_EQ(bar->itemWidgets().size(), 43u);
  EXPECT_EQ(bar->get_height(), 30);
  // Forty more items must not push the window wider than it was asked to be.
  EXPECT_EQ(window.get_width(), 700);
  auto many = shoot(window, "bookmarks-bar-many");
  for (int x : {2, 350, 697}) EXPECT_TRUE(near(many.at(x, 29), tone("hairline"))) << x;
  // Walks the whole widget tree under the bar and counts scroll bars that are visible and mapped,
  // so one that exists but is hidden doesn't count. It is a std::function because the lambda calls
  // itself by name.
  std::function<int(Gtk::Widget&)> bars = [&](Gtk::Widget& w) {
    int n = (GTK_IS_SCROLLBAR(w.gobj()) && w.is_drawable()) ? 1 : 0;
    for (auto* c = w.get_first_child(); c; c = c->get_next_sibling()) n += bars(*c);
    return n;
  };
  EXPECT_EQ(bars(*bar), 0);
}

TEST_F(Drawn, BookmarksBarClicksOpenLinksAndPopUpFolders) {
  Gtk::Window window;
  auto* bar = Gtk::make_managed<BookmarksBar>(*store, *icons, actions());
  window.set_child(*bar);
  // A link that reached the tree some other way than the store's checks.
  auto roots = store->roots();
  // Setting the roots directly goes round add(), so the bar itself has to turn this address down.
  roots.push_back(Bookmark{Bookmark::newID(), "Script", std::string("javascript:alert(1)"), std::nullopt, std::nullopt});
  store->roots.set(roots);
  show(window, 600, 30);

  bar->clickItem(id("News"), false);
  bar->clickItem(id("Mail"), true);
  bar->clickItem(id("Script"), false);
  // Three clicks but two openings: the script link is missing, and the flag carries the new-tab
  // choice of each click through.
  EXPECT_EQ(opened, (std::vector<std::pair<std::string, bool>>{{"https://www.news.example/", false},
                                                                {"https://mail.example/", true}}));
  EXPECT_EQ(bar->shownMenu(), nullptr);
  bar->clickItem(id("Work"), false);
  // The folder's menu may appear a few turns of the loop later, so it is waited for; the check
  // after it shows that a folder opens no link.
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return bar->shownMenu() != nullptr; }, 10));
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(Drawn, OutlineRowsFollowTheStoreAndKeepFoldersOpen) {
  Gtk::Window window;
  std::vector<std::string> urls;
  auto* outline = Gtk::make_managed<BookmarkOutline>(
      *store, *icons, [&](const std::string& url) { urls.push_back(url); }, nullptr);
  window.set_child(*outline);
  show(window, 400, 400);
  // Lists the visible rows from top to bottom by title, with "-" for a row that is itself a label.
  // It stops at each row instead of going deeper, and turns the loop first so that a pending
  // rebuild is done before the walk.
  auto rows = [&] {
    std::vector<std::string> out;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
      if (w.has_css_class("bookmark-row") || w.has_css_class("bookmark-empty")) {
        if (dynamic_cast<Gtk::Label*>(&w)) {
          out.push_back("-");
          return;
        }
        for (auto* c = w.get_first_child(); c; c = c->get_next_sibling())
          if (auto* label = dynamic_cast<Gtk::Label*>(c); label && label->has_css_class("bookmark-title"))
            out.push_back(label->get_text());
        return;
      }
      for (auto* c = w.get_first_child(); c; c = c->get_next_sibling()) walk(*c);
    };
    test::TestLoop::spin(0.2);
    walk(*outline);
    return out;
  };
  EXPECT_EQ(rows(), (std::vector<std::string>{"Work", "News", "Mail"}));
  // Opens the folder and closes everything again; had either been left undone, "Inside" would show
  // up in the rows below.
  outline->model().toggle(id("Work"));
  outline->closeAll();
  EXPECT_EQ(rows(), (std::vector<std::string>{"Work", "News", "Mail"}));
  // A new folder inside opens its parent; the rows rebuilt from the store keep it open.
  ASSERT_TRUE(outline->model().createFolder("Later", id("Work")));
  EXPECT_EQ(rows(), (std::vector<std::string>{"Work", "Inside", "Later", "News", "Mail"}));
  // A change at the top level rebuilds the rows from the store; Work must still be open
  // afterwards, with both its children shown.
  store->add("https://more.example/", "More");
  EXPECT_EQ(rows(), (std::vector<std::string>{"Work", "Inside", "Later", "News", "Mail", "More"}));
}

TEST_F(Drawn, DropdownInTheStripPopoverOpensALinkAndClosesItself) {
  test::OwnSettings own;
  Browser browser(test::fakePages(own.log), BrowserServices{}, own.clock);
  browser.spacesModel.spacesFolder = own.dir.path();
  browser.attachPreferences(own.prefs);
  browser.spaces.begin();
  std::error_code ec;
  // Removes a session stored for the default space, so the restore below can't bring back its
  // tabs. With an error code passed, a failure to remove doesn't throw.
  std::filesystem::remove(*Session::url(Space::defaultID), ec);
  browser.session.restore();
  browser.current()->go("https://start.example/");
  BookmarkWiring wiring(browser, *store, *icons);
  Gtk::Window window;
  auto* strip = Gtk::make_managed<TabBar>(browser);
  wiring.fillDropdown(strip->bookmarksPopover());
  window.set_child(*strip);
  show(window, 900, 60);

  // Both panels are asked for, so that the checks at the end can show that one click on a link
  // clears both states.
  browser.panels.show(PanelsModel::Panel::bookmarksMenu);
  browser.panels.show(PanelsModel::Panel::bookmarks);
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return strip->bookmarksPopover().get_visible(); }, 10));
  auto* dropdown = dynamic_cast<BookmarksDropdown*>(strip->bookmarksPopover().get_child());
  ASSERT_NE(dropdown, nullptr);
  // Folders opened in an earlier showing are closed again.
  dropdown->outline().model().toggle(id("Work"));
  // Closing and showing again starts a second showing of the same dropdown. Each step waits for
  // the popover, which follows the panel's state through the loop.
  browser.panels.close(PanelsModel::Panel::bookmarks);
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return !strip->bookmarksPopover().get_visible(); }, 10));
  browser.panels.show(PanelsModel::Panel::bookmarks);
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return strip->bookmarksPopover().get_visible(); }, 10));
  EXPECT_FALSE(dropdown->outline().model().isOpen(id("Work")));

  // Goes through the outline's model, as a row's click would: the panel state and the address are
  // checked at once, while the popover is given time to close.
  dropdown->outline().model().click(id("News"));
  EXPECT_FALSE(browser.panels.bookmarksOpen());
  EXPECT_FALSE(browser.panels.bookmarking());
  EXPECT_EQ(browser.current()->address().value_or(""), "https://www.news.example/");
  EXPECT_TRUE(test::TestLoop::runUntil([&] { return !strip->bookmarksPopover().get_visible(); }, 10));
}

// Only 1 takes the singular, so 0 reads as a plural, and 1234 is written without a separator
// between the thousands.
TEST(BookmarksPanelText, CountsLinksInOneOrManyWords) {
  struct Case {
    std::size_t links;
    const char* text;
  };
  for (const Case& c : {Case{0, "0 bookmarks"}, Case{1, "1 bookmark"}, Case{2, "2 bookmarks"}, Case{1234, "1234 bookmarks"}})
    EXPECT_EQ(BookmarksPanel::countText(c.links), c.text) << c.links;
}
