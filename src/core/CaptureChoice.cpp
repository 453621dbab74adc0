/*
 * Turns an origin and a capture kind into the text key for its answer. keyFor takes a page address
 * apart and passes the pieces to key, which lower-cases and joins them.
 */
#include "core/CaptureChoice.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "core/InterfaceLanguage.h"

namespace tolva {

std::optional<std::string> CaptureChoice::key(const std::string& scheme, const std::string& host, unsigned port,
                                              Kind kind) {
  if (host.empty() || scheme.empty()) return std::nullopt;
  std::string s = scheme, h = host;
  auto lower = [](std::string& t) {
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
  };
  lower(s);
  lower(h);
  return std::string(prefix) + s + "://" + h + ":" + std::to_string(port) + "|" +
         std::to_string(static_cast<int>(kind));
}

std::optional<std::string> CaptureChoice::keyFor(const std::string& url, Kind kind) {
  GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED),
                          nullptr);
  if (!uri) return std::nullopt;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  int port = g_uri_get_port(uri);
  std::string s = scheme ? scheme : "";
  if (port < 0) port = s == "https" ? 443 : s == "http" ? 80 : 0;
  auto out = key(s, host ? host : "", static_cast<unsigned>(port), kind);
  g_uri_unref(uri);
  return out;
}

std::string CaptureChoice::wants(Kind kind) {
  switch (kind) {
    case Kind::camera: return tr("camera");
    case Kind::microphone: return tr("microphone");
    default: return tr("camera and microphone");
  }
}

}  // namespace tolva
