#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace tolva {

// Where installed extensions live: "<support>/Extensions/", holding "installed.json" and one folder per
// extension named by its id. Every path built from an id goes through here, and only a valid id makes one.
class ExtensionsFolder {
 public:
  explicit ExtensionsFolder(std::filesystem::path root);
  // "<support>/Extensions".
  static std::filesystem::path defaultRoot();

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path installedFile() const { return root_ / "installed.json"; }
  // The extension's folder; none for anything but a store id (32 letters a–p) or an unpacked id
  // ("local-" and 8 lower-case hex digits).
  std::optional<std::filesystem::path> folder(std::string_view id) const;
  // Where an install or reload of the id is put together before it is moved in.
  std::optional<std::filesystem::path> staging(std::string_view id) const;

  static bool isStoreId(std::string_view id);
  static bool isUnpackedId(std::string_view id);
  static bool isValidId(std::string_view id) { return isStoreId(id) || isUnpackedId(id); }

 private:
  std::filesystem::path root_;
};

}  // namespace tolva
