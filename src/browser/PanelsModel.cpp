/*
 * Maps each panel to the one published flag holding its open state; opening, closing, toggling and
 * the covers-page test all go through that mapping, so a new panel needs a case there and, if it
 * hides the page, an entry in `overPage`.
 */
#include "browser/PanelsModel.h"

namespace tolva {

Published<bool>& PanelsModel::flag(Panel panel) {
  switch (panel) {
    case Panel::settings: return settingsShown;
    case Panel::welcome: return welcoming;
    case Panel::bookmarksMenu: return bookmarking;
    case Panel::bookmarks: return bookmarksOpen;
    case Panel::passwords: return passwordsShown;
    case Panel::history: return historyShown;
    case Panel::downloads: return downloadsShown;
    case Panel::review: return reviewing;
  }
  return settingsShown;  // not reached: every panel is listed above
}

// The cast only lets this const query share the mapping in `flag`; the flag is read, not set.
bool PanelsModel::shown(Panel panel) const { return const_cast<PanelsModel*>(this)->flag(panel)(); }

bool PanelsModel::coversPage() const {
  for (Panel panel : overPage)
    if (shown(panel)) return true;
  return false;
}

void PanelsModel::show(Panel panel) { flag(panel).set(true); }

void PanelsModel::close(Panel panel) {
  Published<bool>& open = flag(panel);
  if (open()) open.set(false);
}

void PanelsModel::toggle(Panel panel) {
  Published<bool>& open = flag(panel);
  open.set(!open());
}

}  // namespace tolva
