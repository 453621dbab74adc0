#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sigc++/connection.h>

#include "core/Published.h"

namespace tolva {

class Browser;
class ExtensionManager;
class Tab;

// The small bar over the page that offers to add the extension whose store item page the current tab
// shows: offered while the page is a store item page holding an extension id, the page's own add button
// does not serve that id already, and the extension is not installed. It follows the current tab, its
// address and placed button, and the manager's installed list and running install.
class StoreOfferModel {
 public:
  using ItemTest = std::function<bool(std::string_view url)>;
  using InstalledTest = std::function<bool(const std::string& id)>;
  StoreOfferModel(ExtensionManager& manager, ItemTest isStoreItem);
  ~StoreOfferModel();
  StoreOfferModel(const StoreOfferModel&) = delete;
  StoreOfferModel& operator=(const StoreOfferModel&) = delete;

  void attach(Browser* browser);

  // The id the bar offers; none hides it.
  Published<std::optional<std::string>> offered;
  // Its own install is running: "Adding…" and a ring in place of the button.
  Published<bool> adding{false};

  // The bar's "Add": the store install of the offered id, asking first.
  void add();

  // The decision, without the models: which id a tab at `address` with `placed` offers.
  static std::optional<std::string> offerFor(const std::optional<std::string>& address,
                                             const std::optional<std::string>& placed,
                                             const InstalledTest& isInstalled, const ItemTest& isStoreItem);

 private:
  void follow();
  void update();

  ExtensionManager& manager_;
  ItemTest isStoreItem_;
  Browser* browser_ = nullptr;
  Tab* tab_ = nullptr;
  sigc::connection managerChanged_, activeChanged_, addressChanged_, placedChanged_;
};

}  // namespace tolva
