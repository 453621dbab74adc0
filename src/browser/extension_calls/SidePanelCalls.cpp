/*
 * Opens extension pages as tabs and remembers, per extension, the chosen path, the press choice
 * and the tabs opened. Calls fill the first two; opening resolves the path, builds the address and
 * records the new tab through a weak pointer, so the record does not keep the tab alive. Unloading
 * uses those records to close the panels and leaves the path and press choice in place.
 */
#include "browser/extension_calls/SidePanelCalls.h"

#include "browser/Browser.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"
#include "pages/Tab.h"

using nlohmann::json;

namespace tolva {

std::optional<std::string> SidePanelCalls::pagePath(const ExtensionContext& context) const {
  // A stored path wins over the manifest for as long as it is kept.
  if (auto stored = paths_.find(context.id()); stored != paths_.end()) return stored->second;
  const json& manifest = context.extension().manifest();
  const auto panel = manifest.find("side_panel");
  if (panel == manifest.end() || !panel->is_object()) return std::nullopt;
  const auto path = panel->find("default_path");
  if (path == panel->end() || !path->is_string()) return std::nullopt;
  return path->get<std::string>();
}

std::string SidePanelCalls::pageUrl(const ExtensionContext& context, const std::string& path) {
  const auto first = path.find_first_not_of('/');
  // For "/ui/panel.html/" the first kept character is at 1 and the last at 13, so 13 characters
  // remain: "ui/panel.html". A path of slashes alone gives the base address itself.
  const std::string inner = first == std::string::npos ? std::string() : path.substr(first, path.find_last_not_of('/') - first + 1);
  return context.baseUrl() + inner;
}

bool SidePanelCalls::open(ExtensionContext& context, Browser& browser) {
  const auto path = pagePath(context);
  if (!path) return false;
  auto tab = browser.openTab(pageUrl(context, *path), Focus::select, Placement::afterCurrent, nullptr);
  if (tab) {
    auto& list = opened_[context.id()];
    // Tabs that are gone are dropped at each opening, so the list does not grow with every panel
    // ever opened.
    std::erase_if(list, [](const Opened& opened) { return opened.tab.expired(); });
    list.push_back({&browser, tab});
  }
  return true;
}

void SidePanelCalls::extensionUnloading(ExtensionContext& context) {
  const auto found = opened_.find(context.id());
  if (found == opened_.end()) return;
  // The list is moved out and its entry erased before any tab closes, so the loop does not depend
  // on the map while closing runs other code.
  const auto list = std::move(found->second);
  opened_.erase(found);
  for (const auto& opened : list) {
    // A tab already gone gives null and is skipped, and its browser pointer is then not used.
    auto tab = opened.tab.lock();
    // Only a tab still showing the extension's page is its panel; one navigated elsewhere is the person's.
    if (tab && context.owns(tab->address().value_or(""))) opened.browser->close(*tab);
  }
}

void SidePanelCalls::call(const BrowserCall& call, ExtensionReply reply) {
  const json& first = call.first();
  if (call.api == "sidePanel.setOptions") {
    // Options without a text path leave the stored one as it was.
    if (first.is_object())
      if (auto path = first.find("path"); path != first.end() && path->is_string())
        paths_[call.extensionId] = path->get<std::string>();
    return reply(nullptr, std::nullopt);
  }
  if (call.api == "sidePanel.getOptions")
    return reply({{"enabled", true}, {"path", pagePath(call.context).value_or("")}}, std::nullopt);
  if (call.api == "sidePanel.setPanelBehavior") {
    if (first.is_object())
      if (auto on = first.find("openPanelOnActionClick"); on != first.end() && on->is_boolean()) {
        // Only an explicit false switches the press off; a missing or non-boolean flag changes
        // nothing.
        if (on->get<bool>())
          onPress_.insert(call.extensionId);
        else
          onPress_.erase(call.extensionId);
      }
    return reply(nullptr, std::nullopt);
  }
  if (call.api == "sidePanel.getPanelBehavior")
    return reply({{"openPanelOnActionClick", opensOnPress(call.extensionId)}}, std::nullopt);
  if (call.api == "sidePanel.open") {
    open(call.context, call.browser);
    return reply(nullptr, std::nullopt);
  }
  reply(nullptr, call.api + " isn't available in Tolva");
}

}  // namespace tolva
