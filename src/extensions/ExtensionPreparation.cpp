/*
 * Rewrites an extension's folder in place so that the shim loads ahead of the extension's own
 * code. A run checks the marker, parses the manifest, writes the two script files, patches the
 * worker file on disk and the manifest in memory, then saves the manifest and tags the pages. The
 * patching steps look for what an earlier run left behind, so repeated runs do not pile up copies.
 * Failures come back as a sentence to show, while a worker or page that cannot be read as text is
 * passed over.
 */
#include "extensions/ExtensionPreparation.h"

#include <algorithm>
#include <cstring>
#include <set>

#include <glib.h>

#include "core/AtomicFile.h"
#include "core/InterfaceLanguage.h"
#include "core/JsonText.h"
#include "extensions/CrxRefusal.h"
#include "extensions/ExtensionFolderFiles.h"
#include "extensions/ExtensionShim.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tolva {

namespace {

constexpr const char* manifestFile = "manifest.json";
constexpr const char* oldShimEnd = "\n})();\n";

Result<void> writeInto(const fs::path& file, const std::string& text) {
  auto written = AtomicFile::write(file, text);
  if (!written)
    return Error{
        tr("Couldn't write %@ into the extension's folder: %@", {file.filename().string(), written.error().message})};
  return {};
}

bool isStringArray(const json& value) {
  return value.is_array() && std::all_of(value.begin(), value.end(), [](const json& v) { return v.is_string(); });
}

bool holds(const json& list, const std::string& name) {
  return std::find(list.begin(), list.end(), json(name)) != list.end();
}

// Changes ASCII letters only, byte for byte, so an offset found in the lowered copy is valid in
// the original text and UTF-8 sequences stay intact.
std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(g_ascii_tolower(c));
  return text;
}

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// Where the page tag goes: right after the first start tag beginning "<head" (any case), else after the
// doctype and the html start tag: anything before the doctype puts the page in quirks mode, where its body
// fills the view and a popup can no longer be sized to what it holds.
size_t tagPlace(const std::string& page) {
  const std::string lower = lowered(page);
  const size_t head = lower.find("<head");
  if (head != std::string::npos) {
    const size_t close = page.find('>', head);
    return close == std::string::npos ? 0 : close + 1;
  }
  // A byte order mark has to stay the first three bytes, so the search starts behind it.
  size_t at = startsWith(lower, "\xef\xbb\xbf") ? 3 : 0;
  // Each opening is optional but must come next after white space. For "<!DOCTYPE html>", a
  // newline and "<html>", the place moves from 0 to 15 and then to 22; without a doctype the first
  // round leaves it alone and "<html" is tried at the same spot.
  for (const char* opening : {"<!doctype", "<html"}) {
    const size_t start = lower.find_first_not_of(" \t\r\n\f", at);
    if (start == std::string::npos || lower.compare(start, std::strlen(opening), opening) != 0) continue;
    const size_t close = page.find('>', start);
    if (close == std::string::npos) break;
    at = close + 1;
  }
  return at;
}

}  // namespace

std::optional<fs::path> ExtensionPreparation::file(std::string_view path, const fs::path& folder) {
  const size_t first = path.find_first_not_of('/');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view trimmed = path.substr(first, path.find_last_not_of('/') - first + 1);
  // Parts are compared whole, so "a/../b" is refused while a name such as "a..b" passes.
  for (size_t start = 0; start <= trimmed.size();) {
    const size_t slash = std::min(trimmed.find('/', start), trimmed.size());
    if (trimmed.substr(start, slash - start) == "..") return std::nullopt;
    start = slash + 1;
  }
  // The root must end without a slash, because the prefix test adds one: comparing with "/ext/a/"
  // keeps "/ext/ab/x.js" from counting as inside "/ext/a".
  std::string root = folder.lexically_normal().string();
  if (root.size() > 1 && root.back() == '/') root.pop_back();
  const fs::path candidate = (fs::path(root) / fs::path(trimmed)).lexically_normal();
  if (!startsWith(candidate.string(), root + "/")) return std::nullopt;
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(candidate, ec))) return std::nullopt;
  // A link further up the way may still lead out of the folder.
  std::error_code resolving;
  // The root is resolved as well, since the folder may itself lie behind a link and its files
  // would then never match the unresolved name. Parts that do not exist are kept as written, so a
  // missing file can still be answered.
  const fs::path resolved = fs::weakly_canonical(candidate, resolving);
  const fs::path resolvedRoot = fs::weakly_canonical(root, resolving);
  if (resolving || !startsWith(resolved.string(), resolvedRoot.string() + "/")) return std::nullopt;
  return candidate;
}

