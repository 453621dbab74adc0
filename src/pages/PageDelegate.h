#pragma once
#include <memory>
#include <optional>
#include <string>

namespace tolva {

class PageEvents;
struct PageServices;
class PageView;
class Tab;

// The thin glue between the engine's page signals and the browser's decisions: each signal's objects are
// turned into the small records the browser decides on, and its answer is handed back to the engine.
class PageDelegate {
 public:
  // The browser that answers for every page from now on, until `alive` expires; fills in its services.
  static void serve(PageEvents& events, std::weak_ptr<bool> alive, PageServices& services);
  // A page asks for a new window: it becomes a tab of the served browser beside its opener, its page the
  // engine's view related to the opener's (returned); a pop-up by the window's features unless a link
  // click asked for it. None without a served browser.
  static PageView* openWindow(Tab& opener, PageView& openerPage, const std::string& url);
  // Connects a page's signals; the page builder calls it for every page it builds.
  static void attach(PageView& page);

  // An engine load error as the failure page's code (the codes LoadFailure groups).
  static int failureCode(const std::string& domain, int code);
};

}  // namespace tolva
