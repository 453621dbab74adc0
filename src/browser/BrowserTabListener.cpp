/*
 * Turns what a tab asks for into browser actions, passing the asking tab on to openTab so that
 * links from a private tab stay private.
 */
#include "browser/BrowserTabListener.h"

#include "browser/Browser.h"
#include "pages/AddressResolver.h"

namespace tolva {

std::optional<std::string> BrowserTabListener::searchEngineName() const {
  return browser_.pageCommands.searchEngineName();
}

void BrowserTabListener::search(Tab& from, const std::string& text) {
  const AddressResolver* addresses = browser_.services().addresses;
  if (!addresses) return;
  // When the resolver gives no address for the text, no tab opens.
  if (auto url = addresses->engineURL(text)) browser_.openTab(*url, Focus::select, Placement::afterCurrent, &from);
}

void BrowserTabListener::openInBackground(Tab& from, const std::string& url) {
  browser_.openTab(url, Focus::background, Placement::afterCurrent, &from);
}

void BrowserTabListener::zoomChanged(Tab&, double factor) { browser_.toast.zoomChanged(factor); }

}  // namespace tolva
