/*
 * Closes or opens the host's peek and answers with its address, which is empty after closing.
 */
#include "bench/BenchPeek.h"

#include "bench/Bench.h"
#include "bench/BenchHost.h"

namespace tolva {

void BenchPeek::peek(Bench& bench, const nlohmann::json& request, const Reply& reply) {
  BenchHost& host = *bench.host();
  auto url = Bench::text(request, "url");
  if (url && *url == "close") {
    host.closePeek();
    reply({{"peek", ""}});
    return;
  }
  // The order matters: the host is asked to open only with an address and a current tab.
  if (!url || !host.activeTab() || !host.openPeek(*url)) {
    reply({{"error", "peek needs a tab in front and an address"}});
    return;
  }
  reply({{"peek", host.peekAddress()}});
}

}  // namespace tolva
