/*
 * Turns facts about the machine and its screens into the JSON that the chrome.system getInfo calls
 * return. `call` fetches the facts anew for each request and hands them to the static builders,
 * which keep no state and can be used on their own. An api name outside the four is answered with
 * the dispatcher's unavailable error.
 */
#include "browser/extension_calls/SystemInfoCalls.h"

#include <string>

#include "browser/extension_calls/BrowserCall.h"
#include "browser/extension_calls/BrowserCallDispatcher.h"

using nlohmann::json;

namespace tolva {

namespace {

json area(const ScreenFacts::Area& a) {
  return {{"left", a.left}, {"top", a.top}, {"width", a.width}, {"height", a.height}};
}

// A laptop's own panel by the connector the kernel gives it; without a connector the first screen is
// taken for it.
bool internal(const ScreenFacts& screen, std::size_t position) {
  // No connector name is known here, so the position decides: screen 0 counts as the laptop's
  // panel, screen 1 does not.
  if (screen.connector.empty()) return position == 0;
  // Only the start is compared, since a number follows: "eDP-1" is internal, while "DP-1" and
  // "HDMI-A-1" are not.
  for (const char* start : {"eDP", "LVDS", "DSI"})
    if (screen.connector.starts_with(start)) return true;
  return false;
}

}  // namespace

json SystemInfoCalls::cpuInfo(const MachineFacts& facts) {
  return {{"numOfProcessors", facts.processors}, {"archName", facts.arch},     {"modelName", facts.model},
          {"features", json::array()},           {"processors", json::array()}, {"temperatures", json::array()}};
}

json SystemInfoCalls::memoryInfo(const MachineFacts& facts) {
  // Without the kernel's estimate, half of the memory is given as available.
  const double available = facts.availableBytes.value_or(facts.memoryBytes / 2);
  return {{"capacity", facts.memoryBytes}, {"availableCapacity", available}};
}

json SystemInfoCalls::displayInfo(const std::vector<ScreenFacts>& screens) {
  json out = json::array();
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const ScreenFacts& screen = screens[i];
    // The id is the position in this list, so it can name another screen once screens are added or
    // removed. The dpi takes 96 as scale 1: a scale of 1.5 gives 144.
    out.push_back({{"id", std::to_string(i)},
                   {"name", screen.name},
                   {"isPrimary", i == 0},
                   {"isInternal", internal(screen, i)},
                   {"isEnabled", true},
                   {"dpiX", screen.scale * 96.0},
                   {"dpiY", screen.scale * 96.0},
                   {"rotation", 0},
                   {"bounds", area(screen.bounds)},
                   {"workArea", area(screen.workArea)}});
  }
  return out;
}

void SystemInfoCalls::call(const BrowserCall& call, ExtensionReply reply) {
  if (call.api == "system.cpu.getInfo") return reply(cpuInfo(machine_()), std::nullopt);
  if (call.api == "system.memory.getInfo") return reply(memoryInfo(machine_()), std::nullopt);
  if (call.api == "system.storage.getInfo") return reply(json::array(), std::nullopt);
  // Without a source of screens the list is empty. `machine_` has no such test above and must be
  // set.
  if (call.api == "system.display.getInfo") return reply(displayInfo(screens_ ? screens_() : std::vector<ScreenFacts>{}), std::nullopt);
  reply(nullptr, BrowserCallDispatcher::unavailable(call.api));
}

}  // namespace tolva
