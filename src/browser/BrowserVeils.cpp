/*
 * Keeps the parts of a site that the person has hidden in step between the curtain, which stores
 * them by site, and the page, which hides them through a style sheet. Changes go to the curtain
 * first; then a new sheet is built from it and sent to the page. Most methods act on the current
 * tab, while takeSiteSheet() and picked() act on the tab they are given. Without a curtain the
 * sheet is empty.
 */
#include "browser/Browser.h"

#include <glib.h>

#include "core/InterfaceLanguage.h"
#include "core/UrlBits.h"
#include "pages/PageBuilder.h"
#include "pages/PageCalls.h"
#include "pages/PageScripts.h"
#include "pages/PageView.h"
#include "pages/Tab.h"
#include "shield/Curtain.h"

namespace tolva {

std::optional<std::string> Browser::siteKey(const std::optional<std::string>& url) {
  if (!url) return std::nullopt;
  std::string host = UrlBits::host(*url);
  if (host.empty()) return std::nullopt;
  for (auto& c : host) c = static_cast<char>(g_ascii_tolower(c));
  if (host.rfind("www.", 0) == 0) host.erase(0, 4);
  return host;
}

std::optional<std::string> Browser::currentHost() const {
  Tab* tab = current();
  return tab ? siteKey(tab->address()) : std::nullopt;
}

void Browser::toggleVeil() {
  Tab* tab = current();
  if (!tab || tab->isBlank()) return;
  if (!veiling()) {
    panels.reviewing.set(false);  // its observer puts the whole sheet back
    veiling.set(true);
    PageCalls::veilOn(*tab);
  } else {
    veiling.set(false);
    PageCalls::veilOff(*tab);
  }
}

void Browser::refreshVeil() {
  if (panels.reviewing()) return;  // the review drives the page's sheet while it is open
  Tab* tab = current();
  if (!tab) return;
  PageCalls::unpeek(*tab, curtain ? curtain->css(currentHost()) : std::string());
}

void Browser::injectVeil() {
  Tab* tab = current();
  if (!tab) return;
  std::string sheet = curtain ? curtain->css(currentHost()) : std::string();
  PageBuilder::installScripts(*tab, sheet);
  // The page already built needs the sheet applied directly; a tab without a PageView stops after
  // the install.
  if (auto* page = dynamic_cast<PageView*>(tab->built()))
    page->evaluate(PageScripts::hiddenStyle(sheet), PageView::World::program, [](auto, auto) {});
}

void Browser::undoVeil() {
  auto host = currentHost();
  if (!host || !curtain) return;
  auto back = curtain->undo(*host);
  // With nothing to undo, the page is left as it is and no toast appears.
  if (!back) return;
  injectVeil();
  announce(tr("%@ is back", {back->label}));
}

void Browser::unveilAll() {
  auto host = currentHost();
  if (!host || !curtain) return;
  // Must come before injectVeil(), which reads the sheet back from the curtain.
  curtain->clear(*host);
  injectVeil();
  panels.reviewing.set(false);
  announce(tr("Everything is back"));
}

void Browser::peekVeil(const std::string& selector) {
  Tab* tab = current();
  if (!tab || !curtain) return;
  // The curtain's entries stay as they are; unpeekVeil() ends the peek by sending the sheet built
  // without this selector.
  PageCalls::peek(*tab, selector, curtain->css(currentHost(), selector));
}

void Browser::unpeekVeil() {
  Tab* tab = current();
  if (!tab) return;
  PageCalls::unpeek(*tab, curtain ? curtain->css(currentHost()) : std::string());
}

void Browser::restoreVeil(const std::string& selector) {
  auto host = currentHost();
  if (!host || !curtain) return;
  curtain->remove(Veil{selector, "", std::nullopt, 0}, *host);
  injectVeil();
}

void Browser::takeSiteSheet(Tab& tab, const std::string& url) {
  std::string sheet = curtain ? curtain->css(siteKey(url)) : std::string();
  // Compared with the sheet the tab holds, so moving within one site does not reinstall the
  // scripts.
  if (sheet != tab.veils) PageBuilder::installScripts(tab, sheet);
}

void Browser::picked(Tab& tab, const std::string& selector, const std::string& label, const std::string& note) {
  auto host = siteKey(tab.address());
  if (!host || !curtain) return;
  curtain->add(selector, label, note, *host);
  std::string sheet = curtain->css(host);
  PageBuilder::installScripts(tab, sheet);
  // Repeats the steps of injectVeil() because that works on the current tab, which may not be the
  // tab picked in.
  if (auto* page = dynamic_cast<PageView*>(tab.built()))
    page->evaluate(PageScripts::hiddenStyle(sheet), PageView::World::program, [](auto, auto) {});
  announce(tr("Hidden — Ctrl+Z puts it back"));
}

}  // namespace tolva
