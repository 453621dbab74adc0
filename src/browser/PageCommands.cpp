// Commands on the current tab's page: print, zoom, back and forward, copying, stopping sound, reading.
#include "browser/PageCommands.h"

#include "browser/Browser.h"
#include "core/Engine.h"
#include "core/Preferences.h"
#include "core/InterfaceLanguage.h"
#include "core/Storage.h"
#include "core/UrlBits.h"
#include "pages/Page.h"
#include "pages/PageCalls.h"
#include "pages/SiteZoom.h"
#include "pages/Tab.h"
#include "pages/TabViewListener.h"

namespace tolva {

PageCommands::PageCommands(Browser& browser) : browser_(browser) {}

// The printer is a service that may not be set, so it is tested before the call; a blank tab has
// nothing to print.
void PageCommands::printPage() {
  Tab* tab = browser_.current();
  if (!tab || tab->isBlank() || !browser_.pageServices.printer) return;
  browser_.pageServices.printer(*tab);
}

// The factor multiplies the page's present zoom, so steps compound: 1.1 applied twice to 1.0 gives
// 1.21.
void PageCommands::zoomBy(double factor) {
  Tab* tab = browser_.current();
  if (!tab) return;
  Page* page = tab->page();
  if (!page) return;
  std::string host = tab->address() ? UrlBits::host(*tab->address()) : "";
  // The tab and its listener are told the value SiteZoom reports as applied, not the one asked
  // for. When it reports none, both keep what they had.
  if (auto applied = SiteZoom::set(*page, page->zoom() * factor, host, tab->isPrivate(), Storage::defaults())) {
    tab->zoom.set(*applied);
    if (auto* listener = tab->viewListener()) listener->zoomChanged(*tab, *applied);
  }
}

void PageCommands::goBack() {
  if (Tab* tab = browser_.current())
    if (Page* page = tab->page()) page->goBack();
}

void PageCommands::goForward() {
  if (Tab* tab = browser_.current())
    if (Page* page = tab->page()) page->goForward();
}

void PageCommands::copyAddress() {
  if (Tab* tab = browser_.current()) copyAddress(*tab);
}

// Without an address or a clipboard service it returns before the toast, so nothing is announced
// as copied when no copy was attempted.
void PageCommands::copyAddress(Tab& tab) {
  if (!tab.address() || !browser_.pageServices.copyText) return;
  browser_.pageServices.copyText(*tab.address());
  browser_.toast.announce(tr("Address copied"));
}

std::string PageCommands::markdownLink(const std::string& title, const std::string& url) {
  std::string escaped;
  for (char c : title) {
    // Brackets in a title would end the link text early, so "Notes [draft]" becomes "Notes
    // \[draft\]"; the backslash is escaped too, or it would swallow the character after it. Going
    // byte by byte is fine for UTF-8, whose multi-byte characters contain no ASCII bytes.
    if (c == '\\' || c == '[' || c == ']') escaped += '\\';
    escaped += c;
  }
  return "[" + escaped + "](" + url + ")";
}

void PageCommands::copyMarkdownLink() {
  if (Tab* tab = browser_.current()) copyMarkdownLink(*tab);
}

void PageCommands::copyMarkdownLink(Tab& tab) {
  if (!tab.address() || !browser_.pageServices.copyText) return;
  browser_.pageServices.copyText(markdownLink(tab.shownTitle(), *tab.address()));
  browser_.toast.announce(tr("Link copied"));
}

void PageCommands::stopSound() {
  Tab* tab = browser_.current();
  if (!tab) return;
  if (browser_.pageServices.pauseMedia) browser_.pageServices.pauseMedia(*tab);
  browser_.toast.announce(tr("Paused"));
}

std::string PageCommands::searchEngineName() const {
  return engineName(browser_.prefs().engine.get(), browser_.prefs().customEngine.get());
}

void PageCommands::toggleReader() {
  Tab* tab = browser_.current();
  if (!tab) return;
  // The answer may come after this object is gone. The callback therefore holds a weak token and
  // checks it before touching browser_ through `this`.
  std::weak_ptr<bool> alive = lifetime_.token();
  PageCalls::toggleReader(*tab, [this, alive](bool found) {
    if (!found && !alive.expired()) browser_.toast.announce(tr("Nothing to read on this page"));
  });
}

}  // namespace tolva
