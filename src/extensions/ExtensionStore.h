#pragma once
#include <string>

#include "extensions/StoreInstaller.h"
#include "extensions/StorePackages.h"
#include "extensions/StoreRelay.h"
#include "extensions/StoreUpdater.h"

namespace tolva {

class Defaults;

// Everything of the store in one place for the composition root: the packages (service address from
// the settings), installs, updates and the store page relay's rules, all on the one manager delegate.
class ExtensionStore {
 public:
  ExtensionStore(StoreInstallDelegate& delegate, const ExtensionsFolder& folder, const Defaults& settings,
                 bool testRun, const std::string& language);

  StorePackages& packages() { return packages_; }
  StoreInstaller& installer() { return installer_; }
  StoreUpdater& updater() { return updater_; }
  const StoreRelay& relay() const { return relay_; }

 private:
  StorePackages packages_;
  StoreInstaller installer_;
  StoreUpdater updater_;
  StoreRelay relay_;
};

}  // namespace tolva
