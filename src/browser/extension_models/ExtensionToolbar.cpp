/*
 * Builds the extensions' button rows for the current tab and routes presses and menu commands to
 * the manager, the engine or the browser. Rows are made afresh on each call from the manager's
 * installed list and the engine's action state, so changed only tells listeners to read again.
 * Presses and popup lookups first turn the id into a context through the manager, then find the
 * action by that context's own id. A press passes the popup press filter, then the side panel
 * hook, and reaches the engine last.
 */
#include "browser/extension_models/ExtensionToolbar.h"

#include <glib.h>

#include "browser/Browser.h"
#include "browser/extension_models/ExtensionManager.h"
#include "browser/extension_models/ExtensionQuestions.h"
#include "browser/settings/SettingsPanelModel.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/InterfaceLanguage.h"
#include "extensions/StoreRelay.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionActions.h"
#include "extensions/engine/ExtensionContext.h"

namespace tolva {

std::string ExtensionButton::letter() const {
  // g_utf8_get_char has undefined results on malformed UTF-8, so the bytes are validated before
  // the first character is read.
  if (name.empty() || !g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr)) return "?";
  char out[8] = {};
  // g_unichar_to_utf8 writes at most six bytes and no terminator, so the returned length decides
  // how much of the buffer is the letter: "élan" gives "É", two bytes.
  const int length = g_unichar_to_utf8(g_unichar_toupper(g_utf8_get_char(name.c_str())), out);
  return std::string(out, static_cast<std::size_t>(length));
}

ExtensionToolbar::ExtensionToolbar(ExtensionManager& manager, ExtensionActions& actions, Clock& clock, Defaults& defaults)
    : manager_(manager), actions_(actions), defaults_(defaults), presses_(clock) {
  managerChanged_ = manager_.changed().connect([this] { changed.emit(); });
}

ExtensionToolbar::~ExtensionToolbar() {
  // Ending the lifetime expires the tokens held by removal questions still open, so a late answer
  // does not reach through a destroyed toolbar.
  lifetime_.end();
  managerChanged_.disconnect();
}

bool ExtensionToolbar::anyInstalled() const { return !manager_.installed().empty(); }

std::optional<int> ExtensionToolbar::currentTabId() const {
  if (!currentTab) return std::nullopt;
  const nlohmann::json tab = currentTab();
  // A null tab, a missing id and an id that is not an integer all give none, and the action is
  // then read without a tab.
  if (tab.is_object() && tab.contains("id") && tab["id"].is_number_integer()) return tab["id"].get<int>();
  return std::nullopt;
}

bool ExtensionToolbar::presentsPopup(const std::string& id) const {
  auto context = manager_.context(id);
  auto* action = context ? actions_.state(context->id()) : nullptr;
  // The popup is read for the current tab, so the answer can change when another tab comes
  // forward.
  return action && !action->popup(currentTabId()).empty();
}

std::vector<ExtensionButton> ExtensionToolbar::buttons() const {
  const std::optional<int> tabId = currentTabId();
  std::vector<ExtensionButton> out;
  for (const auto& record : manager_.installed()) {
    auto context = manager_.context(record.id);
    // An installed extension without a context gets no row, and neither does one without action
    // state below.
    if (!context) continue;
    auto* action = actions_.state(context->id());
    if (!action) continue;
    ExtensionButton button;
    button.id = record.id;
    button.name = record.name;
    button.label = action->title(tabId);
    if (button.label.empty()) button.label = record.name;
    button.icon = action->icon(tabId);
    // An action without icons of its own shows the extension's, as other browsers do.
    if (button.icon.paths.empty() && button.icon.pictures.empty()) button.icon.paths = context->extension().icons().bySize;
    button.extension = context->sharedExtension();
    button.badge = action->badgeText(tabId);
    button.badgeBackground = action->badgeBackground(tabId);
    button.badgeText = action->badgeTextColour(tabId);
    button.enabled = action->enabled(tabId);
    button.pinned = record.isPinned();
    button.fromFolder = record.source.has_value();
    button.hasOptions = !context->optionsPageUrl().empty();
    out.push_back(std::move(button));
  }
  return out;
}

