#include <malloc.h>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include <glibmm/main.h>

#include "app/BrowserBinding.h"
#include "app/TolvaApp.h"
#include "app/Wiring.h"
#include "browser/Browser.h"
#include "core/Clock.h"
#include "core/InterfaceLanguage.h"
#include "core/PreferenceHooks.h"
#include "core/Preferences.h"
#include "pages/PageSheets.h"
#include "pages/Tab.h"
#include "panels/HistoryPanel.h"
#include "places/Favicons.h"
#include "strip/SideBar.h"
#include "strip/TabBar.h"
#include "window/Appearance.h"
#include "window/CapturePrompt.h"
#include "window/FindBar.h"
#include "window/LinkBubble.h"
#include "window/MainWindow.h"
#include "window/Omnibox.h"
#include "window/Stage.h"

namespace {

// The history panel is up while the browser is recalling; each opening makes it afresh.
void placeHistory(tolva::MainWindow& window, tolva::Browser& browser, tolva::History& history) {
  using Layer = tolva::Panels::Layer;
  auto* panels = &window.panels();
  auto follow = [panels, &browser, &history](bool historyShown) {
    if (!historyShown) {
      // Not inside the panel's own click: it goes after the event.
      Glib::signal_idle().connect_once([panels, &browser] {
        if (!browser.historyShown()) panels->hide(Layer::history);
      });
      return;
    }
    if (panels->shown(Layer::history)) return;
    tolva::HistoryPanel::Actions actions;
    actions.close = [&browser] { browser.historyShown.set(false); };
    actions.go = [&browser](const std::string& url) {
      browser.historyShown.set(false);
      if (tolva::Tab* tab = browser.current()) tab->go(url);
    };
    actions.clearHistory = [&browser] { browser.clearHistory(); };
    actions.signOut = [&browser] { browser.signOutEverywhere(); };
    actions.clearCache = [&browser] { browser.clearCache(); };
    auto panel = std::make_unique<tolva::HistoryPanel>(history, tolva::Favicons::shared(), actions, browser.recallHunt());
    panel->huntChanged.connect([&browser](const std::string& text) { browser.recallHunt.set(text); });
    panels->show(Layer::history, std::move(panel), [&browser] { browser.historyShown.set(false); });
  };
  browser.historyShown.changed.connect(sigc::track_obj(follow, window));
  if (browser.historyShown()) follow(true);
}

// The tab list follows the sidebar setting, also while running: the one the setting asks for is built
// and the other one goes.
void placeList(tolva::MainWindow& window, tolva::Browser& browser) {
  const bool side = tolva::Preferences::shared().sidebar.get();
  Gtk::Box& wanted = side ? window.sidebarPlace() : window.stripPlace();
  Gtk::Box& other = side ? window.stripPlace() : window.sidebarPlace();
  while (auto* child = other.get_first_child()) other.remove(*child);
  if (wanted.get_first_child()) return;
  if (side)
    wanted.append(*Gtk::make_managed<tolva::SideBar>(browser));
  else
    wanted.append(*Gtk::make_managed<tolva::TabBar>(browser));
}

}  // namespace

int main(int argc, char** argv) {
  // Large blocks (the page's frames, a block list being read) always get their own mapping and go back to
  // the system when freed. Left to itself the allocator raises this bound after the first such free and
  // then keeps tens of megabytes of freed frames inside the heap for good.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::cerr << "Tolva needs a graphical display, and none is set (DISPLAY or WAYLAND_DISPLAY).\n"
                 "To run it without one: xvfb-run -a " << argv[0] << "\n";
    return 1;
  }
  tolva::Wiring::prepareHooks();
  tolva::InterfaceLanguage::restore();
  tolva::InterfaceLanguage::awaitPredecessor();
  tolva::PreferenceHooks::shared().applyLook = [](tolva::Look look) { tolva::Appearance::shared().apply(look); };

  auto app = tolva::TolvaApp::create(tolva::Clock::main());
  std::unique_ptr<tolva::Wiring> wiring;
  std::unique_ptr<tolva::Browser> browser;
  std::unique_ptr<tolva::BrowserBinding> binding;
  // Only the first instance builds the browser; a second one hands its links over and ends.
  app->signal_startup().connect([&] {
    app->quitOnSignals();
    wiring = std::make_unique<tolva::Wiring>(*app);
    browser = std::make_unique<tolva::Browser>(wiring->pageMaker(),
                                               tolva::Wiring::services(tolva::Preferences::shared()));
    auto& prefs = tolva::Preferences::shared();
    browser->attachPreferences(prefs);
    browser->attachPages();
    browser->sheets = std::make_shared<tolva::PageSheets>();
    binding = std::make_unique<tolva::BrowserBinding>(*browser, prefs, *app);
    // The window is made after start-up: give it the tab list, find bar and link bubble then.
    auto bound = app->windowMade;
    app->windowMade = [&browser, &wiring, bound](tolva::MainWindow& window) {
      if (bound) bound(window);
      placeList(window, *browser);
      // Later, not inside the change: the change may come from a control of the list being replaced.
      tolva::Preferences::shared().sidebar.changed.connect(sigc::track_obj(
          [&window, &browser](const bool&) {
            Glib::signal_idle().connect_once(
                sigc::track_obj([&window, &browser] { placeList(window, *browser); }, window));
          },
          window));
      auto* find = Gtk::make_managed<tolva::FindBar>(*browser);
      find->set_valign(Gtk::Align::START);
      find->set_halign(Gtk::Align::END);
      window.stage().add_overlay(*find);
      auto* bubble = Gtk::make_managed<tolva::LinkBubble>(browser->linkStatus());
      bubble->set_valign(Gtk::Align::END);
      bubble->set_halign(Gtk::Align::START);
      window.stage().add_overlay(*bubble);
      window.notices().prompt().append(*Gtk::make_managed<tolva::CapturePrompt>(*browser));
      auto* omnibox = Gtk::make_managed<tolva::Omnibox>(*browser);
      omnibox->signal_map().connect([omnibox] { omnibox->shown(); });
      window.omniboxPlace().append(*omnibox);
      placeHistory(window, *browser, wiring->history());
    };
    wiring->attach(*browser);
    browser->beginSpaces();
    browser->restoreSession();
    if (prefs.usesSpaces.get()) browser->loadParkedSpaces();
    wiring->start();
  });
  int status = app->run(argc, argv);
  binding.reset();
  if (wiring) wiring->detach();
  browser.reset();
  // The history outlives the pages that record into it.
  wiring.reset();
  return status;
}
