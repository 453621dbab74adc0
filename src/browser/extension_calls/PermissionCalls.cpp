/*
 * Checks permission requests against the extension's manifest and keeps what was granted in the
 * grants store. A request first has to name only permissions the manifest lists, then is either
 * granted at once or handed to the owner as a question whose answer arrives later through a
 * callback. Removing and listing go straight to the store, keyed by the extension id.
 */
#include "browser/extension_calls/PermissionCalls.h"

#include <algorithm>
#include <set>

#include "browser/extension_models/ExtensionManager.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"

using nlohmann::json;

namespace tolva {

namespace {

// The names of an argument that is a list of texts; anything else is no names.
std::vector<std::string> names(const json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const auto& item : value) {
    // A single item that is not text empties the result: a list of "tabs" and 5 gives no names,
    // not just "tabs".
    if (!item.is_string()) return {};
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

std::string PermissionCalls::questionText(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) {
    if (!text.empty()) text += ", ";
    std::string spaced = name;
    // "downloads.open" and "tabs" become "downloads open, tabs".
    std::replace(spaced.begin(), spaced.end(), '.', ' ');
    text += spaced;
  }
  return text;
}

void PermissionCalls::call(const BrowserCall& call, ExtensionReply reply) {
  if (call.api == "permissions.granted") return reply(grants_.list(call.extensionId), std::nullopt);
  if (call.api == "permissions.request") return request(call, std::move(reply));
  if (call.api == "permissions.remove") {
    const auto gone = names(call.first());
    grants_.remove({gone.begin(), gone.end()}, call.extensionId);
    return reply(true, std::nullopt);
  }
  reply(nullptr, call.api + " isn't available in Tolva");
}

void PermissionCalls::request(const BrowserCall& call, ExtensionReply reply) {
  // An argument that is no list of texts gives no names, which passes both checks below: nothing
  // is granted and the reply is true.
  const auto wanted = names(call.first());
  const json& manifest = call.context.extension().manifest();
  std::set<std::string> allowed;
  for (const char* list : {"permissions", "optional_permissions"})
    for (auto& name : ExtensionGrants::manifestList(manifest, list)) allowed.insert(std::move(name));
  for (const auto& name : wanted)
    if (!allowed.count(name)) return reply(nullptr, std::string(notInManifest));
  const auto& free = ExtensionGrants::withoutQuestion();
  // One name that needs a question puts the whole request to the person, the free names included,
  // so the answer covers all of them or none.
  if (std::all_of(wanted.begin(), wanted.end(), [&](const std::string& name) { return free.count(name) > 0; })) {
    grants_.grant(wanted, call.extensionId);
    return reply(true, std::nullopt);
  }
  // The stored list is read again once the person answers: it may have changed meanwhile.
  call.owner.askForMoreAccess(call.context, questionText(wanted),
                              [this, alive = lifetime_.token(), wanted, id = call.extensionId, reply](bool yes) {
                                // The token is tested before any member is touched, since the
                                // answer can come after this object is gone; that case replies
                                // false, like a refusal.
                                if (alive.expired() || !yes) return reply(false, std::nullopt);
                                grants_.grant(wanted, id);
                                reply(true, std::nullopt);
                              });
}

}  // namespace tolva
