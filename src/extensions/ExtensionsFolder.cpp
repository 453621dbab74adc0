/*
 * Checks extension ids by their exact shape and builds paths under the root only from ids that
 * pass.
 */
#include "extensions/ExtensionsFolder.h"

#include "core/Storage.h"

namespace tolva {

ExtensionsFolder::ExtensionsFolder(std::filesystem::path root) : root_(std::move(root)) {}

std::filesystem::path ExtensionsFolder::defaultRoot() { return Storage::supportFolder() / "Extensions"; }

// The letters a–p leave no room for a dot or a slash, so a path made from the id stays directly
// under the root.
bool ExtensionsFolder::isStoreId(std::string_view id) {
  if (id.size() != 32) return false;
  for (char c : id)
    if (c < 'a' || c > 'p') return false;
  return true;
}

// Exactly 14 characters, such as "local-0a1b2c3d"; upper-case digits are refused.
bool ExtensionsFolder::isUnpackedId(std::string_view id) {
  constexpr std::string_view prefix = "local-";
  if (id.size() != prefix.size() + 8 || id.substr(0, prefix.size()) != prefix) return false;
  for (char c : id.substr(prefix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::optional<std::filesystem::path> ExtensionsFolder::folder(std::string_view id) const {
  if (!isValidId(id)) return std::nullopt;
  return root_ / std::string(id);
}

std::optional<std::filesystem::path> ExtensionsFolder::staging(std::string_view id) const {
  if (!isValidId(id)) return std::nullopt;
  // No valid id starts with a dot, so this name cannot clash with an extension's folder.
  return root_ / (".staging-" + std::string(id));
}

}  // namespace tolva