std::optional<ExtensionButton> ExtensionToolbar::button(const std::string& id) const {
  // Goes through the same rows as the widgets see, so an id that buttons() skips gives none here
  // too.
  for (auto& button : buttons())
    if (button.id == id) return button;
  return std::nullopt;
}

void ExtensionToolbar::press(const std::string& id) {
  auto context = manager_.context(id);
  if (!context) return;
  // Asking the filter uses up its record of the last closing, so it must be asked exactly once for
  // each real press.
  switch (presses_.press(id)) {
    case PopupPresses::Press::closeOpen: closePopup.emit(); return;
    case PopupPresses::Press::ignore: return;
    case PopupPresses::Press::open: break;
  }
  // The popup test stands before the hook because the hook acts: it may open the panel, and its
  // true ends the press here.
  if (pressOpensPanel && !presentsPopup(id) && pressOpensPanel(context->id())) return;
  actions_.press(context->id(), currentTab ? currentTab() : nlohmann::json());
}

std::optional<std::string> ExtensionToolbar::popupAddress(const std::string& id) const {
  auto context = manager_.context(id);
  auto* action = context ? actions_.state(context->id()) : nullptr;
  if (!action) return std::nullopt;
  const auto popup = action->popup(currentTabId());
  if (popup.empty()) return std::nullopt;
  return context->url(popup);
}

void ExtensionToolbar::approach(const std::string& id) {
  if (auto url = popupAddress(id)) popupLikely.emit(id, *url);
}

std::optional<std::pair<std::string, std::string>> ExtensionToolbar::likelyPopup() const {
  // Pinned buttons are tried in installed order, and one without a popup is passed over: if the
  // first pinned has none and the second has one, the second's is returned.
  for (const auto& button : buttons())
    if (button.pinned)
      if (auto url = popupAddress(button.id)) return std::pair(button.id, *url);
  return std::nullopt;
}

void ExtensionToolbar::setPinned(const std::string& id, bool on) { manager_.setPinned(id, on); }

void ExtensionToolbar::openOptions(const std::string& id) { manager_.openOptions(id); }

void ExtensionToolbar::reload(const std::string& id) { manager_.reloadFromFolder(id); }

void ExtensionToolbar::confirmRemove(const std::string& id) {
  const auto* record = manager_.record(id);
  if (!record) return;
  auto alive = lifetime_.token();
  // The answer may come much later, so the callback holds its own copy of the id and checks the
  // token before it touches manager_ through this.
  manager_.questions().ask({tr("Remove “%@”?", {record->name}), tr("Its settings and data go with it."), tr("Remove"),
                            tr("Cancel")},
                           [this, alive, id](bool yes) {
                             if (yes && !alive.expired()) manager_.remove(id);
                           });
}

void ExtensionToolbar::openStore() {
  // The menu closes even when no browser is attached; only the tab needs one.
  menuOpen.set(false);
  if (browser_)
    browser_->openTab(StoreRelay::fromSettings(defaults_).storeHome(), Focus::select, Placement::afterCurrent, nullptr);
}

void ExtensionToolbar::manage() {
  menuOpen.set(false);
  // The page is stored before the panel is told to show, so whatever reacts to settingsShown
  // already finds the extensions page chosen.
  defaults_.set(SettingsPanelModel::pageKey, std::string("extensions"));
  if (browser_) browser_->panels.settingsShown.set(true);
}

void ExtensionToolbar::loadUnpacked(const std::string& folder) {
  // An empty folder means there is nothing to load and is dropped here.
  if (!folder.empty()) manager_.loadUnpacked(folder, true);
}

}  // namespace tolva
