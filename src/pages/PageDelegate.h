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
// turned into the small records the browser decides on, and its answer is handed back to the engine. The
// composition root makes one and hands it to the page builder (which attaches every page) and to the
// browser it serves. Pages and sessions hold it weakly: a signal after it went finds no browser.
class PageDelegate {
 public:
  PageDelegate();
  ~PageDelegate();
  PageDelegate(const PageDelegate&) = delete;
  PageDelegate& operator=(const PageDelegate&) = delete;

  // The browser that answers for every page attached here from now on, until `alive` expires; fills in its
  // services.
  void serve(PageEvents& events, std::weak_ptr<bool> alive, PageServices& services);
  // The served browser while it lives; none before `serve`.
  PageEvents* browser() const;
  // A page asks for a new window: it becomes a tab of the served browser beside its opener, its page the
  // engine's view related to the opener's (returned); a pop-up by the window's features unless a link
  // click asked for it. None without a served browser.
  PageView* openWindow(Tab& opener, PageView& openerPage, const std::string& url);
  // Connects a page's signals; the page builder calls it for every page it builds.
  void attach(PageView& page);
  // The engine asked for a new window; whether a link click asked for it decides how openWindow opens it.
  void newWindowAsked(bool byLink) { fromLink_ = byLink; }

  // An engine load error as the failure page's code (the codes LoadFailure groups).
  static int failureCode(const std::string& domain, int code);

 private:
  PageEvents* events_ = nullptr;
  std::weak_ptr<bool> alive_;  // expired once the browser is destroyed
  bool fromLink_ = false;
  std::shared_ptr<PageDelegate*> self_;  // what pages and sessions hold weakly
};

}  // namespace tolva
