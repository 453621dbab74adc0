// What the browser decides for its pages' navigations and load events.
#include "browser/PageNavigation.h"

#include <glibmm/main.h>

#include <sigc++/adaptors/track_obj.h>

#include "browser/Browser.h"
#include "browser/LinkPeek.h"
#include "core/Preferences.h"
#include "pages/ExtensionCrossing.h"
#include "pages/LinkStatus.h"
#include "pages/NavigationInterceptor.h"
#include "pages/Page.h"
#include "pages/Tab.h"

namespace tolva {

PageNavigation::PageNavigation(Browser& browser) : browser_(browser) {}

NavigationPolicy::Decision PageNavigation::decidePolicy(Tab* tab, NavigationPolicy::Action action) {
  action.hasTab = tab != nullptr;
  // Only a page of the list starts a peek: a shift-click inside the peek follows the other rules.
  action.peekOpen = browser_.peekTab() != nullptr || (tab && browser_.tabList.indexOf(*tab) < 0);
  action.peeksLinks = browser_.prefs().peeksLinks.get();
  if (tab && tab->built()) action.pageUrl = tab->built()->url();
  // A new window is a top document of its own. Any other navigation may be a frame's: a sign-in flow
  // waits for the top document's load to head there.
  std::function<bool(const std::string&)> intercept;
  if (NavigationInterceptor* flows = browser_.services().signInFlows; tab && !action.targetMainFrame && flows)
    intercept = [flows, tab](const std::string& url) { return flows->intercept(*tab, url); };
  auto outcome = NavigationPolicy::decide(action, intercept);
  using F = NavigationPolicy::Follow;
  switch (outcome.follow) {
    case F::openTab: browser_.openTab(action.url, outcome.selectNewTab ? Focus::select : Focus::background, Placement::afterCurrent, tab); break;
    case F::crossToWeb:
      if (tab) {
        std::string id = tab->id(), url = action.url;
        // The decision goes back to the engine first; the tab is replaced afterwards.
        Glib::signal_idle().connect_once(sigc::track_obj([this, id, url] {
          if (auto t = browser_.tabWithID(id); t && browser_.services().crossing) browser_.services().crossing->cross(*t, url);
        }, *this));
      }
      break;
    case F::peek:
      if (tab) {
        std::string id = tab->id(), url = action.url;
        // The decision goes back to the engine first; the peek opens afterwards.
        Glib::signal_idle().connect_once(sigc::track_obj([this, id, url] {
          if (auto from = browser_.tabWithID(id); from && !browser_.peekTab()) LinkPeek::open(browser_, url, from.get());
        }, *this));
      }
      break;
    case F::openOutside: browser_.questions.openOutside(tab, action.url, NavigationPolicy::schemeOf(action.url), action); break;
    case F::none: break;
  }
  return outcome.decision;
}

bool PageNavigation::mainFrameHeading(Tab& tab, const std::string& url) {
  NavigationInterceptor* flows = browser_.services().signInFlows;
  return flows && flows->intercept(tab, url);
}

void PageNavigation::didCommit(Tab& tab) {
  if (browser_.tabList.activeID() && *browser_.tabList.activeID() == tab.id()) {
    browser_.linkStatus().hide();
  }
  tab.failure.set(std::nullopt);
  tab.typing.set(false);
}

void PageNavigation::didFail(Tab* tab, const std::string& domain, int code, const std::string& pageUrl) {
  if (!tab || !NavigationPolicy::showsFailure(domain, code)) return;
  LoadFailure failure;
  failure.code = code;
  if (!pageUrl.empty()) failure.url = pageUrl;
  else if (tab->address()) failure.url = tab->address();
  // The engine has gone back to the page it showed before; the tab names the load that failed, as its
  // failure page does.
  if (failure.url && tab->address() != failure.url) tab->address.set(*failure.url);
  tab->failure.set(failure);
  // A load that failed before its page had a title names the tab by what happened.
  if (tab->title().empty()) tab->title.set(failure.title());
  // Only the tab on screen may take the address field over: Return there loads into the tab on screen, so
  // another tab's address would be loaded in the wrong tab. A background tab keeps its failure page.
  if (!failure.url || !(browser_.tabList.activeID() && *browser_.tabList.activeID() == tab->id())) return;
  browser_.address.typed.set(*failure.url);  // clears the hint and recomputes the offers
  browser_.address.editing.set(true);
  browser_.address.focusRequest.set(browser_.address.focusRequest() + 1);
}

void PageNavigation::pageDidClose(Tab& tab) {
  auto keep = browser_.tabWithID(tab.id());
  if (!keep) return;
  if (tab.opener)
    if (auto opener = browser_.tabWithID(*tab.opener)) browser_.tabList.select(*opener);
  tab.pin.set(std::nullopt);
  browser_.close(tab);
}

}  // namespace tolva
