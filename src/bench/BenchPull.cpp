/*
 * Plays a sideways pull by queuing it on the bench's timer: an opening event at once, equal moves
 * spread over the duration, a closing event right after the last move, then the reply. The delayed
 * callbacks look the host up again, since it may be gone by then.
 */
#include "bench/BenchPull.h"

#include <algorithm>
#include <cmath>

#include "bench/Bench.h"
#include "bench/BenchHost.h"

namespace tolva {

namespace {

std::string addressOf(const BenchHost& host, const std::string& id) {
  auto tab = host.tab(id);
  return tab ? tab->address : "";
}

}  // namespace

void BenchPull::pull(Bench& bench, const nlohmann::json& request, const Reply& reply) {
  BenchHost& host = *bench.host();
  auto id = host.activeTab();
  auto dx = Bench::number(request, "dx");
  if (!id || !host.builtPage(*id) || !dx) {
    reply({{"error", "pull needs a loaded tab and a distance"}});
    return;
  }
  int steps = 10;
  if (auto it = request.find("steps"); it != request.end() && it->is_number_integer())
    steps = static_cast<int>(std::clamp<long long>(it->get<long long>(), 2, 1000));
  double ms = std::max(1.0, Bench::number(request, "ms").value_or(200));
  // Every step carries the same whole share of the distance.
  double share = std::trunc(*dx / steps);
  std::string before = addressOf(host, *id);
  host.pullEvent(0, 0);
  // With dx 105, ms 200 and 10 steps, share is 10 and the moves fall at 20, 40 and so on to 200
  // ms, 100 in all.
  for (int i = 1; i <= steps; ++i) {
    bool last = i == steps;
    bench.later(static_cast<unsigned>(ms * i / steps), [&bench, share, last] {
      if (!bench.host()) return;
      bench.host()->pullEvent(share, 1);
      if (last) bench.host()->pullEvent(0, 2);
    });
  }
  std::string tab = *id;
  bench.later(static_cast<unsigned>(ms) + settleMs, [&bench, reply, before, tab] {
    reply({{"before", before}, {"after", bench.host() ? addressOf(*bench.host(), tab) : ""}});
  });
}

}  // namespace tolva