json ExtensionPreparation::patchContentScript(json entry) {
  if (!entry.is_object() || !entry.contains("js") || !isStringArray(entry["js"])) return entry;
  json& js = entry["js"];
  // The shim goes in first and the passkey script is then put ahead of it: "a.js" in the main
  // world becomes passkey script, shim, "a.js". Both are inserted only when absent, so patching an
  // entry again changes nothing.
  if (!holds(js, ExtensionShim::shimFile)) js.insert(js.begin(), ExtensionShim::shimFile);
  const auto world = entry.find("world");
  if (world != entry.end() && world->is_string()) {
    std::string upper = world->get<std::string>();
    for (char& c : upper) c = static_cast<char>(g_ascii_toupper(c));
    if (upper == "MAIN" && !holds(js, ExtensionShim::passkeyFile)) js.insert(js.begin(), ExtensionShim::passkeyFile);
  }
  return entry;
}

Result<bool> ExtensionPreparation::prepare(const fs::path& folder, bool force) const {
  std::error_code ignored;
  if (force) {
    fs::remove(folder / markerFile, ignored);
    // The record of added permissions goes too, as it describes the manifest that the new copy
    // replaced.
    fs::remove(folder / addedFile, ignored);
  }
  if (AtomicFile::read(folder / markerFile) == shim_.version()) return false;
  // From here on the marker is written however the run ends: a folder that cannot be prepared is not tried
  // again by every load of this build, only by a forced run (a new copy of its files).
  struct MarkOnTheWayOut {
    const fs::path& marker;
    const std::string& version;
    ~MarkOnTheWayOut() { AtomicFile::write(marker, version); }
  };
  // The guard keeps references to these two and uses them in its destructor, so they must be named
  // locals declared before it.
  const fs::path marker = folder / markerFile;
  const std::string version = shim_.version();
  MarkOnTheWayOut mark{marker, version};

  const auto bytes = AtomicFile::read(folder / manifestFile);
  if (!bytes) return Error{tr("Couldn't read the extension's manifest.json")};
  if (!JsonText::shallow(*bytes))
    return Error{tr("The extension's manifest.json is nested deeper than %@ levels", {std::to_string(JsonText::deepest)})};
  json manifest;
  try {
    // The last argument lets comments through; they are not kept when the manifest is written
    // back.
    manifest = json::parse(*bytes, nullptr, true, true);
  } catch (const json::parse_error& error) {
    return Error{tr("The extension's manifest.json isn't valid JSON: %@", {error.what()})};
  }
  if (!manifest.is_object()) return Error{CrxRefusal::of(CrxRefusal::Kind::unpack).text()};

  const std::string shim = shim_.source(folder);
  if (auto written = writeInto(folder / ExtensionShim::shimFile, shim); !written) return written.error();
  if (auto written = writeInto(folder / ExtensionShim::passkeyFile, shim_.passkeyScript()); !written)
    return written.error();

  // Permissions the shim's calls need, and the list of those this preparation added.
  json permissions = manifest.contains("permissions") && manifest["permissions"].is_array() ? manifest["permissions"]
                                                                                             : json::array();
  std::set<std::string> asked;
  for (const auto& name : permissions)
    if (name.is_string()) asked.insert(name.get<std::string>());
  std::set<std::string> added;
  // The earlier record is merged in because a manifest patched by a previous build already lists
  // those names. They would look like the extension's own requests now, and the record would lose
  // them.
  if (auto stored = AtomicFile::read(folder / addedFile)) {
    const json list = JsonText::parse(*stored);
    if (isStringArray(list))
      for (const auto& name : list) added.insert(name.get<std::string>());
  }
  // A manifest asking only for "userScripts" ends up with "userScripts", "nativeMessaging" and
  // "scripting", and the last two are recorded as added.
  std::vector<std::string> needed = {"nativeMessaging"};
  if (asked.count("userScripts")) needed.push_back("scripting");
  for (const auto& name : needed)
    if (!asked.count(name)) {
      permissions.push_back(name);
      added.insert(name);
    }
  manifest["permissions"] = permissions;
  AtomicFile::write(folder / addedFile, json(std::vector<std::string>(added.begin(), added.end())).dump());

  if (manifest.contains("background") && manifest["background"].is_object()) {
    json& background = manifest["background"];
    if (auto patched = patchWorker(folder, background, shim); !patched) return patched.error();
    if (background.contains("scripts") && isStringArray(background["scripts"])) {
      json& scripts = background["scripts"];
      if (scripts.empty() || scripts[0] != ExtensionShim::shimFile) scripts.insert(scripts.begin(), ExtensionShim::shimFile);
    }
  }
  if (manifest.contains("content_scripts") && manifest["content_scripts"].is_array()) {
    json& entries = manifest["content_scripts"];
    // One entry that is not an object leaves the whole list as it was.
    if (std::all_of(entries.begin(), entries.end(), [](const json& e) { return e.is_object(); }))
      for (auto& entry : entries) entry = patchContentScript(std::move(entry));
  }

  std::string text;
  try {
    text = manifest.dump(2);
  } catch (const json::exception& error) {
    return Error{tr("Couldn't write %@ into the extension's folder: %@", {manifestFile, error.what()})};
  }
  // Saved only after the script files it refers to have been written, so a failure before this
  // point leaves the manifest on disk unchanged.
  if (auto written = writeInto(folder / manifestFile, text); !written) return written.error();
  tagPages(folder);
  return true;
}

