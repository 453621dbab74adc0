#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "extensions/engine/ExtensionAlarms.h"
#include "extensions/engine/ExtensionDatabases.h"
#include "extensions/engine/ExtensionI18n.h"
#include "extensions/engine/ExtensionPermissions.h"
#include "extensions/engine/ExtensionStorage.h"
#include "extensions/engine/ExtensionTabRegistry.h"
#include "extensions/engine/ExtensionTabsApi.h"
#include "extensions/engine/ExtensionWindowsApi.h"

namespace tolva {

// The namespaces storage, alarms, permissions and i18n together, over one folder of extension databases.
// The engine routes calls to all(), gives pages pageData() and calls erase() when an extension is removed.
class ExtensionApis {
 public:
  ExtensionApis(ExtensionContexts& contexts, ExtensionEvents& events, Clock& clock, std::filesystem::path folder,
                bool testRun, std::function<std::vector<std::string>()> acceptLanguages = {},
                ExtensionTabRegistry* tabs = nullptr);

  std::vector<ExtensionApi*> all() { return {&storage_, &alarms_, &permissions_, &i18n_, &tabsApi_, &windowsApi_}; }
  static void pageData(const ExtensionContext& context, nlohmann::json& data) { ExtensionI18n::pageData(context, data); }
  // The extension was removed (after it was unloaded): its stored items and alarms go.
  void erase(const std::string& id) { storage_.erase(id); }

  ExtensionStorage& storage() { return storage_; }
  ExtensionAlarms& alarms() { return alarms_; }
  ExtensionDatabases& databases() { return databases_; }
  // The engine's registry, or one of its own when none was given (tests of single namespaces).
  ExtensionTabRegistry& tabs() { return tabs_; }

 private:
  std::unique_ptr<ExtensionTabRegistry> ownTabs_;
  ExtensionTabRegistry& tabs_;
  ExtensionDatabases databases_;
  ExtensionStorage storage_;
  ExtensionAlarms alarms_;
  ExtensionPermissions permissions_;
  ExtensionI18n i18n_;
  ExtensionTabsApi tabsApi_;
  ExtensionWindowsApi windowsApi_;
};

}  // namespace tolva
