/*
 * Keeps the button's values in two layers: a set of defaults filled from the manifest, and one
 * sparse set per tab that holds only what was set for that tab. A getter looks in the tab's set
 * first and falls back to the defaults field by field, so a tab can have its own title and still
 * follow the default badge. Each setter writes one layer and then emits the changed signal with
 * the same tab, so listeners that read back see the new value.
 */
#include "extensions/engine/ExtensionActionState.h"

namespace tolva {

// Fills every field of the defaults, because the getters dereference them without a check.
ExtensionActionState::ExtensionActionState(const ExtensionAction& declared) : kind_(declared.kind) {
  defaults_.title = declared.defaultTitle;
  defaults_.popup = declared.defaultPopup;
  defaults_.badge = "";
  Icon icon;
  icon.paths = declared.icons.bySize;
  defaults_.icon = std::move(icon);
  // Chrome's badge: white text on its own red until the extension picks colours.
  defaults_.background = Colour{217, 48, 37, 255};
  defaults_.textColour = Colour{255, 255, 255, 255};
  // A page action shows only in the tabs it is shown in.
  defaults_.enabled = kind_ != ExtensionAction::Kind::pageAction;
}

const ExtensionActionState::Values* ExtensionActionState::forTab(std::optional<int> tab) const {
  if (!tab) return nullptr;
  auto it = tabs_.find(*tab);
  return it == tabs_.end() ? nullptr : &it->second;
}

ExtensionActionState::Values& ExtensionActionState::slot(std::optional<int> tab) {
  // Creates the tab's entry on first write; the getters go through forTab instead, so reading
  // never adds one.
  return tab ? tabs_[*tab] : defaults_;
}

// Relies on the default field holding a value: the setters below store an empty string or ignore
// the call rather than clear a default.
#define TOLVA_ACTION_GET(field)                   \
  if (const Values* own = forTab(tab))            \
    if (own->field) return *own->field;           \
  return *defaults_.field

std::string ExtensionActionState::title(std::optional<int> tab) const { TOLVA_ACTION_GET(title); }
ExtensionActionState::Icon ExtensionActionState::icon(std::optional<int> tab) const { TOLVA_ACTION_GET(icon); }
std::string ExtensionActionState::badgeText(std::optional<int> tab) const { TOLVA_ACTION_GET(badge); }
ExtensionActionState::Colour ExtensionActionState::badgeBackground(std::optional<int> tab) const {
  TOLVA_ACTION_GET(background);
}
ExtensionActionState::Colour ExtensionActionState::badgeTextColour(std::optional<int> tab) const {
  TOLVA_ACTION_GET(textColour);
}
bool ExtensionActionState::enabled(std::optional<int> tab) const { TOLVA_ACTION_GET(enabled); }
std::string ExtensionActionState::popup(std::optional<int> tab) const { TOLVA_ACTION_GET(popup); }

#undef TOLVA_ACTION_GET

// A tab's value set to nothing falls back to the default; the default set to nothing becomes empty.
void ExtensionActionState::setTitle(std::optional<int> tab, std::optional<std::string> title) {
  slot(tab).title = tab ? title : std::optional<std::string>(title.value_or(""));
  changed_.emit(tab);
}

void ExtensionActionState::setIcon(std::optional<int> tab, Icon icon) {
  slot(tab).icon = std::move(icon);
  changed_.emit(tab);
}

void ExtensionActionState::setBadgeText(std::optional<int> tab, std::optional<std::string> text) {
  // With a default of "3", setting tab 7 to "" shows no badge there, while setting it to nothing
  // shows "3" again.
  slot(tab).badge = tab ? text : std::optional<std::string>(text.value_or(""));
  changed_.emit(tab);
}

void ExtensionActionState::setBadgeBackground(std::optional<int> tab, std::optional<Colour> colour) {
  // A colour has no empty form to store, so clearing the default leaves it as it was.
  if (!tab && !colour) return;
  slot(tab).background = colour;
  changed_.emit(tab);
}

void ExtensionActionState::setBadgeTextColour(std::optional<int> tab, std::optional<Colour> colour) {
  if (!tab && !colour) return;
  slot(tab).textColour = colour;
  changed_.emit(tab);
}

void ExtensionActionState::setEnabled(std::optional<int> tab, bool on) {
  slot(tab).enabled = on;
  changed_.emit(tab);
}

void ExtensionActionState::setPopup(std::optional<int> tab, std::optional<std::string> popup) {
  slot(tab).popup = tab ? popup : std::optional<std::string>(popup.value_or(""));
  changed_.emit(tab);
}

void ExtensionActionState::forgetTab(int tab) {
  // Stays silent for a tab that had no values of its own, since nothing shown changes.
  if (tabs_.erase(tab)) changed_.emit(tab);
}

}  // namespace tolva
