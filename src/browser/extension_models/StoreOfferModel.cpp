/*
 * Keeps the offered id and the adding flag in step with the current tab and the manager. follow()
 * moves the signal connections to the current tab, and update() works both values out again after
 * each change. Either may call the other, and this settles because follow() records the tab that
 * update() compares.
 */
#include "browser/extension_models/StoreOfferModel.h"

#include "browser/Browser.h"
#include "browser/extension_models/ExtensionManager.h"
#include "extensions/StoreService.h"
#include "pages/Tab.h"

namespace tolva {

StoreOfferModel::StoreOfferModel(ExtensionManager& manager, ItemTest isStoreItem)
    : manager_(manager), isStoreItem_(std::move(isStoreItem)) {
  managerChanged_ = manager_.changed().connect([this] { update(); });
}

StoreOfferModel::~StoreOfferModel() {
  managerChanged_.disconnect();
  // Detaching goes through follow(), which drops the tab's connections and withdraws an offer
  // still showing.
  attach(nullptr);
}

void StoreOfferModel::attach(Browser* browser) {
  activeChanged_.disconnect();
  browser_ = browser;
  if (browser_) activeChanged_ = browser_->tabList.activeID.changed.connect([this](const auto&) { follow(); });
  follow();
}

void StoreOfferModel::follow() {
  // The old tab's connections go first, so a tab no longer current cannot trigger updates.
  addressChanged_.disconnect();
  placedChanged_.disconnect();
  tab_ = browser_ ? browser_->current() : nullptr;
  if (tab_) {
    addressChanged_ = tab_->address.changed.connect([this](const auto&) { update(); });
    placedChanged_ = tab_->storePlaced.changed.connect([this](const auto&) { update(); });
  }
  update();
}

std::optional<std::string> StoreOfferModel::offerFor(const std::optional<std::string>& address,
                                                     const std::optional<std::string>& placed,
                                                     const InstalledTest& isInstalled,
                                                     const ItemTest& isStoreItem) {
  if (!address || !isStoreItem || !isStoreItem(*address)) return std::nullopt;
  const std::string id = StoreService::idIn(*address);
  // An unset placed never equals the id, so only a page button serving this very id holds the
  // offer back.
  if (id.empty() || placed == id || isInstalled(id)) return std::nullopt;
  return id;
}

void StoreOfferModel::update() {
  // The current tab may have changed without its id announcing it (a space switched in).
  if (Tab* current = browser_ ? browser_->current() : nullptr; current != tab_) return follow();
  std::optional<std::string> id;
  if (tab_)
    id = offerFor(tab_->address(), tab_->storePlaced(),
                  [this](const std::string& extension) { return manager_.isInstalled(extension); }, isStoreItem_);
  // Without an offered id this is false, whatever the manager is busy with.
  const bool running = id && manager_.busy() == id;
  // Each value is set only when it differs, as update() also runs for changes that leave the offer
  // alone.
  if (offered() != id) offered.set(id);
  if (adding() != running) adding.set(running);
}

void StoreOfferModel::add() {
  if (offered()) manager_.installFromStore(*offered(), true);
}

}  // namespace tolva
