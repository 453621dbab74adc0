#include "browser/gestures/VideoSites.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include <glib.h>

namespace tolva {

namespace {

struct Site {
  const char* domain;
  const char* pathPrefix;  // nullptr: every path
};

const std::vector<Site>& sites() {
  static const std::vector<Site> list = {
      {"youtube.com", nullptr},       {"youtu.be", nullptr},         {"netflix.com", nullptr},
      {"primevideo.com", nullptr},    {"amazon.com", "/gp/video"},   {"amazon.fr", "/gp/video"},
      {"amazon.co.uk", "/gp/video"},  {"amazon.de", "/gp/video"},    {"disneyplus.com", nullptr},
      {"tv.apple.com", nullptr},      {"twitch.tv", nullptr},        {"vimeo.com", nullptr},
      {"dailymotion.com", nullptr},   {"max.com", nullptr},          {"hbomax.com", nullptr},
      {"canalplus.com", nullptr},     {"mycanal.fr", nullptr},       {"arte.tv", nullptr},
      {"france.tv", nullptr},         {"tf1.fr", nullptr},           {"6play.fr", nullptr},
      {"crunchyroll.com", nullptr},   {"plex.tv", nullptr},          {"peacocktv.com", nullptr},
      {"hulu.com", nullptr},          {"paramountplus.com", nullptr}, {"molotov.tv", nullptr},
      {"ocs.fr", nullptr},            {"mubi.com", nullptr},         {"criterionchannel.com", nullptr},
      {"ted.com", nullptr},           {"nebula.tv", nullptr},        {"curiositystream.com", nullptr},
  };
  return list;
}

std::string lowercased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

bool VideoSites::isVideoSite(const std::optional<std::string>& url) {
  if (!url) return false;
  GUri* uri = g_uri_parse(url->c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return false;
  const char* rawHost = g_uri_get_host(uri);
  const std::string host = lowercased(rawHost ? rawHost : "");
  const std::string path = lowercased(g_uri_get_path(uri) ? g_uri_get_path(uri) : "");
  g_uri_unref(uri);
  if (host.empty()) return false;
  for (const Site& site : sites()) {
    const std::string domain = site.domain;
    const bool matches = host == domain ||
                         (host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
                          host[host.size() - domain.size() - 1] == '.');
    if (!matches) continue;
    if (!site.pathPrefix || path.rfind(site.pathPrefix, 0) == 0) return true;
  }
  return false;
}

}  // namespace tolva
