/*
 * Runs one pass from typed text to a stored visit and icon, with real browser objects and a local
 * server as the site. The server's address is recorded once as a visit, so typing its beginning
 * brings it up as an offer, and Down and Return then load it. The second visit and the icon file
 * arrive later through the main loop, so the test polls for both before it checks what was stored.
 * Set-up order matters, because the page host, the page maker and the browser refer to one
 * another.
 */
#include <gtest/gtest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "BrowserPageHost.h"
#include "Fixtures.h"
#include "TestLoop.h"
#include "TestServer.h"
#include "app/TolvaApp.h"
#include "app/VideoWiring.h"
#include "app/Wiring.h"
#include "browser/Browser.h"
#include "browser/PreferencesAddressResolver.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "core/Storage.h"
#include "core/WriteQueue.h"
#include "pages/PageBuilder.h"
#include "pages/PageView.h"
#include "pages/SpaceStores.h"
#include "pages/Tab.h"
#include "places/Favicons.h"
#include "places/History.h"
#include "shield/Shield.h"
#include "window/AddressField.h"
#include "window/Omnibox.h"

using namespace tolva;

namespace {

std::string png(int side) {
  // The fill colour is written as red, green, blue and alpha bytes, so the last ff makes the
  // square opaque.
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, side, side);
  gdk_pixbuf_fill(p, 0x2a7f3cff);
  return test::pngBytes(p);
}

}  // namespace

// The program's own pages, history and icon cache behind the address field: typing, picking an offer with
// the keyboard and Return load a local page, whose visit and icon are then stored.
TEST(OmniboxPage, APickedOfferLoadsThePageAndItsVisitAndIconAreStored) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "needs a display";
  Gtk::init_gtkmm_internals();
  // An application id of this process's own, so parallel cases never meet on the bus.
  setenv("TOLVA_PROBE", ("omni" + std::to_string(getpid())).c_str(), 1);
  auto app = TolvaApp::create(Clock::main());
  app->register_application();

  test::TestServer server;
  server.page("/leaf", "<html><head><title>Leaf page</title><link rel=\"icon\" sizes=\"32x32\" href=\"/leaf.png\">"
                       "</head><body><p>leaf</p></body></html>");
  server.file("/leaf.png", "image/png", png(32));
  const std::string url = server.url("/leaf");

  {
    test::BrowserPageHost host;
    PageBuilder builder(host, host.delegate, Preferences::shared());
    // The case's own icon cache and blocker, as the program would hand them in.
    Favicons icons(Favicons::folder(), Clock::main());
    auto shield = Shield::make();
    Wiring wiring(*app, builder, Preferences::shared(), Clock::main(), WriteQueue::shared(), SpaceStores::shared(), icons,
                  *shield);
    PreferencesAddressResolver addresses(Preferences::shared());
    BrowserServices services;
    services.addresses = &addresses;
    services.floatingVideo = wiring.video();
    Browser browser(wiring.pageMaker(), services);
    // The builder needs the host and the browser needs the page maker, so the host comes first and
    // learns of the browser here, before a tab is made.
    host.browser = &browser;
    browser.attachPreferences(Preferences::shared());
    browser.attachPages(host.delegate);
    wiring.attach(browser);
    wiring.history().record(url, "Leaf");  // visited once before, so typing offers it
    const std::string key = History::visitKey(url);

    auto tab = browser.makeTab(Privacy::normal, Purpose::browsing);
    browser.insert(tab);
    browser.tabList.activeID.set(tab->id());

    Gtk::Window window;
    window.set_default_size(900, 700);
    Gtk::Box column(Gtk::Orientation::VERTICAL);
    Omnibox omnibox(browser);
    column.append(omnibox);
    window.set_child(column);
    window.present();

    AddressField& field = omnibox.field();
    // The field takes the keyboard with everything selected when it comes up; typing starts after that.
    ASSERT_TRUE(test::TestLoop::runUntil([&] { return field.has_focus() && window.is_active(); }, 10));
    test::TestLoop::spin(0.3);
    field.set_text("");
    for (char c : std::string("127.0.0.1/le")) {
      // The completion for the previous character may still be selected; deleting it first makes
      // the new character replace it, as a key press does.
      field.delete_selection();
      g_signal_emit_by_name(field.gobj(), "insert-at-cursor", std::string(1, c).c_str());
      // Pending events are handled without blocking, so the offers follow this character before
      // the next one goes in.
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
    }
    ASSERT_EQ(browser.address.typed(), "127.0.0.1/le");
    const auto offers = browser.address.offers();
    std::optional<int> place;
    for (std::size_t i = 0; i < offers.size(); ++i)
      if (offers[i].url == url) place = static_cast<int>(i);
    std::string seen;
    for (const auto& o : offers) seen += o.key + " → " + o.url + "; ";
    ASSERT_TRUE(place) << "the visited page is offered: " << seen << " typed " << browser.address.typed();
    // The first Down picks offer 0, so offer n takes n + 1 presses: place 0 is one press, place 2
    // is three.
    for (int i = 0; i <= *place; ++i) field.command(GDK_KEY_Down);
    EXPECT_EQ(field.get_text().raw(), offers[static_cast<std::size_t>(*place)].key);
    field.command(GDK_KEY_Return);

    ASSERT_TRUE(tab->built());
    if (Gtk::Widget* page = PageBuilder::view(*tab)->widget()) {
      page->set_vexpand(true);
      column.append(*page);
    }
    // The file is named after the host alone; the server's port is not part of it.
    const auto icon = Storage::supportFolder() / "icons" / "127.0.0.1.png";
    // The seeded record counts as one and the load adds the second. The seed's title was "Leaf",
    // so "Leaf page" further down has to come from the loaded document.
    auto visited = [&] {
      auto found = wiring.history().visits().find(key);
      return found != wiring.history().visits().end() && found->second.count == 2;
    };
    ASSERT_TRUE(test::TestLoop::runUntil([&] { return visited() && std::filesystem::exists(icon); }, 60))
        << "visited " << visited() << ", icon " << std::filesystem::exists(icon);
    EXPECT_EQ(tab->address(), url);
    EXPECT_FALSE(browser.address.editing());
    EXPECT_EQ(wiring.history().visits().at(key).title, "Leaf page");
    EXPECT_TRUE(icons.image("127.0.0.1"));
    EXPECT_GE(server.hits("/leaf.png"), 1) << "the page's own icon link, not the site fallback";

    // The page widget leaves the column, the wiring is detached and the browser's history pointer
    // is cleared while all of them still exist; the closing brace then destroys the locals in
    // reverse order.
    if (Gtk::Widget* page = column.get_last_child(); page && page != &omnibox) column.remove(*page);
    wiring.detach();
    browser.history = nullptr;
  }
  // Work queued during that destruction gets a turn of the loop while the server and the
  // application are still there.
  test::TestLoop::spin(0.2);
}
