/*
 * Routes a native message from an extension to the BrowserCallGroup plugged in for its api name.
 * The path is fixed: answer checks the sender and the message shape, run applies the window,
 * context and permission gates, and hand finds the answerer and builds the BrowserCall. Names are
 * matched against a static index in which the first hit wins. Refusals and results travel through
 * one reply, which answer folds into an object with either "error" or "value". The dispatcher
 * holds the groups as raw pointers, so a group answers only between being plugged and being
 * unplugged.
 */
#include "browser/extension_calls/BrowserCallDispatcher.h"

#include <exception>
#include <vector>

#include "browser/extension_calls/BrowserCall.h"
#include "browser/extension_calls/BrowserCallGroup.h"
#include "browser/extension_models/ExtensionManager.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"

using nlohmann::json;

namespace tolva {

namespace {

using Group = BrowserCallDispatcher::Group;

// One rule of the index, tried in turn by groupOf. The name points at a string literal, so entries
// own nothing.
struct IndexEntry {
  const char* name;
  bool prefix;  // every name that begins with it
  Group group;
};

// Every api name the browser takes, in the order they are compared.
const std::vector<IndexEntry>& index() {
  // Built on the first call and shared by later ones; the static guard makes the lambda run once.
  static const std::vector<IndexEntry> entries = [] {
    std::vector<IndexEntry> out;
    auto names = [&out](Group group, std::initializer_list<const char*> list) {
      for (const char* name : list) out.push_back({name, false, group});
    };
    // Prefix rules let a whole family through without listing it, so the group behind one has to
    // cope with endings it does not know.
    auto prefix = [&out](Group group, const char* start) { out.push_back({start, true, group}); };
    names(Group::bookmarks, {"bookmarks.getTree", "bookmarks.getSubTree", "bookmarks.getChildren", "bookmarks.get",
                             "bookmarks.getRecent", "bookmarks.search", "bookmarks.create", "bookmarks.update",
                             "bookmarks.move", "bookmarks.remove", "bookmarks.removeTree"});
    names(Group::history, {"history.search", "history.getVisits", "history.addUrl", "history.deleteUrl",
                           "history.deleteRange", "history.deleteAll"});
    names(Group::downloads, {"downloads.download", "downloads.search", "downloads.open", "downloads.show",
                             "downloads.showDefaultFolder", "downloads.erase", "downloads.pause", "downloads.resume",
                             "downloads.cancel", "downloads.removeFile", "downloads.getFileIcon"});
    names(Group::sidePanel, {"sidePanel.setOptions", "sidePanel.getOptions", "sidePanel.setPanelBehavior",
                             "sidePanel.getPanelBehavior", "sidePanel.open"});
    names(Group::offscreen, {"offscreen.createDocument", "offscreen.closeDocument", "offscreen.hasDocument"});
    names(Group::fontSettings, {"fontSettings.getFontList", "fontSettings.getFont", "fontSettings.getDefaultFontSize",
                                "fontSettings.getDefaultFixedFontSize", "fontSettings.getMinimumFontSize"});
    // "fontSettings.setFont" is in no exact list and lands here, while "fontSettings.getFont" was
    // matched by name above.
    prefix(Group::fontSettings, "fontSettings.set");
    prefix(Group::fontSettings, "fontSettings.clear");
    // A group may span namespaces: "i18n.detectLanguage" is answered by management, yet the
    // permission gate still looks at "i18n", the text before the first dot.
    names(Group::management, {"management.getSelf", "management.get", "management.getAll", "management.setEnabled",
                              "management.uninstallSelf", "i18n.detectLanguage"});
    names(Group::contexts, {"runtime.getContexts"});
    names(Group::notifications, {"notifications.create", "notifications.clear", "notifications.getAll",
                                 "notifications.getPermissionLevel", "notifications.update"});
    names(Group::speech, {"tts.speak", "tts.stop", "tts.pause", "tts.resume", "tts.isSpeaking", "tts.getVoices"});
    names(Group::background, {"background.wake", "background.loadedBefore", "background.revive"});
    names(Group::reports, {"debug.error", "action.popup"});
    names(Group::userScripts, {"userScripts.file", "userScripts.list", "userScripts.save", "userScripts.world",
                               "userScripts.worlds"});
    names(Group::permissions, {"permissions.granted", "permissions.request", "permissions.remove"});
    names(Group::tabExtras, {"tabs.describe", "tabs.move", "tabs.discard", "tabs.activate", "search.query",
                             "idle.queryState", "idle.getAutoLockDelay", "power.requestKeepAwake",
                             "power.releaseKeepAwake", "power.reportActivity"});
    names(Group::browsingData, {"browsingData.settings"});
    prefix(Group::browsingData, "browsingData.");
    names(Group::sessions, {"sessions.getRecentlyClosed", "sessions.getDevices", "sessions.restore", "topSites.get",
                            "readingList.query", "readingList.addEntry", "readingList.removeEntry",
                            "readingList.updateEntry"});
    names(Group::systemInfo, {"system.cpu.getInfo", "system.memory.getInfo", "system.storage.getInfo",
                              "system.display.getInfo"});
    names(Group::tabGroups, {"tabGroups.query", "tabGroups.get", "tabGroups.update", "tabGroups.move"});
    names(Group::webAuth, {"identity.launchWebAuthFlow"});
    names(Group::identity, {"identity.getProfileUserInfo", "identity.removeCachedAuthToken",
                            "identity.clearAllCachedAuthTokens", "identity.getAuthToken"});
    // run hands names under "setting." to the settings group before it consults the index, so
    // these three rules serve direct callers of groupOf.
    prefix(Group::settings, "setting.get:");
    prefix(Group::settings, "setting.set:");
    prefix(Group::settings, "setting.clear:");
    prefix(Group::fileSystem, "fileSystem.");
    return out;
  }();
  return entries;
}

// "system.cpu.getInfo" gives "system". Without a dot, find returns npos and the whole name comes
// back; an empty name stays empty.
std::string spaceOf(const std::string& name) { return name.substr(0, name.find('.')); }

}  // namespace

BrowserCallDispatcher::BrowserCallDispatcher(ExtensionManager& owner, Defaults& defaults)
    : owner_(owner), grants_(defaults) {}

// Plugging a group twice replaces the earlier answerer. A null pointer erases the entry instead of
// being stored, because hand calls through whatever it finds in the map.
void BrowserCallDispatcher::plug(Group group, BrowserCallGroup* answerer) {
  if (answerer)
    groups_[group] = answerer;
  else
    groups_.erase(group);
}

std::optional<Group> BrowserCallDispatcher::groupOf(const std::string& api) {
  // Exact entries need the full name: "bookmarks.getTreeX" matches nothing and ends up refused as
  // unavailable.
  for (const auto& entry : index())
    if (entry.prefix ? api.starts_with(entry.name) : api == entry.name) return entry.group;
  return std::nullopt;
}

std::optional<std::string> BrowserCallDispatcher::permissionFor(const std::string& space) {
  // Keyed by namespace, not by group: topSites and readingList share the sessions group but each
  // needs its own permission. A namespace missing from this table passes the permission gate in
  // run, so adding a restricted one to the index means adding it here too.
  static const std::map<std::string, std::string> needs = {
      {"bookmarks", "bookmarks"},       {"history", "history"},         {"downloads", "downloads"},
      {"sessions", "sessions"},         {"topSites", "topSites"},       {"browsingData", "browsingData"},
      {"readingList", "readingList"},   {"userScripts", "userScripts"}, {"identity", "identity"},
  };
  const auto found = needs.find(space);
  if (found == needs.end()) return std::nullopt;
  return found->second;
}

void BrowserCallDispatcher::answer(const json& message, const ExtensionSender& sender,
                                   std::function<void(json reply)> done) {
  // Only the engine's bridge says who sent it: a content script, or a page that is not the extension's
  // own, is never answered, whatever the message claims.
  const std::string own = "chrome-extension://" + sender.extensionId + "/";
  if (sender.contentScript() || sender.extensionId.empty() || !sender.url.starts_with(own)) {
    done({{"error", ownPagesOnly}});
    return;
  }
  // The order of the tests matters: looking up a key that a const json object lacks is undefined,
  // so contains has to come before the type check.
  if (!message.is_object() || !message.contains("api") || !message["api"].is_string()) {
    done({{"error", notACall}});
    return;
  }
  // Missing or malformed arguments do not refuse the call; they become an empty array, for which
  // BrowserCall::first gives null.
  const json args = message.contains("args") && message["args"].is_array() ? message["args"] : json::array();
  run(message["api"].get<std::string>(), args, sender,
      [done = std::move(done)](json value, std::optional<std::string> error) {
        // An error wins over a value passed with it. A success without a result still sends
        // "value", holding null.
        if (error)
          done({{"error", *error}});
        else
          done({{"value", std::move(value)}});
      });
}

void BrowserCallDispatcher::run(const std::string& api, const json& args, const ExtensionSender& sender,
                                ExtensionReply reply) {
  // Has to come first, since hand dereferences the browser pointer without checking it again.
  if (!owner_.browser()) return reply(nullptr, std::string(noWindow));
  auto context = owner_.runningContext(sender.extensionId);
  if (!context) return reply(nullptr, std::string(noContext));
  // From here on the context's own id is used, both for the grants and for the group, rather than
  // the sender's.
  const std::string& id = context->id();
  const json& manifest = context->extension().manifest();

  // A settings call is gated by the namespace of the setting, not by "setting":
  // "setting.get:privacy.services.passwordSavingEnabled" has its colon at 11, which leaves
  // "privacy" as the permission to look for. Without a colon the namespace is empty and the call
  // is refused.
  if (api.starts_with(settingPrefix)) {
    const size_t colon = api.find(':');
    const std::string name = colon == std::string::npos ? std::string() : api.substr(colon + 1);
    const std::string space = spaceOf(name);
    if (space.empty() || !grants_.granted(id, manifest).count(space)) return reply(nullptr, neverAsked(space));
    return hand(Group::settings, api, args, id, *context, std::move(reply));
  }
  // Checked by itself because permissionFor has no entry for "tabs"; tabs.move and the other tabs
  // members pass without that permission.
  if (api == "tabs.describe" && !context->has("tabs")) return reply(nullptr, neverAsked("tabs"));
  // Comes before the index lookup, so an unknown "bookmarks.foo" is refused for the missing
  // permission first, and as unavailable once that is granted.
  if (auto permission = permissionFor(spaceOf(api)); permission && !grants_.granted(id, manifest).count(*permission))
    return reply(nullptr, neverAsked(*permission));
  const auto group = groupOf(api);
  if (!group) return reply(nullptr, unavailable(api));
  hand(*group, api, args, id, *context, std::move(reply), sender.userGesture);
}

void BrowserCallDispatcher::hand(Group group, const std::string& api, const json& args, const std::string& id,
                                 ExtensionContext& context, ExtensionReply reply, bool userGesture) {
  const auto answerer = groups_.find(group);
  if (answerer == groups_.end()) return reply(nullptr, unavailable(api));
  // The api name, arguments and id are copied in, but the context, browser and owner are
  // references, and the call itself ends with this function. A group that answers later must copy
  // what it needs.
  BrowserCall call{api, args, id, context, *owner_.browser(), owner_, userGesture};
  try {
    // The reply is passed as a copy, not moved, so that the handler below still has one to call.
    answerer->second->call(call, reply);
  } catch (const std::exception& error) {
    // Only a group that failed before it answered gets here: its reply was not called.
    reply(nullptr, std::string(error.what()));
  }
}

}  // namespace tolva
