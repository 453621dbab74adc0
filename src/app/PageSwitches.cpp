/*
 * Carries two changed settings into tabs that are already open. A change of auto-scroll runs a
 * script in the live pages at once and then queues a reinstall of the script lists for all spaces;
 * a passkey change only queues the reinstall, for the current space. The reinstall waits for an
 * idle moment, and requests made before then share one run.
 */
#include "app/PageSwitches.h"

#include <glibmm/main.h>

#include "browser/Browser.h"
#include "core/Preferences.h"
#include "pages/PageBuilder.h"
#include "pages/PageScripts.h"
#include "pages/PageView.h"
#include "pages/Tab.h"

namespace tolva {

namespace page_switches {

// The tabs of the current space, then those of every parked space.
std::vector<Tab*> everyTab(Browser& browser, bool parkedToo) {
  std::vector<Tab*> tabs;
  for (const auto& tab : browser.tabList.tabs()) tabs.push_back(tab.get());
  if (parkedToo)
    for (const auto& [space, parked] : browser.spaces.parked)
      for (const auto& tab : parked.tabs) tabs.push_back(tab.get());
  return tabs;
}

}  // namespace page_switches

PageSwitches::PageSwitches(PageBuilder& pages, Preferences& prefs) : pages_(pages) {
  connections_.push_back(prefs.autoScroll.changed.connect([this](const bool& on) { autoScrollChanged(on); }));
  connections_.push_back(prefs.passkeys.changed.connect([this](const bool&) { reinstallLater(false); }));
}

PageSwitches::~PageSwitches() {
  // The queued run captures this, so it must not fire once the object is gone.
  later_.disconnect();
  for (auto& connection : connections_) connection.disconnect();
}

void PageSwitches::autoScrollChanged(bool on) {
  if (!browser_) return;
  // The script guards itself: run again over a page that had it, it wakes the listeners it left there.
  const std::string script = on ? PageScripts::resource("autoscroll.js") : "window.__varnelAutoScrollOff = true;";
  for (Tab* tab : page_switches::everyTab(*browser_, true))
    if (PageView* view = PageBuilder::view(*tab))
      view->evaluate(script, PageView::World::program, [](std::optional<nlohmann::json>, std::optional<PageView::Failure>) {});
  reinstallLater(true);
}

void PageSwitches::reinstallLater(bool parkedToo) {
  // The wider request wins: a passkey change queued after an auto-scroll change still leaves the
  // parked tabs included.
  laterParked_ = laterParked_ || parkedToo;
  if (later_.connected()) return;
  later_ = Glib::signal_idle().connect([this] {
    const bool parked = laterParked_;
    laterParked_ = false;
    if (browser_)
      for (Tab* tab : page_switches::everyTab(*browser_, parked)) pages_.installScripts(*tab, tab->veils);
    // False ends the idle handler, so later_ reads as disconnected and the next change can queue
    // another run.
    return false;
  });
}

}  // namespace tolva
