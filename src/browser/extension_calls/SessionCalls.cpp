/*
 * Answers session, top-site and reading-list calls from the browser's closed tabs and history,
 * keeping no state of its own besides the clock. A call is unpacked and passed to one method that
 * tests the member names in turn, so a browser and plain arguments are enough to get the same
 * answers. The two static helpers only build JSON from what they are given.
 */
#include "browser/extension_calls/SessionCalls.h"

#include <algorithm>
#include <map>

#include "browser/Browser.h"
#include "core/Clock.h"
#include "core/UrlBits.h"
#include "places/History.h"

using nlohmann::json;

namespace tolva {

// The time stamp is that of the call, in the wall clock's units cut to a whole number, so all
// entries of one answer share it.
json SessionCalls::sessionEntry(const TabListModel::ClosedTab& closed, std::int64_t now) {
  return {{"lastModified", now},
          {"tab",
           {{"sessionId", closed.id},
            {"url", closed.url},
            {"title", closed.title},
            {"index", closed.index},
            {"windowId", 1},
            {"active", false},
            {"pinned", false},
            {"highlighted", false},
            {"incognito", false},
            {"selected", false},
            {"discarded", false},
            {"autoDiscardable", true},
            {"groupId", -1}}}};
}

json SessionCalls::topSites(const History& history) {
  struct Site {
    std::size_t entries = 0;
    std::size_t firstSeen = 0;
    json shown;
  };
  std::map<std::string, Site> sites;
  std::size_t seen = 0;
  for (const auto& trace : history.traces("")) {
    const std::string host = UrlBits::host(trace.url);
    if (host.empty()) continue;
    // An entry is made only at a host's first trace; later ones just raise its count. Traces of a,
    // b, a, c, b give a 2 entries and rank 0, b 2 and rank 1, c 1 and rank 2, so the order is a,
    // b, c.
    auto [site, fresh] = sites.try_emplace(host);
    if (fresh) {
      // The newest entry of the host shows it: traces come newest first.
      site->second.firstSeen = seen++;
      site->second.shown = {{"url", trace.url}, {"title", trace.title}};
    }
    ++site->second.entries;
  }
  std::vector<const Site*> order;
  // The pointers lead into the map, which must not change from here on.
  for (const auto& [host, site] : sites) order.push_back(&site);
  // Ties keep the order of their newest visit, so the answer does not depend on the map's.
  std::sort(order.begin(), order.end(), [](const Site* a, const Site* b) {
    return a->entries != b->entries ? a->entries > b->entries : a->firstSeen < b->firstSeen;
  });
  json out = json::array();
  for (const Site* site : order) {
    if (out.size() >= topSiteLimit) break;
    out.push_back(site->shown);
  }
  return out;
}

void SessionCalls::call(const BrowserCall& call, ExtensionReply reply) {
  answer(call.browser, call.api, call.args, std::move(reply));
}

void SessionCalls::answer(Browser& browser, const std::string& api, const json& args, ExtensionReply reply) const {
  // Choosing between an element and a temporary makes a copy, which this reference keeps alive to
  // the end of the method.
  const json& first = args.is_array() && !args.empty() ? args[0] : json();
  const auto now = static_cast<std::int64_t>(clock_.wallNow());

  if (api == "sessions.getRecentlyClosed") {
    // Used when `maxResults` is missing or not a whole number; a limit of 0 gives an empty list.
    std::int64_t limit = 25;
    if (first.is_object() && first.contains("maxResults") && first["maxResults"].is_number_integer())
      limit = std::max<std::int64_t>(first["maxResults"].get<std::int64_t>(), 0);  // negative: nothing
    const auto& closed = browser.tabList.closedTabs();
    json out = json::array();
    // Walks from the back of the list, the same end from which a restore without an id takes its
    // tab.
    for (auto it = closed.rbegin(); it != closed.rend() && static_cast<std::int64_t>(out.size()) < limit; ++it)
      out.push_back(sessionEntry(*it, now));
    return reply(out, std::nullopt);
  }
  if (api == "sessions.getDevices") return reply(json::array(), std::nullopt);
  if (api == "sessions.restore") {
    const auto& closed = browser.tabList.closedTabs();
    if (closed.empty()) return reply(nullptr, std::string(nothingToRestore));
    // A copy, because the reply still reads it after the reopen, which may change the list.
    TabListModel::ClosedTab chosen = closed.back();
    if (first.is_string()) {
      const auto found = std::find_if(closed.begin(), closed.end(),
                                      [&](const TabListModel::ClosedTab& tab) { return tab.id == first.get<std::string>(); });
      // An id that matches no closed tab leaves the choice at the last one.
      if (found != closed.end()) chosen = *found;
    }
    browser.reopen(chosen);
    return reply({{"lastModified", now},
                  {"tab", {{"url", chosen.url}, {"title", chosen.title}, {"index", chosen.index}, {"windowId", 1}}}},
                 std::nullopt);
  }
  if (api == "topSites.get") return reply(browser.history ? topSites(*browser.history) : json::array(), std::nullopt);
  if (api == "readingList.query") return reply(json::array(), std::nullopt);
  // The query has to be tested before this prefix, which would match it too and refuse it.
  if (api.starts_with("readingList.")) return reply(nullptr, std::string(noReadingList));
  reply(nullptr, api + " isn't available in Tolva");
}

}  // namespace tolva
