#include "pages/PageBuilder.h"

#include <cmath>

#include <glibmm/main.h>

#include "core/Defaults.h"
#include "core/Preferences.h"
#include "core/Storage.h"
#include "core/UrlBits.h"
#include "pages/LoadFailure.h"
#include "pages/PageDelegate.h"
#include "pages/PageEvents.h"
#include "pages/PageHost.h"
#include "pages/PageSetup.h"
#include "pages/PageView.h"
#include "pages/ProcessSharing.h"
#include "pages/SiteZoom.h"
#include "pages/Tab.h"
#include "pages/TabOpenRequests.h"
#include "pages/VeilRelay.h"

namespace tolva {

namespace {

// Seconds the sleep snapshot stays over a page that committed: the new page has faded in under it by then.
constexpr double coverAfterCommit = 0.45;

}  // namespace

PageScripts::Switches PageBuilder::switches(const Preferences& prefs) {
  PageScripts::Switches on;
  on.autoScroll = autoScrollOn();
  on.showsLinks = showsLinksOn();
  on.sponsorBlock = prefs.sponsorBlock.get();
  on.youtubeAds = prefs.youtubeAds.get();
  on.passkeys = Storage::defaults().boolValue("passkeys");
  return on;
}

bool PageBuilder::shareable(Tab& tab) {
  return !tab.configuration() || !tab.configuration()->extension;
}

PageView* PageBuilder::view(Tab& tab) { return dynamic_cast<PageView*>(tab.built()); }

std::function<std::unique_ptr<Page>(Tab&)> PageBuilder::maker() {
  return [this](Tab& tab) { return make(tab); };
}

std::unique_ptr<Page> PageBuilder::make(Tab& tab) {
  if (std::unique_ptr<Page> held = tab.takeHeldPage()) {
    // A related view runs its opener's content manager: the scripts are already there.
    if (auto* view = dynamic_cast<PageView*>(held.get())) {
      view->setShareable(shareable(tab));
      wire(tab, *view);
      return held;
    }
  }
  auto setup = PageSetup::of(*tab.configuration(), extensions_);
  // A tab of a site already open joins that page's web process rather than starting one of its own.
  PageView* sibling = ProcessSharing::sibling(*setup, shareable(tab), tab.address().value_or(""));
  auto page = sibling ? PageView::beside(setup, *sibling) : std::make_unique<PageView>(setup);
  page->setShareable(shareable(tab));
  PageScripts::install(setup->contentManager(), switches(prefs_), tab.veils);
  wire(tab, *page);
  return page;
}

void PageBuilder::installScripts(Tab& tab, const std::string& veils, const PageScripts::Switches& switches) {
  tab.veils = veils;
  if (!view(tab)) return;  // only an engine page has scripts
  PageScripts::install(PageSetup::of(*tab.configuration())->contentManager(), switches, veils);
}

// The page is owned by the tab and torn down before it, so connections to the tab end with the page.
void PageBuilder::wire(Tab& tab, PageView& page) {
  Tab* owner = &tab;
  page.scrollRelay().scrolled.connect([owner](double y, double max) { owner->scrolled(y, max); });
  page.middleRelay().middleClick.connect([owner](const std::string& url) {
    if (auto* requests = owner->openRequests()) requests->openInBackground(*owner, url);
  });
  page.reported.connect([owner](const PageReport& report) { VeilRelay::deliver(*owner, report); });
  PageDelegate* failures = &delegate_;
  page.middleRelay().refusedFollow.connect([owner, failures](const std::string& url) {
    if (PageEvents* browser = failures->browser())
      browser->didFail(owner, "WebKitPolicyError", LoadFailure::restrictedPort, url);
  });
  PageView* self = &page;
  page.loadChanged.connect([owner, self](PageView::LoadEvent event) {
    if (event != PageView::LoadEvent::committed) return;
    std::string host = UrlBits::host(self->url());
    if (auto applied = SiteZoom::applySaved(*self, host, Storage::defaults())) owner->zoom.set(*applied);
  });
  // The snapshot over a waking page goes shortly after the new page commits (after the page's own fade),
  // at once when the load ends either way, and as soon as the person clicks or scrolls there.
  page.loadChanged.connect([owner](PageView::LoadEvent event) {
    if (event == PageView::LoadEvent::committed) owner->clearCover(coverAfterCommit);
    else if (event == PageView::LoadEvent::finished) owner->clearCover(0);
  });
  page.loadFailed.connect([owner](const std::string&, const PageView::Failure&) { owner->clearCover(0); });
  page.touched.connect([owner] { owner->clearCover(0); });
  PageHost* host = &host_;
  PageDelegate* delegate = &delegate_;
  page.crashed.connect([owner, host, self, delegate] {
    // A page stopped for its memory would only grow again if loaded at once: it shows its failure, with its
    // address in the field as any failed load, and waits for the person's reload.
    if (self->outgrewMemory()) {
      if (owner->isBlank()) return;
      if (PageEvents* browser = delegate->browser())
        browser->didFail(owner, "tolva", LoadFailure::outgrewMemory, owner->address().value_or(""));
      else
        owner->failure.set(LoadFailure{LoadFailure::outgrewMemory, owner->address()});
      return;
    }
    // The page knows its own tab, so a tab of a parked space or one outside any list is covered as well.
    // Recovery replaces the page, so it runs after this signal has returned, and only while the tab lives.
    Glib::signal_idle().connect_once(sigc::track_obj([owner, host] {
      if (owner->isBlank()) return;
      if (host->isShown(*owner)) owner->recover();
      else owner->stale = true;
    }, *owner));
  });
  page.opening.connect([owner, self, host](const std::string& url) -> PageView* {
    return host->openWindow(*owner, *self, url);
  });
  delegate_.attach(page);
}

}  // namespace tolva
