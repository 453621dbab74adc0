/*
 * Turns bench requests about tabs into calls on the host and answers with JSON. Most commands find
 * their tab through tabFor, answer noTab if there is none, act on the host and reply with the
 * tab's record as it stands right then. Loading is not awaited by open or go; wait does that by
 * polling on the bench's timer until the tab settles or a deadline passes. Sleep answers from the
 * host's callback instead.
 */
#include "bench/BenchTabs.h"

#include <glib.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "bench/Bench.h"
#include "bench/BenchHost.h"
#include "bench/BenchRoom.h"
#include "bench/BenchServer.h"

using nlohmann::json;

namespace tolva {

namespace {

// Text of nothing but blanks gives an empty string, which url then refuses.
std::string trim(const std::string& text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

std::string lower(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes beyond ASCII have where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Decides which typed hosts get http instead of https. Case does not matter, and the dot in
// ".localhost" matters: "app.localhost" matches, "mylocalhost" does not.
bool localHost(const std::string& host) {
  const std::string name = lower(host);
  auto endsWith = [&](const std::string& tail) {
    return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
  };
  return name == "localhost" || endsWith(".localhost") || name == "127.0.0.1" || name == "0.0.0.0" ||
         name.rfind("192.168.", 0) == 0;
}

double monotonic() { return static_cast<double>(g_get_monotonic_time()) / 1e6; }


}  // namespace

std::optional<std::string> BenchTabs::url(const std::optional<std::string>& given) {
  if (!given) return std::nullopt;
  const std::string text = trim(*given);
  if (text.empty() || text.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
  auto scheme = text.find("://");
  if (scheme != std::string::npos) {
    const std::string name = lower(text.substr(0, scheme));
    if (name != "http" && name != "https" && name != "file" && name != "about" && name != "data") return std::nullopt;
    return text;
  }
  // These two schemes come without "//", so the test above misses them. Six characters are enough
  // to hold the longer one, "about:".
  const std::string head = lower(text.substr(0, 6));
  if (head.rfind("about:", 0) == 0 || head.rfind("data:", 0) == 0) return text;
  const std::string host = text.substr(0, text.find_first_of(":/?#"));
  if (host.empty()) return std::nullopt;
  return (localHost(host) ? "http://" : "https://") + text;
}

void BenchTabs::tabs(Bench& bench, const json&, const Reply& reply) {
  // Written straight to text: with ten thousand tabs, a tree of values costs the main loop ten times more.
  const auto ids = bench.host()->tabs();
  const auto active = bench.host()->activeTab();
  std::string text = "{\"tabs\":[";
  // Room for about 320 bytes a tab is set aside so that the text seldom has to be copied while it
  // grows; longer records still fit, as the string grows by itself.
  text.reserve(ids.size() * 320 + 16);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) text += ',';
    bench.writeTabRecord(text, ids[i], active && *active == ids[i]);
  }
  text += "]}";
  reply(BenchServer::written(std::move(text)));
}

void BenchTabs::open(Bench& bench, const json& request, const Reply& reply) {
  auto address = url(Bench::text(request, "url"));
  if (!address) {
    reply({{"error", "open needs a url"}});
    return;
  }
  const std::string id = bench.host()->openBenchTab(*address);
  bench.makeRoom(id);
  reply(bench.tabRecord(id));
}

void BenchTabs::go(Bench& bench, const json& request, const Reply& reply) {
  auto id = bench.tabFor(request);
  if (!id) {
    reply(Bench::noTab(request));
    return;
  }
  auto address = url(Bench::text(request, "url"));
  if (!address) {
    reply({{"error", "go needs a url"}});
    return;
  }
  // The record below is read straight after this call, so it may still show the tab before the new
  // page has loaded.
  bench.host()->go(*id, *address);
  reply(bench.tabRecord(*id));
}

void BenchTabs::closeTab(Bench& bench, const std::string& id) {
  BenchHost* host = bench.host();
  if (!host) return;
  // The page is looked up by the tab's id, so this has to happen while the host still has the tab.
  if (bench.hasRoom()) bench.room().release(host->builtPage(id));
  host->close(id);
}

void BenchTabs::close(Bench& bench, const json& request, const Reply& reply) {
  BenchHost* host = bench.host();
  if (Bench::text(request, "id") == "all") {
    // The ids are gathered first and closed afterwards, so that the host's list does not change
    // while it is being walked. Tabs the bench did not open are left alone.
    std::vector<std::string> benchTabs;
    for (const auto& id : host->tabs()) {
      auto state = host->tab(id);
      if (state && state->bench) benchTabs.push_back(id);
    }
    for (const auto& id : benchTabs) closeTab(bench, id);
    reply({{"closed", benchTabs.size()}});
    return;
  }
  auto id = bench.tabFor(request);
  if (!id) {
    reply(Bench::noTab(request));
    return;
  }
  auto state = host->tab(*id);
  if (!state || !state->bench) {
    reply({{"error", "not a bench tab — only tabs the bench opened can be closed from here"}});
    return;
  }
  closeTab(bench, *id);
  reply({{"closed", 1}});
}

// Looks at the tab every 100 ms. The load is tested before the deadline, so a loaded tab gets its
// normal answer even when the deadline has already passed. A tab that has gone, or has no address
// yet, counts as not loaded and ends in a timeout.
void BenchTabs::waitForLoad(Bench& bench, const std::string& id, double deadline, const Reply& reply) {
  BenchHost* host = bench.host();
  auto state = host ? host->tab(id) : std::nullopt;
  if (state && !state->loading && !state->address.empty()) {
    // The tab gets another 250 ms to settle, and its state is then read anew so that a failure's
    // title and code reach the record.
    bench.later(250, [&bench, id, reply] {
      if (!bench.host()) return;
      json record = bench.tabRecord(id);
      auto settled = bench.host()->tab(id);
      if (settled && settled->failureTitle) {
        record["failure"] = *settled->failureTitle;
        record["failureCode"] = settled->failureCode.value_or(0);
      }
      reply(record);
    });
    return;
  }
  if (monotonic() >= deadline) {
    json record = bench.tabRecord(id);
    record["timeout"] = true;
    reply(record);
    return;
  }
  bench.later(100, [&bench, id, deadline, reply] { waitForLoad(bench, id, deadline, reply); });
}

void BenchTabs::wait(Bench& bench, const json& request, const Reply& reply) {
  auto id = bench.tabFor(request);
  if (!id) {
    reply(Bench::noTab(request));
    return;
  }
  double seconds = Bench::number(request, "seconds").value_or(20.0);
  if (!std::isfinite(seconds)) seconds = Bench::maxWait();
  // A negative number puts the deadline in the past: the tab is looked at once, and one still
  // loading is answered with a timeout straight away.
  seconds = std::clamp(seconds, -1.0, Bench::maxWait());
  waitForLoad(bench, *id, monotonic() + seconds, reply);
}

void BenchTabs::sleep(Bench& bench, const json& request, const Reply& reply) {
  auto id = bench.tabFor(request);
  if (!id) {
    reply(Bench::noTab(request));
    return;
  }
  // The host may call back after the bench has gone, so the token is checked before the captured
  // bench reference is touched.
  std::weak_ptr<int> alive = bench.token();
  const std::string tab = *id;
  bench.host()->sleep(tab, [&bench, alive, tab, reply](const std::string& said) {
    if (alive.expired()) return;
    auto state = bench.host() ? bench.host()->tab(tab) : std::nullopt;
    // Whether the tab sleeps is read from its state, not from the host's message; a tab that has
    // gone counts as awake.
    reply({{"said", said}, {"asleep", state && state->asleep}});
  });
}

void BenchTabs::select(Bench& bench, const json& request, const Reply& reply) {
  auto id = bench.tabFor(request);
  if (!id) {
    reply(Bench::noTab(request));
    return;
  }
  bench.host()->select(*id);
  reply(bench.tabRecord(*id));
}

}  // namespace tolva
