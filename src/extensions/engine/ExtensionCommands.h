#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "extensions/engine/ExtensionCall.h"
#include "extensions/engine/ExtensionShortcut.h"

namespace tolva {

class ExtensionActions;
class ExtensionContexts;

// chrome.commands: the keyboard shortcuts extensions declare. The window asks commandFor() with every key
// press before the page gets it; press() runs what it found: the extension's button for
// "_execute_action", commands.onCommand otherwise. When two extensions want one shortcut, the one loaded
// first keeps it.
class ExtensionCommands : public ExtensionApi {
 public:
  struct Found {
    std::string extensionId;
    std::string name;
  };

  ExtensionCommands(ExtensionContexts& contexts, ExtensionEvents& events, ExtensionActions& actions);

  bool answers(const std::string& space) const override { return space == "commands"; }
  void call(const ExtensionCall& call, ExtensionReply reply) override;

  std::optional<Found> commandFor(const ShortcutKey& press) const;
  // Runs the command in the tab (as tabs.Tab describes it; null when there is none). False when nothing
  // answered it.
  bool press(const Found& command, const nlohmann::json& tab);
  // Both at once: true when the key was an extension's and the page must not get it.
  bool handleKey(const ShortcutKey& press, const nlohmann::json& tab);

 private:
  ExtensionContexts& contexts_;
  ExtensionEvents& events_;
  ExtensionActions& actions_;
};

}  // namespace tolva
