#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <sigc++/signal.h>

#include "core/Lifetime.h"
#include "extensions/StoreInstallDelegate.h"

namespace tolva {

class Defaults;
class StorePackages;

// Keeping store extensions up to date: at most once in 20 hours (checked at start, no timer) the store's
// service is asked about each store-installed extension; a newer version is fetched, checked, unpacked
// and handed to the manager, which asks again only when it wants more than the recorded permissions.
// Nothing about updates is shown; failures after a newer version was announced go to the log.
class StoreUpdater {
 public:
  static constexpr const char* checkedKey = "extensions.checked";  // seconds since the epoch
  static constexpr double intervalSeconds = 72000;

  StoreUpdater(StoreInstallDelegate& delegate, StorePackages& packages, std::string language);

  // Whether a check is due at `now` after the one recorded (none: the distant past).
  static bool due(std::optional<double> lastChecked, double now);
  // The version an update answer offers: the first <updatecheck …> tag's version when its status is
  // "ok"; nothing otherwise.
  static std::optional<std::string> offeredVersion(std::string_view answer);

  // When due: stamps the check first, then starts an update of every store-installed extension.
  // Answers whether it started.
  bool checkForUpdates(Defaults& store, double now);
  void update(const StoreInstallDelegate::Record& record);

  // Each update's end: the id and whether a new version was put in place.
  sigc::signal<void(const std::string& id, bool applied)> ended;

 private:
  void offered(const StoreInstallDelegate::Record& record, const std::string& version);
  void fail(const std::string& id, const std::string& why);

  StoreInstallDelegate& delegate_;
  StorePackages& packages_;
  std::string language_;
  Lifetime lifetime_;
};

}  // namespace tolva
