// Committing the address or name of a tab edited where it stands: the draft is the tab list's, the search is the address entry's.
#include "browser/TabEditing.h"

#include "browser/Browser.h"
#include "core/Address.h"
#include "core/Trimmed.h"
#include "pages/AddressResolver.h"
#include "pages/Tab.h"

namespace tolva {

TabEditing::TabEditing(Browser& browser) : browser_(browser) {}

// The mode and the draft are set before editingTab, so whoever reacts to that id finds both ready.
void TabEditing::editTabAddress(Tab& tab) {
  if (!tab.address()) {
    browser_.address.edit();
    return;
  }
  browser_.tabList.renamingTab.set(false);
  browser_.tabList.tabDraft.set(shortTitle(*tab.address()));
  browser_.tabList.editingTab.set(tab.id());
}

void TabEditing::commitTabAddress() {
  if (!browser_.tabList.editingTab()) return;
  auto tab = browser_.tabWithID(*browser_.tabList.editingTab());
  if (!tab) return;
  if (browser_.tabList.renamingTab()) {
    std::string text = trimmed(browser_.tabList.tabDraft());
    // An empty draft removes the given name instead of storing an empty one.
    tab->name.set(text.empty() ? std::nullopt : std::optional<std::string>(text));
    browser_.tabList.endTabEdit();
    browser_.session.remember(true);
    return;
  }
  // An unusable address is refused and the edit stays open with its draft.
  auto url = browser_.address.searchURL(browser_.tabList.tabDraft());
  if (!url) {
    browser_.address.refuse();
    return;
  }
  browser_.tabList.editingTab.set(std::nullopt);
  tab->go(*url);
}

// The lenient way to end an edit: where commitTabAddress() would refuse a draft and stay open,
// this one drops the edit.
void TabEditing::commitTabEdit() {
  if (!browser_.tabList.editingTab()) return;
  auto tab = browser_.tabWithID(*browser_.tabList.editingTab());
  if (!tab) return;
  if (browser_.tabList.renamingTab()) {
    commitTabAddress();
    return;
  }
  std::string text = trimmed(browser_.tabList.tabDraft());
  if (text.empty()) {
    browser_.tabList.endTabEdit();
    return;
  }
  // editTabAddress() put this same short form in the draft, so equal text means nothing was edited
  // and the page is not loaded again.
  if (tab->address() && shortTitle(*tab->address()) == text) {
    browser_.tabList.endTabEdit();
    return;
  }
  // Tested beforehand because commitTabAddress() would call refuse() for such a draft.
  bool usable = browser_.address.searchURL(browser_.tabList.tabDraft()).has_value();
  if (!usable) {
    browser_.tabList.endTabEdit();
    return;
  }
  commitTabAddress();
}

// The resolver service supplies the short form when there is one; otherwise the static function
// does.
std::string TabEditing::shortTitle(const std::string& url) const {
  const AddressResolver* addresses = browser_.services().addresses;
  return addresses ? addresses->shortTitle(url) : Address::shortTitle(url);
}

}  // namespace tolva
