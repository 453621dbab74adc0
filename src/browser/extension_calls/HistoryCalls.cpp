/*
 * Serves the history calls of extensions from the browser's store, which call hands to answer.
 * Searching and listing visits go through the store's traces, while deleting walks its raw
 * records, so entries that are not listed are reached too. Deletions gather keys first and forget
 * them afterwards, because forgetting changes the collection being walked. Times are seconds
 * inside and milliseconds towards the extension.
 */
#include "browser/extension_calls/HistoryCalls.h"

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

#include "browser/Browser.h"
#include "core/Clock.h"
#include "core/UrlBits.h"

using nlohmann::json;

namespace tolva {

namespace {

constexpr double day = 86400;

// The first argument's entry as seconds since 1970, from milliseconds; none when it is not a number.
std::optional<double> secondsAt(const json& query, const char* key) {
  // 1700000000000 milliseconds become 1700000000 seconds.
  if (!query.contains(key) || !query[key].is_number()) return std::nullopt;
  return query[key].get<double>() / 1000;
}

std::string textAt(const json& query, const char* key) {
  return query.contains(key) && query[key].is_string() ? query[key].get<std::string>() : std::string();
}

// Every stored record in the span, listed or not.
std::vector<std::string> keysBetween(const History& store, double start, double end) {
  // Both ends of the span are included. The keys are copies, so the caller can forget records
  // while going through them.
  std::vector<std::string> keys;
  for (const auto& [key, visit] : store.visits())
    if (visit.last >= start && visit.last <= end) keys.push_back(key);
  return keys;
}

// The hidden root records of the hosts that no other record is left for.
std::vector<std::string> orphanedRoots(const History& store, const std::set<std::string>& hosts) {
  // Call this after the deleted pages are forgotten, or they would still count as others. A hidden
  // root is told by its empty title and a key without "/"; one other record of the host keeps all
  // its roots.
  std::vector<std::string> out;
  for (const auto& host : hosts) {
    // Records without a host would otherwise all be taken for one site.
    if (host.empty()) continue;
    std::vector<std::string> roots;
    bool others = false;
    for (const auto& [key, visit] : store.visits()) {
      if (UrlBits::host(visit.url) != host) continue;
      if (visit.title.empty() && key.find('/') == std::string::npos)
        roots.push_back(key);
      else
        others = true;
    }
    if (!others) out.insert(out.end(), roots.begin(), roots.end());
  }
  return out;
}

}  // namespace

json HistoryCalls::historyItem(const History::Trace& trace) {
  return {{"id", trace.key},         {"url", trace.url},        {"title", trace.title},
          {"lastVisitTime", trace.last * 1000}, {"visitCount", trace.count}, {"typedCount", 0}};
}

json HistoryCalls::visitItem(const History::Trace& trace) {
  // With one record per address there is one visit to give, so its id can be constant.
  return {{"id", trace.key}, {"visitId", "1"}, {"visitTime", trace.last * 1000}, {"referringVisitId", "0"},
          {"transition", "link"}};
}

void HistoryCalls::call(const BrowserCall& call, ExtensionReply reply) {
  if (!call.browser.history) return reply(nullptr, call.api + " isn't available in Tolva");
  answer(*call.browser.history, call.api, call.args, std::move(reply));
}

void HistoryCalls::answer(History& store, const std::string& api, const json& args, ExtensionReply reply) const {
  // Missing or malformed arguments become an empty object, so each member below falls back to its
  // defaults.
  const json query = args.is_array() && !args.empty() && args[0].is_object() ? args[0] : json::object();
  const std::string member = api.substr(api.find('.') + 1);

  if (member == "search") {
    // Without a startTime the search covers the last 24 hours: at 1000000 seconds it starts from
    // 913600.
    const double start = secondsAt(query, "startTime").value_or(clock_.wallNow() - day);
    const double end = secondsAt(query, "endTime").value_or(std::numeric_limits<double>::infinity());
    // A negative limit asks for nothing.
    const std::int64_t limit = query.contains("maxResults") && query["maxResults"].is_number_integer()
                                   ? std::max<std::int64_t>(query["maxResults"].get<std::int64_t>(), 0)
                                   : 100;
    json out = json::array();
    for (const auto& trace : store.traces(textAt(query, "text"))) {
      // The limit counts matches inside the span, not records looked at, and 0 stops before the
      // first.
      if (static_cast<std::int64_t>(out.size()) >= limit) break;
      if (trace.last >= start && trace.last <= end) out.push_back(historyItem(trace));
    }
    return reply(out, std::nullopt);
  }
  if (member == "getVisits") {
    const std::string url = textAt(query, "url");
    json out = json::array();
    for (const auto& trace : store.traces(""))
      if (trace.url == url) out.push_back(visitItem(trace));
    return reply(out, std::nullopt);
  }
  if (member == "addUrl") {
    // The store itself keeps only http and https pages.
    const std::string url = textAt(query, "url");
    if (!url.empty() && UrlBits::absolute(url)) store.record(url, "");
    return reply(nullptr, std::nullopt);
  }
  if (member == "deleteUrl") {
    const std::string url = textAt(query, "url");
    std::vector<std::string> keys;
    for (const auto& [key, visit] : store.visits())
      if (visit.url == url) keys.push_back(key);
    std::set<std::string> hosts;
    for (const auto& key : keys) {
      // The host has to be read before forget, as at() would throw once the record is gone.
      hosts.insert(UrlBits::host(store.visits().at(key).url));
      store.forget(key);
    }
    // A site's untitled root record exists only through visits to its pages: with the last of them gone,
    // it would still tell the site was visited.
    for (const auto& key : orphanedRoots(store, hosts)) store.forget(key);
    return reply(nullptr, std::nullopt);
  }
  if (member == "deleteRange") {
    // A missing time counts as 0, so without an endTime nothing after the start of 1970 is
    // deleted.
    for (const auto& key : keysBetween(store, secondsAt(query, "startTime").value_or(0), secondsAt(query, "endTime").value_or(0)))
      store.forget(key);
    return reply(nullptr, std::nullopt);
  }
  if (member == "deleteAll") {
    store.clear();
    return reply(nullptr, std::nullopt);
  }
  reply(nullptr, api + " isn't available in Tolva");
}

}  // namespace tolva
