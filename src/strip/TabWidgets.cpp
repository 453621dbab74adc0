/*
 * Holds GTK widgets for only a few tabs of a long list. Each pass over the tabs reuses the last
 * pass's widgets by tab id, makes the missing ones and retires the rest; a drag notes its tab's id
 * so that a pass leaves that widget in place.
 */
#include "strip/TabWidgets.h"

#include <glibmm/main.h>

#include "pages/Tab.h"
#include "strip/DeferredRemoval.h"

namespace tolva {

TabWidgets::Kept TabWidgets::keep(const Tabs& tabs, const Ask& ask) {
  Kept kept;
  std::map<std::string, Gtk::Widget*> widgets;
  int place = -1;
  for (const auto& tab : tabs) {
    if (ask.listed && !ask.listed(*tab)) continue;
    ++place;
    const bool live = ask.active && *ask.active == tab->id();
    // Places count listed tabs alone and the range is half open: near {2, 5} wants places 2, 3 and
    // 4.
    const bool wanted = (place >= ask.near.first && place < ask.near.second) || live ||
                        (ask.editing && *ask.editing == tab->id()) || (carried_ && *carried_ == tab->id());
    if (!wanted) continue;
    Gtk::Widget* widget;
    if (auto it = widgets_.find(tab->id()); it != widgets_.end()) {
      widget = it->second;
      // Taken out of the old map, so what is left there after the loop is what has to go.
      widgets_.erase(it);
    } else {
      widget = ask.make(tab);
    }
    ask.mark(*widget, live);
    widgets[tab->id()] = widget;
    kept.order.push_back({widget, place});
    if (live) kept.live = widget;
  }
  for (auto& [id, gone] : widgets_) {
    gone->set_visible(false);
    DeferredRemoval::remove(*gone);
  }
  widgets_ = std::move(widgets);
  return kept;
}

std::function<void(bool, double)> TabWidgets::follower(SlidingList& list, Gtk::Widget& widget,
                                                       std::weak_ptr<Tab> tab) {
  // The callback refers to this object, the list and the widget without owning them: all three
  // must outlive it.
  return [this, &list, &widget, tab](bool held, double travel) {
    if (held) {
      if (auto t = tab.lock()) carried_ = t->id();
      list.carry(widget, travel);
    } else {
      carried_.reset();
      list.drop(widget);
    }
  };
}

void TabWidgets::soon(Gtk::Widget& owner, std::function<void()> work) {
  if (pending_) return;
  pending_ = true;
  Glib::signal_idle().connect_once(sigc::track_obj([this, work = std::move(work)] {
    // Cleared before the work runs, so that the work can itself ask for another round.
    pending_ = false;
    work();
  }, owner), Glib::PRIORITY_HIGH_IDLE);
}

}  // namespace tolva
