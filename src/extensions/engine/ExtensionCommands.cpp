/*
 * Turns key presses into extension commands and lists an extension's commands for getAll. A key is
 * compared with the shortcuts of the loaded contexts, in load order, and the first match is run,
 * either as a press of the action button or as an onCommand event. No shortcut table is kept, so
 * loading or unloading an extension already counts for the next key.
 */
#include "extensions/engine/ExtensionCommands.h"

#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionActions.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"

namespace tolva {

ExtensionCommands::ExtensionCommands(ExtensionContexts& contexts, ExtensionEvents& events, ExtensionActions& actions)
    : contexts_(contexts), events_(events), actions_(actions) {}

void ExtensionCommands::call(const ExtensionCall& call, ExtensionReply reply) {
  const auto context = contexts_.context(call.sender.extensionId);
  if (!context) return reply(nullptr, std::string("Extension context invalidated."));
  if (call.sender.contentScript()) return reply(nullptr, std::string("commands is not available to content scripts."));
  if (call.method != "getAll") return reply(nullptr, "Error in invocation of commands." + call.method + ": No matching signature.");
  nlohmann::json all = nlohmann::json::array();
  for (const auto& command : context->extension().commands()) {
    // A shortcut another extension holds is not this one's.
    std::string shortcut;
    // When two extensions suggest the same key, the one loaded later lists its command with an
    // empty shortcut, because this is the search a key press uses and it finds the other one
    // first.
    if (auto press = ExtensionShortcut::parse(command.shortcut)) {
      auto owner = commandFor(*press);
      if (owner && owner->extensionId == context->id() && owner->name == command.name)
        shortcut = ExtensionShortcut::text(*press);
    }
    all.push_back({{"name", command.name}, {"description", command.description}, {"shortcut", shortcut}});
  }
  reply(std::move(all), std::nullopt);
}

std::optional<ExtensionCommands::Found> ExtensionCommands::commandFor(const ShortcutKey& press) const {
  for (const auto& context : contexts_.contexts())
    for (const auto& command : context->extension().commands())
      if (auto shortcut = ExtensionShortcut::parse(command.shortcut); shortcut && *shortcut == press)
        return Found{context->id(), command.name};
  return std::nullopt;
}

// Found holds only texts, so the command is looked up again; an extension unloaded since the
// search gives false.
bool ExtensionCommands::press(const Found& command, const nlohmann::json& tab) {
  const auto context = contexts_.context(command.extensionId);
  if (!context) return false;
  for (const auto& declared : context->extension().commands()) {
    if (declared.name != command.name) continue;
    if (declared.pressesAction()) return actions_.press(command.extensionId, tab);
    // The grant precedes the event, so it is recorded before a listener hears of the command. A
    // null tab skips the grant, and the event then carries null as its second argument.
    if (tab.is_object() && tab.contains("id") && tab["id"].is_number_integer() && tab.contains("url") &&
        tab["url"].is_string() && context->has("activeTab"))
      actions_.activeTabs().grant(command.extensionId, tab["id"].get<int>(), tab["url"].get<std::string>());
    events_.dispatch(command.extensionId, "commands.onCommand",
                     nlohmann::json::array({command.name, tab.is_null() ? nlohmann::json() : tab}));
    return true;
  }
  return false;
}

bool ExtensionCommands::handleKey(const ShortcutKey& key, const nlohmann::json& tab) {
  const auto found = commandFor(key);
  // A false from the action's press passes through, so the key then counts as not taken.
  return found && press(*found, tab);
}

}  // namespace tolva