Result<void> ExtensionPreparation::patchWorker(const fs::path& folder, const json& background,
                                              const std::string& shim) const {
  // Having no worker to patch counts as success, so the rest of the preparation goes on.
  const auto named = background.find("service_worker");
  if (named == background.end() || !named->is_string()) return {};
  const auto worker = file(named->get<std::string>(), folder);
  if (!worker) return {};
  auto read = ExtensionFolderFiles::utf8Text(*worker);
  if (!read) return {};
  std::string text = std::move(*read);
  const std::string header = ExtensionShim::headerLine;
  const std::string end = ExtensionShim::endLine;
  // What an earlier preparation put in front goes first, so the worker carries one copy.
  if (startsWith(text, header)) {
    const size_t at = text.find(end);
    if (at != std::string::npos) {
      text.erase(0, at + end.size());
      if (startsWith(text, "\n")) text.erase(0, 1);
    }
  }
  // Blocks that have the header but no end line are cut at their first closing "})();" line,
  // repeatedly in case several are stacked. Without the break, a header with no such closing would
  // loop forever.
  while (startsWith(text, header)) {
    const size_t at = text.find(oldShimEnd);
    if (at == std::string::npos) break;
    text.erase(0, at + std::char_traits<char>::length(oldShimEnd));
  }
  while (startsWith(text, importLine)) text.erase(0, std::char_traits<char>::length(importLine));
  // The contains check has to come first: reading a missing key from a const object is undefined
  // in this JSON library.
  const bool module = background.contains("type") && background["type"] == "module";
  // A module worker imports the shim file, and imports are evaluated before the module's own body.
  // Any other worker gets the full shim text in front, between the header and end lines that the
  // next run looks for.
  const std::string patched = module ? importLine + text : header + "\n" + shim + "\n" + end + "\n" + text;
  return writeInto(*worker, patched);
}

void ExtensionPreparation::tagPages(const fs::path& folder) {
  for (const fs::path& page : ExtensionFolderFiles::list(folder)) {
    const std::string extension = lowered(page.extension().string());
    if (extension != ".html" && extension != ".htm") continue;
    auto text = ExtensionFolderFiles::utf8Text(page);
    // A page that mentions the shim file anywhere counts as tagged, which keeps later runs from
    // adding a second tag.
    if (!text || text->find(ExtensionShim::shimFile) != std::string::npos) continue;
    text->insert(tagPlace(*text), pageTag);
    AtomicFile::write(page, *text);
  }
}

}  // namespace tolva
