#include "browser/extension_calls/ManagementCalls.h"

#include "browser/extension_calls/BrowserCall.h"
#include "browser/extension_models/ExtensionManager.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"

using nlohmann::json;

namespace tolva {

json ManagementCalls::record(const std::string& id, const ExtensionContext& context) {
  const Extension& extension = context.extension();
  // The manifest's own short name: the name is not put in its place.
  const json& manifest = extension.manifest();
  const auto shortName = manifest.find("short_name");
  return {
      {"id", id},
      {"name", extension.name()},
      {"shortName", shortName != manifest.end() && shortName->is_string() ? shortName->get<std::string>() : ""},
      {"version", extension.version()},
      {"description", extension.description()},
      {"enabled", true},
      {"type", "extension"},
      // Extensions loaded from a folder carry ids that begin "local-".
      {"installType", id.starts_with("local-") ? "development" : "normal"},
      {"mayDisable", true},
      {"offlineEnabled", true},
      {"isApp", false},
      {"hostPermissions", json::array()},
      {"permissions", json::array()},
  };
}

void ManagementCalls::call(const BrowserCall& call, ExtensionReply reply) {
  const std::string& api = call.api;
  // Whatever id management.get is given, the caller sees only itself.
  if (api == "management.getSelf" || api == "management.get") return reply(record(call.extensionId, call.context), std::nullopt);
  if (api == "management.getAll") {
    // As in Chrome, the other installed extensions are seen only by one that asked for "management".
    if (!call.context.has("management")) return reply(json::array({record(call.extensionId, call.context)}), std::nullopt);
    json all = json::array();
    for (const auto& installed : call.owner.installed()) {
      if (auto running = call.owner.context(installed.id)) {
        all.push_back(record(installed.id, *running));
        continue;
      }
      json off = record(installed.id, call.context);
      off["name"] = installed.name;
      off["shortName"] = installed.name;
      off["version"] = installed.version;
      off["description"] = "";
      off["enabled"] = false;
      all.push_back(std::move(off));
    }
    return reply(std::move(all), std::nullopt);
  }
  if (api == "management.setEnabled" || api == "management.uninstallSelf") return reply(nullptr, std::string(inSettings));
  if (api == "i18n.detectLanguage")
    return reply(detect_(call.first().is_string() ? call.first().get<std::string>() : ""), std::nullopt);
  reply(nullptr, api + " isn't available in Tolva");
}

}  // namespace tolva
