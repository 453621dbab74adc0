// Editing a tab where it stands: its address, its name, or a pinned tab's letter.
#include <glib.h>

#include "core/Browser.h"
#include "core/Tongue.h"
#include "tabs/Tab.h"

namespace tolva {

namespace {

std::string trimmed(const std::string& text) {
  // g_strstrip edits in place, so it works on a copy.
  gchar* copy = g_strdup(text.c_str());
  g_strstrip(copy);  // ASCII white space and line breaks
  std::string out = copy;
  g_free(copy);
  return out;
}

// The refusal hint; its English wording lives here because the key is not English text.
std::string notAnAddress() {
  std::string text = tr("refuse.not_address");
  // Getting the key itself back means there is no translation.
  return text == "refuse.not_address" ? std::string("That's neither an address nor something to search for") : text;
}

}  // namespace

void Browser::editTabAddress(Tab& tab) {
  // A tab without an address has nothing to edit in place, so the main address field is opened
  // instead, if that service is set.
  if (!tab.address()) {
    if (services_.editAddress) services_.editAddress();
    return;
  }
  renamingTab.set(false);
  tabDraft.set(shortTitle(*tab.address()));
  // Set last, when the mode and draft already belong to this tab.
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
    // An empty name removes the tab's own name.
    tab->name.set(text.empty() ? std::nullopt : std::optional<std::string>(text));
    endTabEdit();
    remember(true);
    return;
  }
  // Tries the draft as an address first, then as a search. If neither gives a URL, the refusal is
  // signalled and editing stays open.
  auto url = urlFor(tabDraft());
  if (!url && services_.engineURL) url = services_.engineURL(tabDraft());
  if (!url) {
    refusals.set(refusals() + 1);
    refusalHint.set(notAnAddress());
    return;
  }
  editingTab.set(std::nullopt);
  tab->go(*url);
}

// Gentler than commitTabAddress: an empty, unchanged or unusable address draft ends the edit
// without a refusal.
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
  // The draft began as this short form, so an equal text means nothing was changed and the page
  // must not be loaded again.
  if (tab->address() && shortTitle(*tab->address()) == text) {
    endTabEdit();
    return;
  }
  bool usable = urlFor(tabDraft()).has_value() || (services_.engineURL && services_.engineURL(tabDraft()).has_value());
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
  // Makes a repeated call harmless: the session is saved only when an edit was open.
  if (!editingPin()) return;
  editingPin.set(std::nullopt);
  remember(true);
}

}  // namespace tolva
