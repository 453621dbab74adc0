// Committing the address or name of a tab edited where it stands: the draft is the tab list's, the search is the address entry's.
#include "browser/Browser.h"
#include "core/Trimmed.h"
#include "pages/Tab.h"

namespace tolva {

void Browser::editTabAddress(Tab& tab) {
  if (!tab.address()) {
    address.edit();
    return;
  }
  tabList.renamingTab.set(false);
  // commitTabEdit() compares the draft with this same short form to tell whether anything was
  // typed.
  tabList.tabDraft.set(shortTitle(*tab.address()));
  tabList.editingTab.set(tab.id());
}

// Serves both kinds of edit. A rename trims the draft, and an empty one removes the given name. An
// address that cannot be used is refused and the edit stays open for correction.
void Browser::commitTabAddress() {
  if (!tabList.editingTab()) return;
  auto tab = tabWithID(*tabList.editingTab());
  if (!tab) return;
  if (tabList.renamingTab()) {
    std::string text = trimmed(tabList.tabDraft());
    tab->name.set(text.empty() ? std::nullopt : std::optional<std::string>(text));
    tabList.endTabEdit();
    remember(true);
    return;
  }
  auto url = address.searchURL(tabList.tabDraft());
  if (!url) {
    address.refuse();
    return;
  }
  tabList.editingTab.set(std::nullopt);
  tab->go(*url);
}

// The lenient way to commit: an empty, unchanged or unusable draft just ends the edit, where
// commitTabAddress() would refuse it.
void Browser::commitTabEdit() {
  if (!tabList.editingTab()) return;
  auto tab = tabWithID(*tabList.editingTab());
  if (!tab) return;
  if (tabList.renamingTab()) {
    commitTabAddress();
    return;
  }
  std::string text = trimmed(tabList.tabDraft());
  if (text.empty()) {
    tabList.endTabEdit();
    return;
  }
  // An untouched draft must not navigate, since it holds the short form and not the full address.
  if (tab->address() && shortTitle(*tab->address()) == text) {
    tabList.endTabEdit();
    return;
  }
  bool usable = address.searchURL(tabList.tabDraft()).has_value();
  if (!usable) {
    tabList.endTabEdit();
    return;
  }
  commitTabAddress();
}

}  // namespace tolva
