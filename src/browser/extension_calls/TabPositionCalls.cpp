/*
 * Lets extensions describe, move, discard and activate tabs that they name by position. Each call
 * takes the list of open tabs once and checks every position against it, so a position and its tab
 * belong together. A move then translates the position into an index of the browser's own tab
 * list, which may number the tabs differently.
 */
#include "browser/extension_calls/TabPositionCalls.h"

#include "browser/Browser.h"
#include "browser/extension_calls/BrowserCall.h"
#include "browser/extension_calls/BrowserCallDispatcher.h"
#include "browser/extension_models/ExtensionManager.h"
#include "pages/Tab.h"

using nlohmann::json;

namespace tolva {

namespace {

// The position a value names within `count` tabs; none for anything but an integer in range.
std::optional<std::size_t> position(const json& value, std::size_t count) {
  // The JSON type counts, not the value: 2 passes, 2.0 and "2" do not.
  if (!value.is_number_integer()) return std::nullopt;
  // Unsigned values are read as such, because one above the signed range would turn negative if
  // read as int64.
  if (value.is_number_unsigned()) {
    const auto at = value.get<std::uint64_t>();
    return at < count ? std::optional<std::size_t>(at) : std::nullopt;
  }
  const auto at = value.get<std::int64_t>();
  // The sign is tested before the cast, which would make -1 a huge number.
  return at >= 0 && static_cast<std::uint64_t>(at) < count ? std::optional<std::size_t>(at) : std::nullopt;
}

}  // namespace

json TabPositionCalls::describe(const std::vector<std::shared_ptr<Tab>>& tabs, const json& positions) {
  json out = json::array();
  if (!positions.is_array()) return out;
  for (const auto& value : positions) {
    const auto at = position(value, tabs.size());
    if (!at || !tabs[*at]) {
      // A null keeps the place, so the answers line up with the positions asked for.
      out.push_back(nullptr);
      continue;
    }
    const Tab& tab = *tabs[*at];
    const auto& address = tab.address();
    out.push_back({{"url", address ? ExtensionManager::chromeURL(*address) : std::string()}, {"title", tab.title()}});
  }
  return out;
}

void TabPositionCalls::call(const BrowserCall& call, ExtensionReply reply) {
  const auto tabs = openTabs_ ? openTabs_() : std::vector<std::shared_ptr<Tab>>{};
  if (call.api == "tabs.describe") return reply(describe(tabs, call.first()), std::nullopt);
  if (call.api != "tabs.discard" && call.api != "tabs.move" && call.api != "tabs.activate")
    return reply(nullptr, BrowserCallDispatcher::unavailable(call.api));

  const auto at = position(call.first(), tabs.size());
  if (!at || !tabs[*at]) return reply(nullptr, std::string(noTab));
  Tab& subject = *tabs[*at];
  Browser& browser = call.browser;
  if (call.api == "tabs.move") {
    // A missing or bad target is the last place.
    const json target = call.args.size() > 1 ? call.args[1] : json();
    // `tabs` holds at least the subject here, so size() - 1 can't wrap. With three tabs, a target
    // of 7 gives place 2.
    const std::size_t to = position(target, tabs.size()).value_or(tabs.size() - 1);
    if (const int index = tabs[to] ? browser.tabList.indexOf(*tabs[to]) : -1; index >= 0)
      browser.tabList.move(subject, index);
  } else if (call.api == "tabs.discard") {
    const auto& active = browser.tabList.activeID();
    // The active tab is left awake, and the call still replies without an error.
    if ((!active || *active != subject.id()) && sleep_) sleep_(subject);
  } else {
    browser.tabList.select(subject);
  }
  reply(nullptr, std::nullopt);
}

}  // namespace tolva
