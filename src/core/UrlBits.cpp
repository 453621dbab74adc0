/*
 * Reads single pieces out of a URL text with GLib's URI parser, parsing afresh on each call and
 * keeping no state. Text that does not parse gives false, none or an empty string, except in
 * withoutPassword, which hands it back unchanged. Results are copied into C++ values before the
 * parsed URI is released.
 */
#include "core/UrlBits.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace tolva {

namespace {

// Null when the text does not parse; otherwise the caller must unref the result. The encoded flag
// keeps percent escapes as they were written.
GUri* parse(const std::string& url) {
  return g_uri_parse(url.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), nullptr);
}

}  // namespace

bool UrlBits::absolute(const std::string& url) {
  GUri* uri = parse(url);
  if (!uri) return false;
  g_uri_unref(uri);
  return true;
}

std::optional<std::string> UrlBits::scheme(const std::string& url) {
  gchar* raw = g_uri_parse_scheme(url.c_str());
  if (!raw) return std::nullopt;
  std::string s = raw;
  g_free(raw);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string UrlBits::host(const std::string& url) {
  GUri* uri = parse(url);
  if (!uri) return {};
  const char* h = g_uri_get_host(uri);
  std::string out = h ? h : "";
  g_uri_unref(uri);
  return out;
}

std::optional<int> UrlBits::port(const std::string& url) {
  GUri* uri = parse(url);
  if (!uri) return std::nullopt;
  const int port = g_uri_get_port(uri);
  g_uri_unref(uri);
  if (port < 0) return std::nullopt;
  return port;
}

std::string UrlBits::withoutPassword(const std::string& url) {
  // A password sits before an "@"; without one there is nothing to take out, and a session of thousands
  // of tabs is read and written without parsing each address twice.
  if (url.find('@') == std::string::npos) return url;
  const GUriFlags flags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD);
  GUri* uri = g_uri_parse(url.c_str(), flags, nullptr);
  if (!uri) return url;
  GUri* bare = g_uri_build_with_user(flags, g_uri_get_scheme(uri), g_uri_get_user(uri), nullptr,
                                     g_uri_get_auth_params(uri), g_uri_get_host(uri), g_uri_get_port(uri),
                                     g_uri_get_path(uri), g_uri_get_query(uri), g_uri_get_fragment(uri));
  char* text = g_uri_to_string(bare);
  std::string out = text ? text : url;
  g_free(text);
  g_uri_unref(bare);
  g_uri_unref(uri);
  return out;
}

}  // namespace tolva
