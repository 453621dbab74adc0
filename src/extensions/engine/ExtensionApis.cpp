/*
 * Builds the extension API objects over shared databases, active-tab grants and one tab registry.
 * Members are initialized in the header's declaration order, so a member passed to another's
 * constructor must be declared before it.
 */
#include "extensions/engine/ExtensionApis.h"

namespace tolva {

ExtensionApis::ExtensionApis(ExtensionContexts& contexts, ExtensionEvents& events, Clock& clock, std::filesystem::path folder,
                             bool testRun, std::function<std::vector<std::string>()> acceptLanguages,
                             ExtensionTabRegistry* tabs)
    : ownTabs_(tabs ? nullptr : std::make_unique<ExtensionTabRegistry>()),
      tabs_(tabs ? *tabs : *ownTabs_),
      databases_(std::move(folder)),
      registeredScripts_(contexts, databases_),
      storage_(contexts, databases_, events, clock),
      alarms_(contexts, databases_, events, clock, testRun),
      permissions_(contexts, events, &databases_),
      i18n_(contexts, std::move(acceptLanguages)),
      actions_(contexts, events, activeTabs_),
      commands_(contexts, events, actions_),
      menus_(contexts, events, activeTabs_),
      scripting_(contexts, activeTabs_),
      tabsApi_(contexts, events, tabs_),
      windowsApi_(contexts, events, tabs_) {
  // Done in the body because setTabIds calls into actions_ and scripting_, which are constructed
  // by then.
  setTabIds(&tabs_);
  scripting_.setRegistered(&registeredScripts_);
}

}  // namespace tolva
