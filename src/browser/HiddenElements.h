#pragma once
#include <optional>
#include <string>

#include <sigc++/trackable.h>

#include "pages/ElementPickerListener.h"

namespace tolva {

class Browser;
class HiddenElementStore;
class Tab;

// The browser's side of hidden elements: which site the current page counts as, hide mode in the page
// (it follows `Browser::veiling`), the site's sheet in the current page after a change, undo, restore, and
// what a page's picker reports. The review panel drives the page's sheet while it is open.
class HiddenElements : public sigc::trackable, public ElementPickerListener {
 public:
  HiddenElements(Browser& browser, HiddenElementStore& curtain);
  ~HiddenElements() override;
  HiddenElements(const HiddenElements&) = delete;
  HiddenElements& operator=(const HiddenElements&) = delete;

  HiddenElementStore& curtain() { return curtain_; }

  // The site key of an address: its host lower-cased, one leading "www." dropped; none without a host.
  static std::optional<std::string> siteKey(const std::optional<std::string>& url);
  std::optional<std::string> currentHost() const;

  // Hide mode on or off in the current page; a blank tab has none.
  void toggleVeil();
  // While the review is closed, the current page gets its site's whole sheet again and any peek ends.
  void refreshVeil();
  // The current tab's scripts take its site's sheet, and a built page applies it at once.
  void injectVeil();
  void undoVeil();
  void unveilAll();
  // The review panel: shows one hidden element for a moment, hides it again, restores it for good.
  void peekVeil(const std::string& selector);
  void unpeekVeil();
  void restoreVeil(const std::string& selector);

  // A tab's picker reports to this; done for every page built.
  void watch(Tab& tab);
  // A tab about to load an address takes that site's sheet for its next document.
  void takeSiteSheet(Tab& tab, const std::string& url);
  // A committed document gets the sheet its tab holds, in case it was made before the scripts changed.
  void settle(Tab& tab);
  void picked(Tab& tab, const std::string& selector, const std::string& label, const std::string& note) override;
  void pickEnded(Tab& tab) override;
  void pickFailed(Tab& tab, const std::string& message) override;

 private:
  void veilingChanged(bool on);
  void apply(Tab& tab, const std::string& sheet);

  Browser& browser_;
  HiddenElementStore& curtain_;
};

}  // namespace tolva
