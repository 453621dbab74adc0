// What the browser decides for its pages' navigations and load events, and the new windows they open.
#include <algorithm>
#include <glibmm/main.h>

#include <sigc++/adaptors/track_obj.h>

#include "browser/Browser.h"
#include "browser/LinkPeek.h"
#include "core/Preferences.h"
#include "core/PageDialogs.h"
#include "core/UrlBits.h"
#include "pages/LinkStatus.h"
#include "pages/Page.h"
#include "pages/PageDelegate.h"
#include "pages/Tab.h"

namespace tolva {

void Browser::attachPages(PageDelegate& delegate) { delegate.serve(*this, lifetime_.token(), pageServices); }

LinkStatus& Browser::linkStatus() {
  if (!linkStatus_) linkStatus_ = std::make_unique<LinkStatus>(clock());
  return *linkStatus_;
}

Tab* Browser::tabOf(const Page* page) const {
  if (!page) return nullptr;
  for (const auto& tab : tabList.tabs())
    if (tab->built() == page) return tab.get();
  if (auto peek = peekTab(); peek && peek->built() == page) return peek.get();
  return nullptr;
}

NavigationPolicy::Decision Browser::decidePolicy(Tab* tab, NavigationPolicy::Action action) {
  action.hasTab = tab != nullptr;
  // Only a page of the list starts a peek: a shift-click inside the peek follows the other rules.
  action.peekOpen = peekTab() != nullptr || (tab && tabList.indexOf(*tab) < 0);
  action.peeksLinks = prefs().peeksLinks.get();
  if (tab && tab->built()) action.pageUrl = tab->built()->url();
  // A new window is a top document of its own. Any other navigation may be a frame's: a sign-in flow
  // waits for the top document's load to head there.
  std::function<bool(const std::string&)> intercept;
  if (tab && !action.targetMainFrame && services_.extensionRedirect)
    intercept = [this, tab](const std::string& url) { return services_.extensionRedirect(*tab, url); };
  auto outcome = NavigationPolicy::decide(action, intercept);
  using F = NavigationPolicy::Follow;
  switch (outcome.follow) {
    case F::openTab: openTab(action.url, outcome.selectNewTab ? Focus::select : Focus::background, Placement::afterCurrent, tab); break;
    case F::crossToWeb:
      if (tab) {
        std::string id = tab->id(), url = action.url;
        // The decision goes back to the engine first; the tab is replaced afterwards.
        Glib::signal_idle().connect_once(sigc::track_obj([this, id, url] {
          if (auto t = tabWithID(id); t && services_.crossed) services_.crossed(*t, url);
        }, *this));
      }
      break;
    case F::peek:
      if (tab) {
        std::string id = tab->id(), url = action.url;
        // The decision goes back to the engine first; the peek opens afterwards.
        Glib::signal_idle().connect_once(sigc::track_obj([this, id, url] {
          if (auto from = tabWithID(id); from && !peekTab()) LinkPeek::open(*this, url, from.get());
        }, *this));
      }
      break;
    case F::openOutside: openOutside(tab, action.url, NavigationPolicy::schemeOf(action.url), action); break;
    case F::none: break;
  }
  return outcome.decision;
}

void Browser::openOutside(Tab* tab, const std::string& url, const std::string& scheme,
                          const NavigationPolicy::Action& action) {
  std::optional<std::string> app = pageServices.outsideApp ? pageServices.outsideApp(scheme) : std::nullopt;
  auto what = NavigationPolicy::outside(action, scheme, app.has_value());
  if (what == NavigationPolicy::Outside::nothing || !pageServices.launchOutside) return;
  if (what == NavigationPolicy::Outside::openAtOnce) {
    pageServices.launchOutside(url);
    return;
  }
  if (!sheets) return;
  std::string host = UrlBits::host(action.pageUrl);
  PageDialogs::Question q;
  q.title = tr("Open \u201c%@\u201d?", {*app});
  q.detail = tr("%@ wants to open %@.", {host.empty() ? tr("This page") : host, *app});
  q.buttons = {tr("Open"), tr("Cancel")};
  auto launch = pageServices.launchOutside;
  sheets->ask(tab, q, [launch, url](const PageDialogs::Reply& reply) {
    if (reply.button == 0) launch(url);
  });
}

bool Browser::mainFrameHeading(Tab& tab, const std::string& url) {
  return services_.extensionRedirect && services_.extensionRedirect(tab, url);
}

void Browser::didCommit(Tab& tab) {
  if (tabList.activeID() && *tabList.activeID() == tab.id()) {
    linkStatus().hide();
    if (services_.hideLinkStatus) services_.hideLinkStatus();
  }
  tab.failure.set(std::nullopt);
  tab.typing.set(false);
}

void Browser::didFail(Tab* tab, const std::string& domain, int code, const std::string& pageUrl) {
  if (!tab || !NavigationPolicy::showsFailure(domain, code)) return;
  LoadFailure failure;
  failure.code = code;
  if (!pageUrl.empty()) failure.url = pageUrl;
  else if (tab->address()) failure.url = tab->address();
  tab->failure.set(failure);
  // Only the tab on screen may take the address field over; a background tab keeps its failure page.
  if (!failure.url || !(tabList.activeID() && *tabList.activeID() == tab->id())) return;
  address.typed.set(*failure.url);  // clears the hint and recomputes the offers
  address.editing.set(true);
  address.focusRequest.set(address.focusRequest() + 1);
}

void Browser::pageDidClose(Tab& tab) {
  auto keep = tabWithID(tab.id());
  if (!keep) return;
  if (tab.opener)
    if (auto opener = tabWithID(*tab.opener)) tabList.select(*opener);
  tab.pin.set(std::nullopt);
  close(tab);
}

void Browser::insertWindow(Tab* from, std::shared_ptr<Tab> tab, const std::string& url) {
  std::optional<std::string> opener = from ? std::optional<std::string>(from->id()) : tabList.activeID();
  watch(*tab);
  // Beside the page that opened it (past the pinned group), as a link opened in a new tab is.
  auto list = tabList.tabs();
  int at = from ? tabList.indexOf(*from) : -1;
  int place = at < 0 ? static_cast<int>(list.size()) : std::max(at + 1, tabList.pinned());
  list.insert(list.begin() + place, tab);
  tabList.tabs.set(std::move(list));
  tab->opener = opener;
  leaveCurrent();
  tabList.activeID.set(tab->id());
  address.editing.set(false);
  if (!url.empty()) tab->adopt(url);
}

}  // namespace tolva
