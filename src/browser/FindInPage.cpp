/*
 * Passes the find bar's text to the page finder and publishes what comes back. Setting the needle
 * starts a forward search, and the answer arrives later through a callback that fills count and
 * missed.
 */
#include "browser/FindInPage.h"

#include <sigc++/adaptors/track_obj.h>

#include "browser/Browser.h"
#include "pages/Tab.h"

namespace tolva {

FindInPage::FindInPage(Browser& browser) : browser_(browser) {
  needle.observe([this](const std::string&) { search(true); });
}

void FindInPage::show() {
  Tab* tab = browser_.current();
  if (!tab || tab->isBlank()) return;
  finding.set(true);
  focusRequest.set(focusRequest() + 1);
}

void FindInPage::search(bool forward) {
  // Every search gets a new tag; an answer for an older needle arrives late and is dropped.
  unsigned tag = ++tag_;
  Tab* tab = browser_.current();
  auto& pageServices = browser_.pageServices;
  if (!tab || needle().empty() || !pageServices.finder) {
    missed.set(false);
    count.set(std::nullopt);
    return;
  }
  pageServices.finder(*tab, needle(), forward, sigc::track_obj([this, tag](unsigned matches) {
    if (tag != tag_) return;
    count.set(matches);
    missed.set(matches == 0);
  }, *this));
}

void FindInPage::close() {
  if (!finding()) return;
  finding.set(false);
  // Its observer runs search, which raises the tag, so pending answers are dropped, and clears
  // count. With no needle it returns before reaching the finder, hence the direct call below.
  needle.set("");
  missed.set(false);
  auto& pageServices = browser_.pageServices;
  if (Tab* tab = browser_.current(); tab && pageServices.finder) pageServices.finder(*tab, "", true, [](unsigned) {});
}

}  // namespace tolva
