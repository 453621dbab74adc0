// Editing a tab where it stands: its address, its name, or a pinned tab's letter.
#include "browser/Browser.h"
#include "core/Trimmed.h"
#include "pages/Tab.h"

namespace tolva {

void Browser::editTabAddress(Tab& tab) {
  if (!tab.address()) {
    address.edit();
    return;
  }
  renamingTab.set(false);
  tabDraft.set(shortTitle(*tab.address()));
  editingTab.set(tab.id());
}

void Browser::renameTab(Tab& tab) {
  renamingTab.set(true);
  tabDraft.set(tab.shownTitle());
  editingTab.set(tab.id());
}

void Browser::endTabEdit() {
  editingTab.set(std::nullopt);
  renamingTab.set(false);
  tabDraft.set("");
}

void Browser::commitTabAddress() {
  if (!editingTab()) return;
  auto tab = tabWithID(*editingTab());
  if (!tab) return;
  if (renamingTab()) {
    std::string text = trimmed(tabDraft());
    tab->name.set(text.empty() ? std::nullopt : std::optional<std::string>(text));
    endTabEdit();
    remember(true);
    return;
  }
  auto url = address.searchURL(tabDraft());
  if (!url) {
    address.refuse();
    return;
  }
  editingTab.set(std::nullopt);
  tab->go(*url);
}

void Browser::commitTabEdit() {
  if (!editingTab()) return;
  auto tab = tabWithID(*editingTab());
  if (!tab) return;
  if (renamingTab()) {
    commitTabAddress();
    return;
  }
  std::string text = trimmed(tabDraft());
  if (text.empty()) {
    endTabEdit();
    return;
  }
  if (tab->address() && shortTitle(*tab->address()) == text) {
    endTabEdit();
    return;
  }
  bool usable = address.searchURL(tabDraft()).has_value();
  if (!usable) {
    endTabEdit();
    return;
  }
  commitTabAddress();
}

void Browser::editPin(Tab& tab) {
  if (tab.pin()) editingPin.set(tab.id());
}

void Browser::endPinEdit() {
  if (!editingPin()) return;
  editingPin.set(std::nullopt);
  remember(true);
}

}  // namespace tolva
