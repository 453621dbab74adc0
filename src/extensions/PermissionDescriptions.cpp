/*
 * Works out what an extension asks for and puts it into translated sentences. Engine permissions
 * and site patterns come from the Extension object, while the supplied ones are looked up in the
 * folder's manifest.json. permissionList yields plain entries that grew can compare with an
 * earlier list, and lines yields the sentences in a fixed order. No results are kept between
 * calls, so a changed file counts from the next call on.
 */
#include "extensions/PermissionDescriptions.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/InterfaceLanguage.h"
#include "core/JsonStrings.h"
#include "core/JsonText.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/MatchPatternSet.h"

namespace tolva {

namespace fs = std::filesystem;

namespace {

// Reads a small JSON file of the extension's folder; null when it is missing or not JSON. Links are not
// followed: the folder is ours, a link in it is not.
nlohmann::json readJson(const fs::path& file) {
  // symlink_status looks at the entry itself, and with ec a missing file gives a status that fails
  // the test instead of an exception.
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return nullptr;
  std::ifstream in(file, std::ios::binary);
  if (!in) return nullptr;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return JsonText::parse(text);
}

// The engine's permissions with a line of their own, in the order the lines are shown.
const std::vector<std::string>& enginePermissions() {
  // A name added here needs its sentence in engineLine, or lines would put out an empty string.
  static const std::vector<std::string> names = {"tabs",         "cookies",         "webNavigation", "webRequest",
                                                 "declarativeNetRequest", "clipboardWrite", "nativeMessaging",
                                                 "scripting"};
  return names;
}

}  // namespace

const std::vector<std::string>& PermissionDescriptions::suppliedPermissions() {
  // Serves both as the filter for manifest names in permissionList and as the display order in
  // lines. Each name needs a sentence in suppliedLine.
  static const std::vector<std::string> names = {"userScripts", "history",  "bookmarks",     "downloads",
                                                 "privacy",     "browsingData", "management", "notifications",
                                                 "sessions",    "topSites", "readingList"};
  return names;
}

std::set<std::string> PermissionDescriptions::addedNames(const fs::path& folder) {
  auto names = jsonStrings(readJson(folder / addedFile));
  // Without a usable list nothing counts as added, and permissionList then keeps every engine
  // permission.
  if (!names) return {};
  return {names->begin(), names->end()};
}

std::vector<std::string> PermissionDescriptions::manifestPermissions(const fs::path& folder) {
  const auto manifest = readJson(folder / "manifest.json");
  // The object test also covers the null that readJson gives for a missing file.
  if (!manifest.is_object() || !manifest.contains("permissions")) return {};
  return jsonStrings(manifest["permissions"]).value_or(std::vector<std::string>{});
}

std::vector<std::string> PermissionDescriptions::permissionList(const Extension& extension, const fs::path& folder) {
  const auto added = addedNames(folder);
  // The set sorts the entries and drops duplicates, so the order in the manifest does not matter.
  // The prefixes tell site patterns and supplied names from the engine's bare names.
  std::set<std::string> list;
  for (const auto& name : extension.permissions())
    if (!added.count(name)) list.insert(name);
  for (const auto& text : extension.allRequestedMatchPatterns().texts()) list.insert(sitePrefix + text);
  const auto& supplied = suppliedPermissions();
  for (const auto& name : manifestPermissions(folder))
    if (std::find(supplied.begin(), supplied.end(), name) != supplied.end() && !added.count(name))
      list.insert(suppliedPrefix + name);
  return {list.begin(), list.end()};
}

bool PermissionDescriptions::grew(const std::vector<std::string>& recorded, const std::vector<std::string>& fresh) {
  const std::set<std::string> before(recorded.begin(), recorded.end());
  // Only additions count: going from "tabs" and "cookies" to "tabs" is no growth, going to "tabs"
  // and "scripting" is. Entries are compared as text, so even a narrower site pattern in place of
  // a wide one is new.
  return std::any_of(fresh.begin(), fresh.end(), [&](const std::string& entry) { return !before.count(entry); });
}

std::string PermissionDescriptions::hostLine(const MatchPatternSet& patterns) {
  if (patterns.empty()) return {};
  // One pattern for all sites settles the line, however many single hosts stand beside it.
  for (const auto& pattern : patterns.patterns())
    if (pattern.matchesAllUrls() || pattern.matchesAllHosts()) return tr("Read and change everything on every website");
  std::vector<std::string> hosts;
  for (const auto& pattern : patterns.patterns())
    if (!pattern.host().empty()) hosts.push_back(pattern.host());
  // Patterns without a host (file addresses) name none; the line then says where in general terms.
  if (hosts.empty()) return tr("Read and change the files you open");
  // With six hosts the first four are named and 6 - 4 = 2 go into the "more" part; with exactly
  // four that part is absent.
  constexpr std::size_t shown = 4;
  std::string names;
  for (std::size_t i = 0; i < std::min(hosts.size(), shown); ++i) names += (i ? ", " : "") + hosts[i];
  if (hosts.size() > shown)
    return tr("Read and change what's on %@ and %@", {names, trn("%lld more", "%lld more", static_cast<long long>(hosts.size() - shown))});
  return tr("Read and change what's on %@", {names});
}

std::string PermissionDescriptions::engineLine(const std::string& permission) {
  if (permission == "tabs") return tr("See your open tabs and their addresses");
  if (permission == "cookies") return tr("Read and change cookies");
  if (permission == "webNavigation") return tr("See where you go");
  if (permission == "webRequest") return tr("See the requests pages make");
  if (permission == "declarativeNetRequest") return tr("Block or change requests pages make");
  if (permission == "clipboardWrite") return tr("Write to the clipboard");
  if (permission == "nativeMessaging") return tr("Talk to apps on this computer");
  if (permission == "scripting") return tr("Run scripts in pages");
  // Reached by permissions without a line of their own; lines asks only for names from
  // enginePermissions.
  return {};
}

std::string PermissionDescriptions::suppliedLine(const std::string& permission) {
  if (permission == "userScripts") return tr("Run scripts you add to it on websites");
  if (permission == "history") return tr("Read and change your history");
  if (permission == "bookmarks") return tr("Read and change your bookmarks");
  if (permission == "downloads") return tr("Manage your downloads");
  if (permission == "privacy") return tr("Change your privacy settings");
  if (permission == "browsingData") return tr("Clear your browsing data");
  if (permission == "management") return tr("See your other extensions");
  if (permission == "notifications") return tr("Show notifications");
  if (permission == "sessions") return tr("See your recently closed tabs");
  if (permission == "topSites") return tr("See your most visited sites");
  if (permission == "readingList") return tr("Read and change your reading list");
  return {};
}

std::vector<std::string> PermissionDescriptions::lines(const Extension& extension, const fs::path& folder) {
  std::vector<std::string> out;
  // An extension that asks for no sites gets no line about them.
  if (auto host = hostLine(extension.allRequestedMatchPatterns()); !host.empty()) out.push_back(host);
  const auto added = addedNames(folder);
  // Walking the fixed list instead of the extension's own set gives the display order and passes
  // over permissions that have no sentence.
  for (const auto& name : enginePermissions())
    if (extension.permissions().count(name) && !added.count(name)) out.push_back(engineLine(name));
  const auto declared = manifestPermissions(folder);
  // A name the manifest repeats still gives one line, because the loop runs over the supplied
  // list.
  for (const auto& name : suppliedPermissions())
    if (std::find(declared.begin(), declared.end(), name) != declared.end()) out.push_back(suppliedLine(name));
  return out;
}

}  // namespace tolva
