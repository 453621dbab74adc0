#pragma once
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tolva {

class Extension;
class MatchPatternSet;

// What an extension asks for, in two forms: the flat sorted list recorded with an installed extension
// (compared on reload and update, so only a list that grew asks again), and the lines a person reads in
// the install question. Both leave out what our own preparation added to the manifest (the folder's
// ".tolva-added"), so they show only what the extension's author asked for.
struct PermissionDescriptions {
  // The file our preparation writes beside the manifest: a JSON array of permission names it added.
  static constexpr const char* addedFile = ".tolva-added";
  // Prefixes of the recorded list's entries for sites and for the permissions the browser supplies itself.
  static constexpr const char* sitePrefix = "site:";
  static constexpr const char* suppliedPrefix = "varnel:";

  // The permissions whose interfaces the browser supplies itself, in the order their lines are shown.
  static const std::vector<std::string>& suppliedPermissions();

  // The names in ".tolva-added"; empty when the file is missing or not an array of strings.
  static std::set<std::string> addedNames(const std::filesystem::path& folder);
  // The manifest's own top-level "permissions" when it is an array of strings; else empty.
  static std::vector<std::string> manifestPermissions(const std::filesystem::path& folder);

  // The recorded list: the engine's permissions not added by us, "site:" + every requested pattern, and
  // "varnel:" + every supplied permission the manifest names that was not added by us. Sorted, distinct.
  static std::vector<std::string> permissionList(const Extension& extension, const std::filesystem::path& folder);
  // Whether the fresh list holds anything the recorded one does not (patterns compared as text).
  static bool grew(const std::vector<std::string>& recorded, const std::vector<std::string>& fresh);

  // The lines of the install question: the host line first, then the engine's permissions, then the
  // supplied ones in their fixed order.
  static std::vector<std::string> lines(const Extension& extension, const std::filesystem::path& folder);
  // The host line for a set of requested patterns; empty when there are none.
  static std::string hostLine(const MatchPatternSet& patterns);
  // The line of one engine permission, or empty when it has none.
  static std::string engineLine(const std::string& permission);
  // The line of one supplied permission, or empty.
  static std::string suppliedLine(const std::string& permission);
};

}  // namespace tolva
