#include "platform/ChromiumSource.h"

#include <glib.h>

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/AtomicFile.h"
#include "core/JsonText.h"

namespace tolva {

namespace fs = std::filesystem;

namespace {

struct Known {
  const char* name;
  const char* config;     // below the config folder
  const char* flatpak;    // application id
  const char* snap;       // below ~/snap, or empty
  const char* application;
};

// Chrome, Brave, Edge, Vivaldi and Chromium exist for Linux; the other browsers of the family do not.
const Known known[] = {
    {"Chrome", "google-chrome", "com.google.Chrome", "", "chrome"},
    {"Brave", "BraveSoftware/Brave-Browser", "com.brave.Browser", "brave/current/.config/BraveSoftware/Brave-Browser",
     "brave"},
    {"Edge", "microsoft-edge", "com.microsoft.Edge", "", "microsoft-edge"},
    {"Vivaldi", "vivaldi", "com.vivaldi.Vivaldi", "", "vivaldi"},
    {"Chromium", "chromium", "org.chromium.Chromium", "chromium/common/chromium", "chromium"},
};

std::vector<fs::path> placesOf(const Known& k, const fs::path& configHome, const fs::path& home) {
  std::vector<fs::path> out{configHome / k.config, home / ".var/app" / k.flatpak / "config" / k.config};
  if (*k.snap) out.push_back(home / "snap" / k.snap);
  return out;
}

}  // namespace

double ChromiumSource::secondsSince1970(long long microsecondsSince1601) {
  return static_cast<double>(microsecondsSince1601) / 1e6 - 11644473600.0;
}

std::vector<ChromiumProfile> ChromiumSource::profiles() const {
  std::vector<std::string> order;
  std::map<std::string, std::string> names;
  // Another program's folder: only a regular file, and not an endless one, is read.
  if (const auto text = AtomicFile::read(folder / "Local State")) {
    auto state = JsonText::parse(*text);
    if (state.is_object() && state.contains("profile") && state["profile"].is_object()) {
      const auto& profile = state["profile"];
      if (profile.contains("profiles_order") && profile["profiles_order"].is_array())
        for (const auto& p : profile["profiles_order"])
          if (p.is_string()) order.push_back(p.get<std::string>());
      if (profile.contains("info_cache") && profile["info_cache"].is_object())
        for (const auto& [dir, info] : profile["info_cache"].items())
          if (info.is_object() && info.contains("name") && info["name"].is_string())
            names[dir] = info["name"].get<std::string>();
    }
  }
  std::vector<std::string> dirs;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string dir = it->path().filename().string();
    if (dir.empty() || dir[0] == '.') continue;
    std::error_code fileError;
    // A link could point the reader anywhere: only real folders and files count.
    if (!it->is_directory(fileError) || it->is_symlink(fileError)) continue;
    // Whatever stands there marks a profile: one that cannot be read is still offered, its other files
    // read, and the import tells what failed (the readers take regular files only).
    if (!fs::exists(fs::symlink_status(it->path() / "Login Data", fileError))) continue;
    dirs.push_back(dir);
  }
  std::sort(dirs.begin(), dirs.end(), [&](const std::string& a, const std::string& b) {
    auto ia = std::find(order.begin(), order.end(), a), ib = std::find(order.begin(), order.end(), b);
    if (ia != ib) return ia < ib;
    return a < b;
  });
  std::vector<ChromiumProfile> out;
  for (const auto& dir : dirs) {
    auto named = names.find(dir);
    out.push_back({named != names.end() && !named->second.empty() ? named->second : dir, folder / dir});
  }
  return out;
}

std::vector<ChromiumSource> ChromiumSource::available(const fs::path& configHome, const fs::path& home) {
  std::vector<ChromiumSource> out;
  for (const auto& k : known) {
    for (const auto& place : placesOf(k, configHome, home)) {
      ChromiumSource source{k.name, place, k.application};
      if (!source.profiles().empty()) {
        out.push_back(std::move(source));
        break;
      }
    }
  }
  return out;
}

std::vector<ChromiumSource> ChromiumSource::available() {
  return available(g_get_user_config_dir(), g_get_home_dir());
}

}  // namespace tolva
