#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tolva {

// Finds the program of a native messaging host the way Chromium-family browsers on Linux do: a manifest
// "<name>.json" in the first of their NativeMessagingHosts folders that has a usable one ("path" a
// string), then "type" "stdio", an absolute "path" to a program and an "allowed_origins" list that names
// the extension's origin.
class NativeHostManifests {
 public:
  struct Found {
    std::filesystem::path program;  // empty when refused
    std::filesystem::path folder;   // the program's folder, where it runs
    std::string error;              // the sentence the extension gets when refused
  };

  static constexpr const char* invalidName = "Invalid native messaging host name";
  static constexpr const char* forbidden = "Access to the specified native messaging host is forbidden.";
  static constexpr const char* notFound = "Specified native messaging host not found.";
  // Far beyond any host's manifest.
  static constexpr std::size_t manifestLimit = std::size_t(1) << 20;

  explicit NativeHostManifests(std::vector<std::filesystem::path> folders);
  // The user's folders of Chrome, Chromium, Edge and Brave under configHome, then the system's.
  static std::vector<std::filesystem::path> defaultFolders(const std::filesystem::path& configHome);
  static std::vector<std::filesystem::path> defaultFolders();

  // Dot-separated parts of lower-case letters, digits and underscores.
  static bool validName(std::string_view name);
  // "chrome-extension://<id>/".
  static std::string originOf(const std::string& extensionId);

  Found find(const std::string& name, const std::string& extensionId) const;
  const std::vector<std::filesystem::path>& folders() const { return folders_; }

 private:
  std::vector<std::filesystem::path> folders_;
};

}  // namespace tolva
