#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "extensions/BrowserMessages.h"
#include "extensions/ExtensionGrants.h"
#include "extensions/engine/ExtensionCall.h"

namespace tolva {

class BrowserCallGroup;
class Defaults;
class ExtensionContext;
class ExtensionManager;

// Answers the chrome.* calls an extension's shim forwards to the browser as one-shot native messages:
// {"api", "args"} in, {"value"} or {"error"} out. It checks the sender and the message, applies the gates
// every namespace shares (a browser window, the permission a namespace needs), and hands the call to the
// group of namespaces its index names. A group nobody answers yet, like a name outside the index, is
// refused as not available.
class BrowserCallDispatcher : public BrowserMessages {
 public:
  // The groups of the index, in the order it is compared.
  enum class Group {
    bookmarks, history, downloads, sidePanel, offscreen, fontSettings, management, contexts, notifications,
    speech, background, reports, userScripts, permissions, tabExtras, browsingData, sessions, systemInfo,
    tabGroups, webAuth, identity, settings, fileSystem,
  };

  static constexpr const char* notACall = "Not a Tolva message";
  static constexpr const char* noWindow = "No browser window";
  static constexpr const char* ownPagesOnly = "Tolva answers these calls only from the extension's own pages and background";
  static constexpr const char* noContext = "Extension context invalidated.";
  static constexpr const char* settingPrefix = "setting.";

  BrowserCallDispatcher(ExtensionManager& owner, Defaults& defaults);

  // The answerer of a group; nullptr takes it out again. It must outlive the dispatcher or be unplugged.
  void plug(Group group, BrowserCallGroup* answerer);

  void answer(const nlohmann::json& message, const ExtensionSender& sender,
              std::function<void(nlohmann::json reply)> done) override;
  // One call past the message check: the gates in their fixed order, then the group.
  void run(const std::string& api, const nlohmann::json& args, const ExtensionSender& sender, ExtensionReply reply);

  // The group the index gives an api name; none outside the index. Settings objects are "setting.get:",
  // "setting.set:" or "setting.clear:" and a setting's name.
  static std::optional<Group> groupOf(const std::string& api);
  // The permission every member of a namespace needs; none for the others.
  static std::optional<std::string> permissionFor(const std::string& space);
  static std::string unavailable(const std::string& api) { return api + " isn't available in Tolva"; }
  static std::string neverAsked(const std::string& permission) {
    return "The extension never asked for \u201c" + permission + "\u201d";
  }

  const ExtensionGrants& grants() const { return grants_; }

 private:
  void hand(Group group, const std::string& api, const nlohmann::json& args, const std::string& id,
            ExtensionContext& context, ExtensionReply reply, bool userGesture = false);

  ExtensionManager& owner_;
  ExtensionGrants grants_;
  std::map<Group, BrowserCallGroup*> groups_;
};

}  // namespace tolva
