/*
 * Runs one request word against the host and then reports the state that results. Two words act on
 * the little windows already open, and anything else must parse as an address to open. A word that
 * fails to parse is answered with an error before the host is changed, while the other paths share
 * the same report.
 */
#include "bench/BenchLittle.h"

#include <glib.h>

#include "bench/Bench.h"
#include "bench/BenchHost.h"

using nlohmann::json;

namespace tolva {

std::optional<std::string> BenchLittle::absolute(const std::string& text) {
  // A text without a scheme, such as "example.org", is none, because GLib parses absolute
  // addresses only.
  if (text.empty()) return std::nullopt;
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  gchar* written = g_uri_to_string(uri);
  std::string out = written ? written : "";
  g_free(written);
  g_uri_unref(uri);
  return out;
}

std::optional<std::string> BenchLittle::hostOf(const std::string& address) {
  if (address.empty()) return std::nullopt;
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  const char* host = g_uri_get_host(uri);
  std::optional<std::string> out;
  if (host && *host) out = host;
  g_uri_unref(uri);
  return out;
}

void BenchLittle::little(Bench& bench, const json& request, const Reply& reply) {
  BenchHost* host = bench.host();
  const std::string what = Bench::text(request, "what").value_or("");
  if (what == "keep") {
    host->keepLittle();
  } else if (what == "close") {
    host->closeLittle();
  } else {
    auto url = absolute(what);
    if (!url) {
      reply({{"error", "little needs a url, keep or close"}});
      return;
    }
    host->openLittle(*url);
  }
  json tabs = json::array();
  for (const auto& id : host->tabs()) {
    auto state = host->tab(id);
    // A pinned tab reads "PIN example.org"; one without a state or a host reads "blank".
    std::string line = state && state->pinned ? "PIN " : "";
    line += hostOf(state ? state->address : "").value_or("blank");
    tabs.push_back(line);
  }
  std::string active;
  if (auto current = host->activeTab())
    if (auto state = host->tab(*current)) active = hostOf(state->address).value_or("");
  reply({{"littles", host->littles()}, {"tabs", tabs}, {"active", active}});
}

}  // namespace tolva
