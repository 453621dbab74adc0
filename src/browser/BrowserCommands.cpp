// Commands on the current tab's page: print, find, zoom, back and forward, copying, stopping sound.
#include <sigc++/adaptors/track_obj.h>

#include "browser/Browser.h"
#include "core/InterfaceLanguage.h"
#include "core/Storage.h"
#include "core/UrlBits.h"
#include "pages/Page.h"
#include "pages/SiteZoom.h"
#include "pages/Tab.h"

namespace tolva {

void Browser::printPage() {
  Tab* tab = current();
  if (!tab || tab->isBlank() || !pageServices.printer) return;
  pageServices.printer(*tab);
}

void Browser::showFind() {
  Tab* tab = current();
  if (!tab || tab->isBlank()) return;
  finding.set(true);
  // The counter goes up on each call, so asking again while the bar is already shown still changes
  // a value that can be watched.
  findFocus.set(findFocus() + 1);
}

void Browser::find(bool forward) {
  // Every search gets a new tag; an answer for an older needle arrives late and is dropped.
  unsigned tag = ++findTag_;
  Tab* tab = current();
  // The tag has already moved on here, so emptying the needle also drops an answer still on its
  // way, which would otherwise bring back the count cleared below.
  if (!tab || needle().empty() || !pageServices.finder) {
    missed.set(false);
    findCount.set(std::nullopt);
    return;
  }
  pageServices.finder(*tab, needle(), forward, sigc::track_obj([this, tag](unsigned matches) {
    if (tag != findTag_) return;
    findCount.set(matches);
    missed.set(matches == 0);
  }, *this));
}

// Hides the bar and forgets the needle, then runs the finder once more with an empty needle and a
// callback that ignores the result. A second call does nothing, because finding is already false.
void Browser::closeFind() {
  if (!finding()) return;
  finding.set(false);
  needle.set("");
  missed.set(false);
  if (Tab* tab = current(); tab && pageServices.finder) pageServices.finder(*tab, "", true, [](unsigned) {});
}

void Browser::zoomBy(double factor) {
  Tab* tab = current();
  if (!tab) return;
  Page* page = tab->page();
  if (!page) return;
  std::string host = tab->address() ? UrlBits::host(*tab->address()) : "";
  if (auto applied = SiteZoom::set(*page, page->zoom() * factor, host, tab->isPrivate(), Storage::defaults())) {
    // The tab takes the value SiteZoom::set() returned, which need not be the one asked for;
    // without a value, neither the tab nor its listener hears of a change.
    tab->zoom.set(*applied);
    if (tab->onZoom) tab->onZoom(*tab, *applied);
  }
}

void Browser::goBack() {
  if (Tab* tab = current())
    if (Page* page = tab->page()) page->goBack();
}

void Browser::goForward() {
  if (Tab* tab = current())
    if (Page* page = tab->page()) page->goForward();
}

void Browser::copyAddress() {
  if (Tab* tab = current()) copyAddress(*tab);
}

void Browser::copyAddress(Tab& tab) {
  if (!tab.address() || !pageServices.copyText) return;
  pageServices.copyText(*tab.address());
  announce(tr("Address copied"));
}

// Backslashes and square brackets in the title get a backslash so they cannot end the link text
// early: the title a[1] gives [a\[1\]] before the address.
std::string Browser::markdownLink(const std::string& title, const std::string& url) {
  std::string escaped;
  for (char c : title) {
    if (c == '\\' || c == '[' || c == ']') escaped += '\\';
    escaped += c;
  }
  return "[" + escaped + "](" + url + ")";
}

void Browser::copyMarkdownLink() {
  if (Tab* tab = current()) copyMarkdownLink(*tab);
}

void Browser::copyMarkdownLink(Tab& tab) {
  if (!tab.address() || !pageServices.copyText) return;
  pageServices.copyText(markdownLink(tab.shownTitle(), *tab.address()));
  announce(tr("Link copied"));
}

void Browser::stopSound() {
  Tab* tab = current();
  if (!tab) return;
  if (pageServices.pauseMedia) pageServices.pauseMedia(*tab);
  announce(tr("Paused"));
}

}  // namespace tolva
