// Clearing history and website data.
#include "browser/DataClearing.h"

#include "browser/Browser.h"
#include "core/InterfaceLanguage.h"
#include "places/History.h"

namespace tolva {

DataClearing::DataClearing(Browser& browser) : browser_(browser) {}

void DataClearing::clearHistory() {
  if (browser_.history) browser_.history->clear();  // written at once: a cleared history must survive quitting right away
  browser_.toast.announce(tr("History cleared"));
}

// The removals finish inside the engine; the announcement does not wait for them.
void DataClearing::signOutEverywhere() {
  if (eraseWebsiteData) eraseWebsiteData(true);
  browser_.toast.announce(tr("Signed out of everything"));
}

void DataClearing::clearCache() {
  if (eraseWebsiteData) eraseWebsiteData(false);
  browser_.toast.announce(tr("Cache cleared"));
}

}  // namespace tolva
