#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "extensions/engine/ExtensionActions.h"
#include "extensions/engine/ExtensionActiveTabs.h"
#include "extensions/engine/ExtensionAlarms.h"
#include "extensions/engine/ExtensionCommands.h"
#include "extensions/engine/ExtensionDatabases.h"
#include "extensions/engine/ExtensionI18n.h"
#include "extensions/engine/ExtensionMenus.h"
#include "extensions/engine/ExtensionPermissions.h"
#include "extensions/engine/ExtensionScripting.h"
#include "extensions/engine/RegisteredContentScripts.h"
#include "extensions/engine/ExtensionStorage.h"
#include "extensions/engine/ExtensionTabRegistry.h"
#include "extensions/engine/ExtensionTabsApi.h"
#include "extensions/engine/ExtensionWindowsApi.h"

namespace tolva {

// The namespaces storage, alarms, permissions, i18n, actions, commands, menus and scripting together, over
// one folder of extension databases.
// The engine routes calls to all(), gives pages pageData() and calls erase() when an extension is removed.
class ExtensionApis {
 public:
  ExtensionApis(ExtensionContexts& contexts, ExtensionEvents& events, Clock& clock, std::filesystem::path folder,
                bool testRun, std::function<std::vector<std::string>()> acceptLanguages = {},
                ExtensionTabRegistry* tabs = nullptr);

  std::vector<ExtensionApi*> all() {
    return {&storage_, &alarms_, &permissions_, &i18n_, &actions_, &commands_, &menus_, &scripting_, &tabsApi_, &windowsApi_};
  }
  // The browser's tab ids, for the namespaces that take a tab (the registry's, unless a test gives others).
  void setTabIds(ExtensionTabIds* tabs) {
    actions_.setTabIds(tabs);
    scripting_.setTabIds(tabs);
  }
  static void pageData(const ExtensionContext& context, nlohmann::json& data) { ExtensionI18n::pageData(context, data); }
  // The extension was removed (after it was unloaded): its stored items and alarms go.
  void erase(const std::string& id) { storage_.erase(id); }

  ExtensionStorage& storage() { return storage_; }
  ExtensionAlarms& alarms() { return alarms_; }
  ExtensionDatabases& databases() { return databases_; }
  ExtensionActions& actions() { return actions_; }
  ExtensionCommands& commands() { return commands_; }
  ExtensionMenus& menus() { return menus_; }
  ExtensionScripting& scripting() { return scripting_; }
  RegisteredContentScripts& registeredScripts() { return registeredScripts_; }
  // The engine's registry, or one of its own when none was given (tests of single namespaces).
  ExtensionTabRegistry& tabs() { return tabs_; }

 private:
  std::unique_ptr<ExtensionTabRegistry> ownTabs_;
  ExtensionTabRegistry& tabs_;
  ExtensionDatabases databases_;
  RegisteredContentScripts registeredScripts_;
  ExtensionStorage storage_;
  ExtensionAlarms alarms_;
  ExtensionPermissions permissions_;
  ExtensionI18n i18n_;
  ExtensionActiveTabs activeTabs_;
  ExtensionActions actions_;
  ExtensionCommands commands_;
  ExtensionMenus menus_;
  ExtensionScripting scripting_;
  ExtensionTabsApi tabsApi_;
  ExtensionWindowsApi windowsApi_;
};

}  // namespace tolva
