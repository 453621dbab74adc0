/*
 * Reads a browsingData call into one Removal and carries it out. browsingData.remove brings its
 * own dictionary of data keys, while a per-type member has one made from its name, so both go
 * through the same parsing. Website data is removed first by the SiteDataRemover; its completion
 * callback then forgets history if asked and sends the reply. The lifetime token keeps that
 * callback from touching the browser once this object is gone.
 */
#include "browser/extension_calls/BrowsingDataCalls.h"

#include <glib.h>

#include <cctype>

#include "browser/Browser.h"
#include "browser/extension_models/ExtensionManager.h"
#include "places/History.h"
#include "platform/SiteDataRemover.h"

using nlohmann::json;

namespace tolva {

namespace {

// The host of an origin in its percent-encoded form; "" for text without one.
std::string hostOf(const std::string& origin) {
  // Text that is not an absolute URI, such as a bare "example.com", fails to parse and counts as
  // having no host.
  GUri* uri = g_uri_parse(origin.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return "";
  const char* host = g_uri_get_host(uri);
  // Copied before the unref, because the host text belongs to the URI object.
  std::string out = host ? host : "";
  g_uri_unref(uri);
  for (char& c : out) c = static_cast<char>(g_ascii_tolower(c));
  return out;
}

}  // namespace

json BrowsingDataCalls::settings() {
  json permitted = json::object();
  for (const char* key : {"cache", "cookies", "history", "downloads", "localStorage", "indexedDB", "serviceWorkers",
                          "cacheStorage", "fileSystems", "webSQL"})
    permitted[key] = true;
  return {{"options", {{"since", 0}}}, {"dataToRemove", json::object()}, {"dataRemovalPermitted", permitted}};
}

std::string BrowsingDataCalls::keyOf(const std::string& api) {
  static constexpr std::string_view prefix = "browsingData.remove";
  // The bare "browsingData.remove" has no key in its name. Refusing it also guarantees that key[0]
  // exists below.
  if (!api.starts_with(prefix) || api.size() == prefix.size()) return "";
  std::string key = api.substr(prefix.size());
  // Just the first letter changes, so "removeIndexedDB" gives "indexedDB". The cast is needed
  // because tolower is undefined for negative char values.
  key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
  return key;
}

unsigned BrowsingDataCalls::kindsOf(const std::string& key) {
  using K = SiteDataRemover::Kind;
  // Kinds may overlap, as fetchCache does in "cache" and "cacheStorage"; removal joins them with a
  // bitwise or, so asking for both is harmless.
  static const std::map<std::string, unsigned> table = {
      {"cache", K::diskCache | K::memoryCache | K::fetchCache},
      {"cacheStorage", K::fetchCache},
      {"appcache", K::appCache},
      {"cookies", K::cookies},
      {"localStorage", K::localStorage | K::sessionStorage},
      {"indexedDB", K::indexedDB},
      {"serviceWorkers", K::serviceWorkers},
      {"webSQL", K::webSQL},
      {"fileSystems", K::fileSystems},
  };
  const auto found = table.find(key);
  return found == table.end() ? 0 : found->second;
}

BrowsingDataCalls::Removal BrowsingDataCalls::removal(const json& options, const json& dataToRemove) {
  Removal out;
  if (options.is_object()) {
    // Chrome counts in milliseconds: 1700000000000 becomes 1700000000 seconds. Negative times are
    // raised to 0, which means everything, as does a missing one.
    if (auto since = options.find("since"); since != options.end() && since->is_number())
      out.since = std::max(0.0, since->get<double>() / 1000.0);
    if (auto origins = options.find("origins"); origins != options.end() && origins->is_array()) {
      std::vector<std::string> hosts;
      bool allTexts = true;
      for (const auto& origin : *origins) {
        if (!origin.is_string()) {
          allTexts = false;
          break;
        }
        // A text without a host is left out, but the list still counts as given: hosts can be
        // empty, which differs from none and keeps the removal bound to sites.
        if (auto host = hostOf(origin.get<std::string>()); !host.empty()) hosts.push_back(std::move(host));
      }
      if (allTexts) out.hosts = std::move(hosts);
    }
  }
  if (dataToRemove.is_object())
    for (const auto& [key, wanted] : dataToRemove.items()) {
      if (!wanted.is_boolean() || !wanted.get<bool>()) continue;
      out.kinds |= kindsOf(key);
      // History is no kind of website data, so kindsOf gives 0 for it and this flag carries the
      // request.
      if (key == "history") out.history = true;
    }
  return out;
}

void BrowsingDataCalls::removeHistory(History& history, double since) {
  // Keys are gathered first so that visits() is not changed while it is being walked.
  std::vector<std::string> gone;
  for (const auto& [key, visit] : history.visits())
    if (visit.last >= since) gone.push_back(key);
  // Each forgotten visit writes the file: everything goes in one write.
  if (gone.size() == history.visits().size()) {
    // An empty history reaches this branch too, with nothing to write.
    if (!gone.empty()) history.clear();
    return;
  }
  for (const auto& key : gone) history.forget(key);
}

void BrowsingDataCalls::call(const BrowserCall& call, ExtensionReply reply) {
  if (call.api == "browsingData.settings") return reply(settings(), std::nullopt);
  json dataToRemove;
  if (call.api == "browsingData.remove") {
    dataToRemove = call.args.is_array() && call.args.size() > 1 ? call.args[1] : json::object();
  } else {
    const std::string key = keyOf(call.api);
    dataToRemove = key.empty() ? json::object() : json{{key, true}};
  }
  const Removal removal = BrowsingDataCalls::removal(call.first(), dataToRemove);
  // Taken out of the call because the callback may run after the call object has ended.
  ExtensionManager* owner = &call.owner;
  // History goes once the store has finished, and only while the browser is still there.
  auto finish = [alive = lifetime_.token(), owner, removal, reply]() {
    // With hosts given, history is left alone, as removeHistory can only go by time. The reply is
    // sent in either case.
    if (!alive.expired() && removal.history && !removal.hosts)
      if (Browser* browser = owner->browser(); browser && browser->history) removeHistory(*browser->history, removal.since);
    reply(nullptr, std::nullopt);
  };
  // A request for history alone has no kinds, so it finishes at once without the remover.
  if (!removal.kinds) return finish();
  if (removal.hosts) return remover_.removeForHosts(removal.kinds, *removal.hosts, std::move(finish));
  remover_.removeSince(removal.kinds, removal.since, std::move(finish));
}

}  // namespace tolva
