/*
 * Wires the store's parts together from one delegate, one folder and the settings.
 */
#include "extensions/ExtensionStore.h"

namespace tolva {

// packages_ has to be declared first, because installer_ and updater_ are constructed with it.
ExtensionStore::ExtensionStore(StoreInstallDelegate& delegate, const ExtensionsFolder& folder,
                               const Defaults& settings, bool testRun, const std::string& language)
    : packages_(folder, StoreService::fromSettings(settings, testRun)),
      installer_(delegate, packages_, testRun, language),
      updater_(delegate, packages_, language),
      relay_(StoreRelay::fromSettings(settings)) {}

}  // namespace tolva
