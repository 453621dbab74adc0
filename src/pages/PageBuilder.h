#pragma once
#include <functional>
#include <memory>
#include <string>

#include "pages/PageScripts.h"

namespace tolva {

class Page;
class PageView;
class Tab;

// Builds a tab's page the same way every time: a PageView on the tab's configuration, the page scripts
// for the current settings and the tab's hidden elements, the relays wired to the tab's hooks, the saved
// zoom of each site on commit, and crash handling. `make` is the browser's page maker.
class PageBuilder {
 public:
  static std::unique_ptr<Page> make(Tab& tab);
  // Reinstalls the page scripts of a tab's page (settings changed, hidden elements changed). Affects the
  // next document; without a page only `veils` is kept.
  static void installScripts(Tab& tab, const std::string& veils);
  static PageScripts::Switches switches();

  // Whether a tab is the one on screen; the window installs it. A shown tab reloads at once when its
  // web process ends, any other tab is marked stale and reloads when shown (Tab::revisit).
  static std::function<bool(const Tab&)> isShown;
  // A page asks for a new window: the browser answers with the popup's page view (made with
  // PageView::related on the opener) or nullptr to refuse.
  static std::function<PageView*(Tab& opener, PageView& openerPage, const std::string& url)> onOpen;

  // What a tab's page is, when it is one of ours.
  static PageView* view(Tab& tab);

 private:
  static void wire(Tab& tab, PageView& page);
};

}  // namespace tolva
