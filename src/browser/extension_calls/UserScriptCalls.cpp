/*
 * Maps each userScripts call to one operation on the files in the calling extension's folder.
 * Nothing is held between calls: a UserScriptFiles is made for the caller's folder each time.
 * Reads reply with what they found, writes with null.
 */
#include "browser/extension_calls/UserScriptCalls.h"

#include "extensions/UserScriptFiles.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"

using nlohmann::json;

namespace tolva {

void UserScriptCalls::call(const BrowserCall& call, ExtensionReply reply) {
  const UserScriptFiles files(call.context.extension().folder());
  try {
    if (call.api == "userScripts.file") return reply(files.file(call.first()), std::nullopt);
    if (call.api == "userScripts.list") return reply(files.list(), std::nullopt);
    if (call.api == "userScripts.save") {
      files.save(call.first());
      return reply(nullptr, std::nullopt);
    }
    if (call.api == "userScripts.world") {
      files.configureWorld(call.first());
      return reply(nullptr, std::nullopt);
    }
    if (call.api == "userScripts.worlds") return reply(files.worlds(), std::nullopt);
  } catch (const UserScriptFiles::Failure& failure) {
    return reply(nullptr, std::string(failure.what()));
  }
  reply(nullptr, call.api + " isn't available in Tolva");
}

}  // namespace tolva
