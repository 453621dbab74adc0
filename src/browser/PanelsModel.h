#pragma once
#include <array>
#include <string>

#include "core/Published.h"

namespace tolva {

// Which of the browser's panels are open, and the search text the history and passwords panels keep
// between openings. The window's Panels widget shows them; commands, keys and the automation open and
// close them through here. A panel is closed by its own close button as well as by Escape, so closing
// one that is already closed says nothing.
class PanelsModel {
 public:
  enum class Panel { settings, welcome, bookmarksMenu, bookmarks, passwords, history, downloads, review };

  Published<bool> settingsShown{false};  // settings panel
  Published<bool> welcoming{false};      // welcome panel
  Published<bool> bookmarking{false};    // bookmarks dropdown
  Published<bool> bookmarksOpen{false};  // bookmarks popover of the tab list
  Published<bool> passwordsShown{false};
  Published<std::string> passwordsSearch;  // the passwords panel's search
  Published<bool> historyShown{false};
  Published<std::string> historySearch;    // the history panel's search
  Published<bool> downloadsShown{false};
  Published<bool> reviewing{false};      // the review of the elements hidden on this site

  PanelsModel() = default;
  PanelsModel(const PanelsModel&) = delete;
  PanelsModel& operator=(const PanelsModel&) = delete;

  // The panels that take the window over the page (the bookmarks dropdown and popover sit beside it).
  static constexpr std::array<Panel, 6> overPage = {Panel::settings, Panel::welcome,   Panel::passwords,
                                                    Panel::history,  Panel::downloads, Panel::review};

  Published<bool>& flag(Panel panel);
  bool shown(Panel panel) const;
  bool coversPage() const;  // one of `overPage` is open
  void show(Panel panel);
  void close(Panel panel);  // announces only when the panel was open
  void toggle(Panel panel);
};

}  // namespace tolva
