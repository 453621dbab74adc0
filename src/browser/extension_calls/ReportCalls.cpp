/*
 * Passes two kinds of message on: error texts to the owner's report, and popup choices to the
 * popups store. Both reply with null and no error, whatever the arguments were.
 */
#include "browser/extension_calls/ReportCalls.h"

#include "browser/extension_models/ActionPopups.h"
#include "browser/extension_models/ExtensionManager.h"

using nlohmann::json;

namespace tolva {

void ReportCalls::call(const BrowserCall& call, ExtensionReply reply) {
  if (call.api == "debug.error") {
    const json& text = call.first();
    // The error list is the installed extension's; a context the engine knows by its key maps to it.
    call.owner.report(text.is_string() ? text.get<std::string>() : "?", call.owner.recordOf(call.extensionId)
                                                                           .value_or(call.extensionId));
    return reply(nullptr, std::nullopt);
  }
  if (call.api == "action.popup") {
    const json& path = call.first();
    std::optional<long long> index;
    // The second argument is optional; one that is not a whole number, such as 2.5 or the text
    // "2", leaves the index unset.
    if (call.args.is_array() && call.args.size() > 1 && call.args[1].is_number_integer())
      index = call.args[1].get<long long>();
    // The tab ids are fetched at each call, so the index is passed along with the tabs open at
    // that moment.
    popups_.set(call.extensionId, path.is_string() ? path.get<std::string>() : std::string(), index,
                openTabs_ ? openTabs_() : std::vector<std::string>());
    return reply(nullptr, std::nullopt);
  }
  reply(nullptr, call.api + " isn't available in Tolva");
}

}  // namespace tolva
