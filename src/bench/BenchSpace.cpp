/*
 * Carries out one space action, then reports in two stages. The main state is read right after the
 * action, while the store ids are added after a delay. When records are wanted, the stores of
 * spaces being erased are then queried one by one, and the reply goes out after the last. An
 * unknown or empty action changes nothing and still gets the report.
 */
#include "bench/BenchSpace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "bench/Bench.h"
#include "bench/BenchHost.h"

using nlohmann::json;

namespace tolva {

// A missing index and an unusable one both give nullopt, so a caller that treats them differently
// must check for the key itself. Text such as "2" and fractions such as 1.5 are refused.
std::optional<int> BenchSpace::position(const json& request) {
  auto it = request.find("index");
  if (it == request.end()) return std::nullopt;
  std::int64_t index = 0;
  if (it->is_number_integer()) index = it->get<std::int64_t>();
  else if (it->is_number_unsigned() && it->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
    index = static_cast<std::int64_t>(it->get<std::uint64_t>());
  else return std::nullopt;
  // Out of an int's reach: out of range.
  if (index <= std::numeric_limits<int>::min() || index > std::numeric_limits<int>::max()) return std::nullopt;
  // Index 3 becomes position 2. The list's length is not checked here, and 0 comes out as -1.
  return static_cast<int>(index - 1);
}

namespace {

// The part of the report read right after the action.
json stateNow(BenchHost& host) {
  json spaces = json::array();
  for (const auto& space : host.spaces())
    spaces.push_back({{"name", space.name}, {"id", space.id}, {"downloads", space.downloads}, {"shared", space.shared}});
  json parked = json::array();
  for (const auto& [id, count] : host.parkedTabs()) parked.push_back({{id, count}});
  return {{"on", host.flag(BenchHost::Flag::usesSpaces).value_or(false)},
          {"current", host.currentSpaceName()},
          {"spaces", spaces},
          {"parked", parked},
          {"tabs", host.tabs().size()},
          {"making", host.makingSpace()},
          {"swipe", host.spaceSwipe()},
          {"pages", host.pageStores()}};
}

// Visits the erasing ids one after another, then replies.
struct Records {
  BenchHost* host;
  std::vector<std::string> ids;
  // Index of the next id to ask for; equal to the size of ids once all have been asked.
  size_t next = 0;
  json out = json::object();
  json report;
  BenchSpace::Reply reply;
};

// Each callback starts the next query and holds the shared records, which keeps them alive between
// answers. With two ids, next goes 0, 1, 2, and the call that finds 2 sends the reply.
void nextRecords(const std::shared_ptr<Records>& records) {
  if (records->next >= records->ids.size()) {
    records->report["erasingRecords"] = records->out;
    records->reply(records->report);
    return;
  }
  // The counter moves on before the query, so a callback that runs immediately already sees the
  // following id.
  const std::string id = records->ids[records->next++];
  records->host->storeRecords(id, [records, id](std::optional<std::vector<std::string>> lines) {
    // A store that gives no lines is left out of the result, and the walk goes on.
    if (lines) records->out[id] = *lines;
    nextRecords(records);
  });
}

}  // namespace

void BenchSpace::space(Bench& bench, const json& request, const Reply& reply) {
  BenchHost& host = *bench.host();
  const std::string action = Bench::text(request, "action").value_or("");
  const double dx = Bench::number(request, "dx").value_or(-120);
  if (action == "new") {
    auto fresh = Bench::boolean(request, "fresh");
    // The second argument is the opposite of "fresh", so leaving the key out passes true.
    host.addSpace(Bench::text(request, "name").value_or("Test"), !fresh.value_or(false));
  } else if (action == "go") {
    const bool given = request.contains("index");
    // Without an index this goes to the first space; with an unusable one it goes nowhere.
    auto index = given ? position(request) : std::optional<int>(0);
    if (index) host.goToSpace(*index);
  } else if (action == "delete") {
    host.deleteCurrentSpace();
  } else if (action == "move") {
    if (auto index = position(request)) host.moveCurrentSpace(*index);
  } else if (action == "swipe" || action == "hold") {
    // The two actions differ only in the last argument: true for "swipe", false for "hold".
    host.swipeSpaces(std::isfinite(dx) ? dx : -120, action == "swipe");
  } else if (action == "release") {
    host.releaseSwipe();
  }
  json report = stateNow(host);
  BenchHost* served = &host;
  const bool wantsRecords = Bench::boolean(request, "records").value_or(false);
  // The report and reply are captured by value because this function has returned by the time the
  // callback runs.
  bench.later(storesAfterMs, [&bench, served, report, wantsRecords, reply]() mutable {
    // If the bench has a different host by now, the old pointer is only compared, not followed,
    // and no reply is sent.
    if (bench.host() != served) return;
    const auto stores = served->storeIDs();
    report["stores"] = stores;
    const auto erasing = served->erasingSpaces();
    if (!wantsRecords || erasing.empty()) {
      reply(report);
      return;
    }
    auto records = std::make_shared<Records>();
    records->host = served;
    // Only erasing ids whose store is still listed are asked. If none is, the walk ends at once
    // with an empty "erasingRecords".
    for (const auto& id : erasing)
      if (std::find(stores.begin(), stores.end(), id) != stores.end()) records->ids.push_back(id);
    records->report = report;
    records->reply = reply;
    nextRecords(records);
  });
}

}  // namespace tolva
