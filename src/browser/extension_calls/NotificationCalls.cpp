/*
 * Posts and withdraws desktop notifications for extensions. The id sent to the notification center
 * carries the extension's id in front, while the extension only ever sees its own part, so create
 * and clear must build it the same way.
 */
#include "browser/extension_calls/NotificationCalls.h"

#include <glib.h>

#include "browser/extension_calls/BrowserCall.h"
#include "browser/extension_models/NotificationCenter.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"

using nlohmann::json;

namespace tolva {

namespace {

// A notification's id in the desktop's list: two extensions' "a" never meet.
std::string desktopId(const BrowserCall& call, const std::string& own) { return call.extensionId + "." + own; }

// A value that isn't text falls back just like a missing one.
std::string text(const json& options, const char* key, const std::string& otherwise) {
  const auto found = options.find(key);
  return found != options.end() && found->is_string() ? found->get<std::string>() : otherwise;
}

}  // namespace

// GLib's uuid is lowercase, so an uppercase copy is made; both strings are ours to free.
std::string NotificationCalls::randomId() {
  gchar* uuid = g_uuid_string_random();
  gchar* upper = g_ascii_strup(uuid, -1);
  std::string id = upper;
  g_free(upper);
  g_free(uuid);
  return id;
}

void NotificationCalls::call(const BrowserCall& call, ExtensionReply reply) {
  const json& args = call.args;
  if (call.api == "notifications.create") {
    const bool named = call.first().is_string();
    const std::string id = named ? call.first().get<std::string>() : newId_();
    // The id is optional: the options come second after a text id, and first without one. An id
    // with nothing after it gives null, which becomes empty options on the next line.
    const json& given = named ? (args.size() >= 2 ? args[1] : json()) : call.first();
    const json options = given.is_object() ? given : json::object();
    const std::string& name = call.context.extension().name();
    center_.post({desktopId(call, id), text(options, "title", name), name, text(options, "message", "")});
    return reply(id, std::nullopt);
  }
  if (call.api == "notifications.clear") {
    if (call.first().is_string()) center_.withdraw(desktopId(call, call.first().get<std::string>()));
    return reply(true, std::nullopt);
  }
  if (call.api == "notifications.getAll") return reply(json::object(), std::nullopt);
  if (call.api == "notifications.getPermissionLevel") return reply("granted", std::nullopt);
  // False says that no notification was updated.
  if (call.api == "notifications.update") return reply(false, std::nullopt);
  reply(nullptr, call.api + " isn't available in Tolva");
}

}  // namespace tolva
