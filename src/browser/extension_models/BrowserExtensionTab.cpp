/*
 * Carries out what the extension engine asks about or does to one browser tab. Each method locks
 * the weak pointer first, and that lock also keeps the tab alive while the method works on it.
 * Questions about the page look only at what `built()` returns, with plain defaults when there is
 * none. Actions go through the browser or the tab and then call `done`, also when the tab is gone,
 * because the caller waits for it.
 */
#include "browser/extension_models/BrowserExtensionTab.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "browser/Browser.h"
#include "browser/extension_models/ExtensionTabAdapters.h"
#include "pages/PageView.h"
#include "pages/Tab.h"
#include "pages/TabViewListener.h"

namespace tolva {

ExtensionWindow* BrowserExtensionTab::window() { return &owner_.window(); }

// The position among the tabs extensions see, not in the browser's own list. It is none when the
// tab isn't in that list.
std::optional<std::size_t> BrowserExtensionTab::index() {
  auto tab = tab_.lock();
  if (!tab) return std::nullopt;
  const auto list = owner_.openTabs();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i]->id() == tab->id()) return i;
  return std::nullopt;
}

WebKitWebView* BrowserExtensionTab::webView() {
  auto tab = tab_.lock();
  // A built page need not be a PageView; the cast then gives null and the tab has no web view.
  auto* view = tab ? dynamic_cast<PageView*>(tab->built()) : nullptr;
  return view ? view->webView() : nullptr;
}

std::string BrowserExtensionTab::title() {
  auto tab = tab_.lock();
  return tab ? tab->title() : std::string();
}

std::optional<std::string> BrowserExtensionTab::url() {
  auto tab = tab_.lock();
  return tab ? tab->address() : std::nullopt;
}

bool BrowserExtensionTab::loadingComplete() {
  auto tab = tab_.lock();
  // A tab that is gone counts as loaded.
  return !tab || !tab->loading();
}

bool BrowserExtensionTab::selected() {
  auto tab = tab_.lock();
  const auto& active = owner_.browser().tabList.activeID();
  // A tab that is gone counts as selected only while the browser has no active tab.
  if (!tab) return !active.has_value();
  return active && *active == tab->id();
}

bool BrowserExtensionTab::pinned() {
  auto tab = tab_.lock();
  return tab && tab->pin().has_value();
}

bool BrowserExtensionTab::playingAudio() {
  auto tab = tab_.lock();
  return tab && tab->noisy();
}

bool BrowserExtensionTab::muted() {
  auto tab = tab_.lock();
  return tab && tab->muted();
}

bool BrowserExtensionTab::isPrivate() {
  auto tab = tab_.lock();
  return tab && tab->isPrivate();
}

double BrowserExtensionTab::zoomFactor() {
  auto tab = tab_.lock();
  auto* page = tab ? tab->built() : nullptr;
  return page ? page->zoom() : 1.0;
}

ExtensionTabSize BrowserExtensionTab::size() {
  auto* view = webView();
  if (!view) return {};
  return {gtk_widget_get_width(GTK_WIDGET(view)), gtk_widget_get_height(GTK_WIDGET(view))};
}

void BrowserExtensionTab::setPinned(bool want, std::function<void()> done) {
  if (auto tab = tab_.lock()) {
    // The pin state is compared first, so asking for the state the tab already has changes
    // nothing.
    const bool now = tab->pin().has_value();
    if (want && !now) owner_.browser().tabList.pin(*tab);
    else if (!want && now) owner_.browser().tabList.unpin(*tab);
  }
  done();
}

void BrowserExtensionTab::setZoomFactor(double factor, std::function<void()> done) {
  if (auto tab = tab_.lock()) {
    // Factors outside the range are pulled to its ends: 5.0 is applied as 3.0, and 0.1 as 0.4.
    const double applied = std::clamp(factor, 0.4, 3.0);
    if (auto* page = tab->page()) page->setZoom(applied);
    // The tab keeps the applied factor, not the one asked for, and does so even when there is no
    // page to zoom.
    tab->zoom.set(applied);
    if (auto* listener = tab->viewListener()) listener->zoomChanged(*tab, applied);
  }
  done();
}

void BrowserExtensionTab::loadURL(const std::string& url, std::function<void()> done) {
  // go() hands an address of another extension than the current page's to the browser, which puts a
  // tab on that extension's configuration in this one's place.
  if (auto tab = tab_.lock()) tab->go(url);
  done();
}

// The flag is ignored: a reload from the origin and a plain one are the same here.
void BrowserExtensionTab::reload(bool, std::function<void()> done) {
  if (auto tab = tab_.lock()) tab->reload();
  done();
}

void BrowserExtensionTab::goBack(std::function<void()> done) {
  if (auto tab = tab_.lock())
    if (auto* page = tab->page()) page->goBack();
  done();
}

void BrowserExtensionTab::goForward(std::function<void()> done) {
  if (auto tab = tab_.lock())
    if (auto* page = tab->page()) page->goForward();
  done();
}

void BrowserExtensionTab::activate(std::function<void()> done) {
  if (auto tab = tab_.lock()) owner_.browser().tabList.select(*tab);
  // `activate`, `close`, `moveTo` and `duplicate` flush the adapters before `done`; keep that
  // order when changing them.
  owner_.flush();
  done();
}

void BrowserExtensionTab::close(std::function<void()> done) {
  // The browser's rule: a pinned tab is only unloaded, and stays in the list.
  if (auto tab = tab_.lock()) owner_.browser().close(*tab);
  owner_.flush();
  done();
}

void BrowserExtensionTab::setMuted(bool want, std::function<void()> done) {
  // The tab can only toggle, so the states are compared first; otherwise muting a muted tab would
  // turn its sound on.
  if (auto tab = tab_.lock())
    if (tab->muted() != want) tab->toggleMuted();
  done();
}

void BrowserExtensionTab::moveTo(std::size_t index, ExtensionWindow*, std::function<void()> done) {
  // The index counts the tabs extensions see; the list may hold others (private tabs) between them.
  if (auto tab = tab_.lock()) {
    const auto shown = owner_.openTabs();
    auto& list = owner_.browser().tabList;
    if (!shown.empty()) {
      // The place is taken from the visible tab that stands there now. With A, a private P and B
      // in the list, index 1 means B, which is list index 2; an index of 9 is cut to B as well.
      const auto& other = shown[std::min(index, shown.size() - 1)];
      list.move(*tab, list.indexOf(*other));
    }
  }
  owner_.flush();
  done();
}

void BrowserExtensionTab::duplicate(std::function<void(ExtensionTab*)> done) {
  auto tab = tab_.lock();
  if (!tab || !tab->address()) return done(nullptr);
  auto copy = owner_.browser().openTab(*tab->address(), Focus::select, Placement::afterCurrent, tab.get());
  owner_.flush();
  // The copy is handed back only when extensions may see it; otherwise the answer is null although
  // the tab did open.
  done(copy && owner_.visible(*copy) ? &owner_.adapter(copy) : nullptr);
}

}  // namespace tolva
