#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolva::test {

// What a release needs, made at test time: an Ed25519 key pair, detached signatures, a release
// manifest, and a tar archive of an install folder.
struct ReleaseKit {
  struct Keys {
    std::string privatePem;
    std::string publicPem;
  };
  static Keys makeKeys();
  static std::string sign(const Keys& keys, std::string_view data);
  static std::string readFile(const std::filesystem::path& file);
  static void writeFile(const std::filesystem::path& file, std::string_view text);
  static void writeManifest(const std::filesystem::path& folder, const std::string& id, const std::string& version,
                            long long build);
  // Every file and folder under `root`, stored under `root`'s own name at the archive's top level.
  static void tarFolder(const std::filesystem::path& root, const std::filesystem::path& archive);
  // An archive of the given entries, each a path and its text (a path ending in "/" is a folder; an
  // entry of type "link" points at its text); a name ending in ".xz" is compressed with xz.
  struct Entry {
    std::string path;
    std::string text;
    bool link = false;
    bool executable = false;
  };
  static void tarEntries(const std::vector<Entry>& entries, const std::filesystem::path& archive);
  static std::string sha256Hex(const std::filesystem::path& file);
};

}  // namespace tolva::test
