/*
 * Connects the store of hidden elements, kept by site, with the pages that must hide them. A
 * page's picker reports a choice, the store records it, and the sheet made from the store goes
 * back to the tab. Undo and restore take the same way: change the store first, then send the sheet
 * anew. Hide mode and the review panel are published values on the browser, and this class reacts
 * to their changes.
 */
#include "browser/HiddenElements.h"

#include <glib.h>
#include <sigc++/adaptors/track_obj.h>

#include "browser/Browser.h"
#include "core/InterfaceLanguage.h"
#include "core/UrlBits.h"
#include "pages/PageBuilder.h"
#include "pages/PageCalls.h"
#include "pages/PageScripts.h"
#include "pages/PageView.h"
#include "pages/Tab.h"
#include "shield/HiddenElementStore.h"

namespace tolva {

HiddenElements::HiddenElements(Browser& browser, HiddenElementStore& curtain) : browser_(browser), curtain_(curtain) {
  browser_.panels.reviewing.changed.connect(sigc::track_obj([this](bool) { refreshVeil(); }, *this));
  browser_.veiling.changed.connect(sigc::track_obj([this](bool on) { veilingChanged(on); }, *this));
}

HiddenElements::~HiddenElements() {
  // Tabs can outlive this in the browser's hands; their pickers must not call back here.
  auto loosen = [](const std::shared_ptr<Tab>& tab) {
    if (!tab) return;
    tab->useElementPicker(nullptr);
  };
  // Tabs are held in three places: the open list, the spaces parked out of sight, and the peek.
  for (const auto& tab : browser_.tabList.tabs()) loosen(tab);
  for (const auto& [space, record] : browser_.spaces.parked)
    for (const auto& tab : record.tabs) loosen(tab);
  loosen(browser_.peekTab());
}

std::optional<std::string> HiddenElements::siteKey(const std::optional<std::string>& url) {
  if (!url) return std::nullopt;
  std::string host = UrlBits::host(*url);
  if (host.empty()) return std::nullopt;
  for (auto& c : host) c = static_cast<char>(g_ascii_tolower(c));
  if (host.rfind("www.", 0) == 0) host.erase(0, 4);
  return host;
}

std::optional<std::string> HiddenElements::currentHost() const {
  Tab* tab = browser_.current();
  return tab ? siteKey(tab->address()) : std::nullopt;
}

void HiddenElements::toggleVeil() { browser_.veiling.set(!browser_.veiling()); }

void HiddenElements::veilingChanged(bool on) {
  Tab* tab = browser_.current();
  if (!on) {
    if (tab) PageCalls::veilOff(*tab);
    return;
  }
  if (!tab || tab->isBlank()) {
    // Setting this calls the method again with on false, which takes the branch above.
    browser_.veiling.set(false);  // nothing to pick from
    return;
  }
  browser_.panels.reviewing.set(false);  // its observer puts the whole sheet back
  PageCalls::veilOn(*tab);
}

void HiddenElements::refreshVeil() {
  if (browser_.panels.reviewing()) return;  // the review drives the page's sheet while it is open
  Tab* tab = browser_.current();
  if (!tab) return;
  PageCalls::unpeek(*tab, curtain_.css(currentHost()));
}

// Two steps for two moments: the installed scripts serve documents still to load, and the
// evaluated style changes the one already showing. A tab with no built page gets only the first.
void HiddenElements::apply(Tab& tab, const std::string& sheet) {
  PageBuilder::installScripts(tab, sheet, PageBuilder::switches(browser_.prefs()));
  if (auto* page = dynamic_cast<PageView*>(tab.built()))
    page->evaluate(PageScripts::hiddenStyle(sheet), PageView::World::program, [](auto, auto) {});
}

void HiddenElements::injectVeil() {
  if (Tab* tab = browser_.current()) apply(*tab, curtain_.css(currentHost()));
}

void HiddenElements::undoVeil() {
  auto host = currentHost();
  if (!host) return;
  auto back = curtain_.undo(*host);
  // Nothing to undo for this site: no sheet is sent and no toast shown.
  if (!back) return;
  injectVeil();
  browser_.toast.announce(tr("%@ is back", {back->label}));
}

void HiddenElements::unveilAll() {
  auto host = currentHost();
  if (!host) return;
  curtain_.clear(*host);
  // Sent after the clear, so the sheet no longer holds the site's elements.
  injectVeil();
  browser_.panels.reviewing.set(false);
  browser_.toast.announce(tr("Everything is back"));
}

// Peeking only reads the store, so ending it just means sending the ordinary sheet again.
void HiddenElements::peekVeil(const std::string& selector) {
  if (Tab* tab = browser_.current()) PageCalls::peek(*tab, selector, curtain_.css(currentHost(), selector));
}

void HiddenElements::unpeekVeil() {
  if (Tab* tab = browser_.current()) PageCalls::unpeek(*tab, curtain_.css(currentHost()));
}

void HiddenElements::restoreVeil(const std::string& selector) {
  auto host = currentHost();
  if (!host) return;
  // The caller knows only the selector; the other fields are filler.
  curtain_.remove(HiddenElement{selector, "", std::nullopt, 0}, *host);
  injectVeil();
}

void HiddenElements::watch(Tab& tab) { tab.useElementPicker(this); }

void HiddenElements::pickEnded(Tab& from) {
  // A picker in a tab that is no longer current may report late, and must not end hide mode for
  // the tab now in front.
  if (&from == browser_.current() && browser_.veiling()) browser_.veiling.set(false);
}

void HiddenElements::pickFailed(Tab&, const std::string& text) {
  browser_.toast.announce(tr("Couldn't hide that — %@", {text}));
}

void HiddenElements::takeSiteSheet(Tab& tab, const std::string& url) {
  // Keyed by the address about to load, because the tab's own address may still be the previous
  // site's.
  std::string sheet = curtain_.css(siteKey(url));
  if (sheet != tab.veils) PageBuilder::installScripts(tab, sheet, PageBuilder::switches(browser_.prefs()));
}

void HiddenElements::settle(Tab& tab) {
  if (tab.veils.empty()) return;
  if (auto* page = dynamic_cast<PageView*>(tab.built()))
    page->evaluate(PageScripts::hiddenStyle(tab.veils), PageView::World::program, [](auto, auto) {});
}

void HiddenElements::picked(Tab& tab, const std::string& selector, const std::string& label,
                            const std::string& note) {
  // Taken from the reporting tab, not from currentHost(), since the two may differ by the time the
  // pick arrives.
  auto host = siteKey(tab.address());
  if (!host) return;
  curtain_.add(selector, label, note, *host);
  apply(tab, curtain_.css(host));
  browser_.toast.announce(tr("Hidden — Ctrl+Z puts it back"));
}

}  // namespace tolva
