/*
 * Keeps three buttons in step with the current tab. A change in the list runs follow(), which
 * moves the per-tab connections to the tab that is current now and then calls refresh(); that
 * tab's own signals call refresh() directly. refresh() gets the whole look from looks(), which
 * touches no widget, and copies it onto the buttons. Clicks ask the list for the current tab again
 * instead of keeping a pointer to one.
 */
#include "strip/NavigationButtons.h"

#include "browser/TabListModel.h"
#include "core/InterfaceLanguage.h"
#include "pages/Page.h"
#include "pages/Tab.h"

namespace tolva {

NavigationButtons::Looks NavigationButtons::looks(const Tab* tab) {
  Looks l;
  // Set before the null check, so the third button has an icon even without a tab.
  l.third = tab && tab->loading() ? "xmark" : "arrow.clockwise";
  if (!tab) return l;
  // A blank tab turns all three off, whatever history it has.
  bool blank = tab->isBlank();
  l.back = !blank && tab->canGoBack();
  l.forward = !blank && tab->canGoForward();
  l.reload = !blank;
  l.backHelp = tr("Back   Ctrl+[");
  l.forwardHelp = tr("Forward   Ctrl+]");
  l.thirdHelp = tab->loading() ? tr("Stop   Ctrl+.") : tr("Reload   Ctrl+R");
  return l;
}

NavigationButtons::NavigationButtons(TabListModel& list)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 4),
      list_(list),
      back_("chevron.left", false, "", nullptr),
      forward_("chevron.right", false, "", nullptr),
      third_("arrow.clockwise", false, "", nullptr) {
  set_valign(Gtk::Align::CENTER);
  append(back_);
  append(forward_);
  append(third_);
  back_.setAct([this] {
    if (auto* tab = list_.current())
      if (auto* page = tab->page()) page->goBack();
  });
  forward_.setAct([this] {
    if (auto* tab = list_.current())
      if (auto* page = tab->page()) page->goForward();
  });
  third_.setAct([this] {
    auto* tab = list_.current();
    if (!tab) return;
    if (tab->loading()) {
      if (auto* page = tab->page()) page->stop();
    } else {
      tab->reload();
    }
  });
  listWatch_.push_back(list.activeID.changed.connect([this](const auto&) { follow(); }));
  listWatch_.push_back(list.tabs.changed.connect([this](const auto&) { follow(); }));
  follow();
}

// The handlers capture a bare this, so they must be gone before the widget is.
NavigationButtons::~NavigationButtons() {
  for (auto& c : listWatch_) c.disconnect();
  for (auto& c : tabWatch_) c.disconnect();
}

void NavigationButtons::follow() {
  // Dropped first, so the tab left behind stops causing refreshes and a repeated call for the same
  // tab doesn't connect twice.
  for (auto& c : tabWatch_) c.disconnect();
  tabWatch_.clear();
  if (auto* tab = list_.current()) {
    tabWatch_.push_back(tab->canGoBack.changed.connect([this](const bool&) { refresh(); }));
    tabWatch_.push_back(tab->canGoForward.changed.connect([this](const bool&) { refresh(); }));
    tabWatch_.push_back(tab->loading.changed.connect([this](const bool&) { refresh(); }));
    tabWatch_.push_back(tab->address.changed.connect([this](const auto&) { refresh(); }));
  }
  refresh();
}

void NavigationButtons::refresh() {
  auto* tab = list_.current();
  auto l = looks(tab);
  back_.set_sensitive(l.back);
  forward_.set_sensitive(l.forward);
  third_.set_sensitive(l.reload);
  third_.setIcon(l.third);
  back_.setHelp(l.backHelp);
  forward_.setHelp(l.forwardHelp);
  third_.setHelp(l.thirdHelp);
  set_opacity(tab ? 1.0 : 0.3);
}

}  // namespace tolva
