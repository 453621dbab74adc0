#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace tolva {

// One profile of another browser: its own folder ("Default", "Profile 1"…) and the name the person gave it.
struct ChromiumProfile {
  std::string name;
  std::filesystem::path folder;
  bool operator==(const ChromiumProfile&) const = default;
};

// A Chromium-family browser of this machine whose profiles can be read: its display name, its user data
// folder and the "application" attribute of its "Safe Storage" secret in the Secret Service.
struct ChromiumSource {
  std::string name;
  std::filesystem::path folder;
  std::string application;
  bool operator==(const ChromiumSource&) const = default;

  // Visible sub-folders holding a "Login Data" entry of any kind, in the order of "Local State"'s
  // profile list and then by folder name; named as "Local State" names them, else by their folder.
  std::vector<ChromiumProfile> profiles() const;

  // Every browser this program knows, in display order, at the first place where it has a profile:
  // the config folder, then the Flatpak and Snap places. Browsers without a profile are left out.
  static std::vector<ChromiumSource> available(const std::filesystem::path& configHome,
                                               const std::filesystem::path& home);
  // The same for this session ($XDG_CONFIG_HOME, $HOME).
  static std::vector<ChromiumSource> available();

  // Chromium's times are microseconds since 1601-01-01 UTC; ours are seconds since 1970.
  static double secondsSince1970(long long microsecondsSince1601);
};

}  // namespace tolva
