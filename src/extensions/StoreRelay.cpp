/*
 * Decides which page addresses count as store item pages, and translates between the page script's
 * JSON and plain values. Hosts are lowercased both when stored and when compared, so letter case
 * never affects a match.
 */
#include "extensions/StoreRelay.h"

#include <glib.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/Defaults.h"
#include "extensions/ExtensionsFolder.h"

namespace tolva {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

StoreRelay::StoreRelay(std::string host, std::string olderHost)
    : host_(lower(std::move(host))), olderHost_(lower(std::move(olderHost))) {}

StoreRelay StoreRelay::fromSettings(const Defaults& store) {
  // A host may carry a port, as in "localhost:8080", but one with a path, query, fragment or space
  // falls back to the default.
  if (auto host = store.string(hostSetting); host && !host->empty() &&
                                              host->find_first_of("/?# ") == std::string::npos)
    return StoreRelay(*host);
  return StoreRelay();
}

bool StoreRelay::isStoreItem(std::string_view url) const {
  GUri* uri = g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return false;
  const char* rawHost = g_uri_get_host(uri);
  std::string host = rawHost ? lower(rawHost) : "";
  // GLib gives -1 when the address names no port, so the host stays bare; "localhost:8080" is
  // rebuilt to match a setting written that way.
  if (const int port = g_uri_get_port(uri); port > 0) host += ":" + std::to_string(port);
  // Copied before the unref, because the returned pointers belong to uri.
  const std::string path = g_uri_get_path(uri) ? g_uri_get_path(uri) : "";
  g_uri_unref(uri);
  if (host.empty()) return false;
  if (host == host_) return true;
  return host == olderHost_ && path.rfind("/webstore", 0) == 0;
}

std::string StoreRelay::storeHome() const { return "https://" + host_ + "/category/extensions"; }

StoreRelay::Message StoreRelay::read(const nlohmann::json& body) {
  Message message;
  if (!body.is_object()) return message;
  // The key's presence alone counts, whatever its value.
  message.add = body.contains("add");
  // The type is tested first because get<std::string> throws on any other JSON type.
  if (auto placed = body.find("placed"); placed != body.end() && placed->is_string() &&
                                         ExtensionsFolder::isStoreId(placed->get<std::string>()))
    message.placed = placed->get<std::string>();
  return message;
}

nlohmann::json StoreRelay::state(const std::vector<std::string>& installed, const std::optional<std::string>& busy) {
  return {{"installed", installed}, {"busy", busy ? nlohmann::json(*busy) : nlohmann::json(nullptr)}};
}

}  // namespace tolva
