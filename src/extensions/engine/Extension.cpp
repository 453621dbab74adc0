/*
 * Turns an extension's folder into a read-only Extension. The manifest text passes a nesting check
 * and the JSON parser, then readManifest settles version, id and locales, stores a copy with its
 * messages filled in, and runs one reader per section. Problems are not thrown but gathered:
 * errors_ for what is wrong, warnings_ for what is passed over, so a caller gets an object even
 * from a broken folder and must look at its errors. The section readers share manifest_ and
 * manifestVersion_, which have to be set before the first of them runs. Paths go through
 * insidePath and lists through stringList, which report their own errors.
 */
#include "extensions/engine/Extension.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "core/InterfaceLanguage.h"
#include "core/JsonText.h"
#include "extensions/engine/ExtensionFiles.h"
#include "extensions/engine/ExtensionID.h"

namespace tolva {
namespace {

// readRest starts from one of these two by manifest version and replaces it only when the manifest
// brings a policy that is accepted.
constexpr const char* kDefaultPolicyV2 = "script-src 'self' blob: filesystem:; object-src 'self';";
constexpr const char* kDefaultPolicyV3 = "script-src 'self' 'wasm-unsafe-eval'; object-src 'self';";

// Every string in the manifest gets its __MSG_name__ markers replaced.
nlohmann::json substituted(const nlohmann::json& value, const ExtensionLocales& locales) {
  // Recurses once per level of nesting; read has already turned away text that fails
  // JsonText::shallow, which keeps the depth bounded.
  if (value.is_string()) return locales.substitute(value.get<std::string>());
  if (value.is_array()) {
    // Made as an array from the start, because a default json is null and an empty list would then
    // come out as null and fail the readers' is_array tests. The object below is made the same
    // way.
    auto out = nlohmann::json::array();
    for (const auto& item : value) out.push_back(substituted(item, locales));
    return out;
  }
  if (value.is_object()) {
    auto out = nlohmann::json::object();
    // Keys are copied as they are, so the section readers can look them up by their fixed names;
    // only values are translated.
    for (const auto& [key, item] : value.items()) out[key] = substituted(item, locales);
    return out;
  }
  return value;
}

// One to four dot-separated integers, each 0–65535 without leading zeros.
bool validVersion(const std::string& version) {
  // Counts the parts accepted so far. "1.2.3" passes with three, "1.2.3.4.5" fails at the fifth,
  // "1..2" fails on its empty part and "1.02" on the leading zero, while a lone "0" is fine.
  int parts = 0;
  size_t start = 0;
  while (true) {
    const auto dot = version.find('.', start);
    const auto part = version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // The order matters: std::stoi is reached only by one to five digits, so it can neither throw
    // nor overflow. "99999" gets that far and falls to the range test.
    if (part.empty() || part.size() > 5 || (part.size() > 1 && part[0] == '0') ||
        !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); }) || std::stoi(part) > 65535)
      return false;
    if (++parts > 4) return false;
    if (dot == std::string::npos) return true;
    // After a trailing dot start equals the length, which substr accepts; the empty part it yields
    // refuses "1." on the next round.
    start = dot + 1;
  }
}

// A missing key, a value of another type and a parent that is no object all give an empty string,
// so callers cannot tell them apart: a numeric "name" is reported just like an absent one.
std::string text(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A value that is not a boolean counts as absent and takes the default without a message:
// "persistent": "no" reads as true in readBackground.
bool flag(const nlohmann::json& object, const char* key, bool otherwise) {
  if (!object.is_object()) return otherwise;
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() ? it->get<bool>() : otherwise;
}

// A text cut to its first `most` characters, the last of them an ellipsis, when it is longer: what is shown
// of a name or a description stays as short as Chrome keeps it.
std::string bounded(const std::string& text, long most) {
  // Length is counted in characters, not bytes, so a multi-byte letter is never cut in half. With
  // most = 5, "extension" becomes "exte…", four letters and the ellipsis.
  if (g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size())) <= most) return text;
  // GLib allocates this copy; it is released with g_free once the std::string holds the text.
  gchar* head = g_utf8_substring(text.c_str(), 0, most - 1);
  std::string out = std::string(head) + "\u2026";
  g_free(head);
  return out;
}

// Only builds the text; the caller chooses whether it goes into errors_ or warnings_.
std::string invalid(const std::string& key) { return tr("Invalid value for '%@'.", {key}); }

std::string unknownPermission(const std::string& name) {
  return tr("Permission '%@' is unknown or URL pattern is malformed.", {name});
}

// Manifest V3 lets an extension's own pages run only its own code: script, object and worker sources
// may name only 'self', 'none', WebAssembly compilation and (for development) a local server. Answers
// the first source that breaks the rule and its directive, or nothing.
std::optional<std::pair<std::string, std::string>> insecureSource(const std::string& policy) {
  // Takes the policy one directive at a time. For "script-src 'self' blob:; object-src 'self'" the
  // first piece is script-src, 'self' passes, and the answer is the pair "blob:" and "script-src";
  // object-src is not reached.
  size_t start = 0;
  while (start < policy.size()) {
    auto end = policy.find(';', start);
    // The last directive needs no semicolon. Its end becomes the policy's size, start then moves
    // past it and the loop stops.
    if (end == std::string::npos) end = policy.size();
    std::istringstream directive(policy.substr(start, end - start));
    std::string name;
    directive >> name;
    // Directive names are compared without regard to case. An empty piece, as between two
    // semicolons, leaves the name empty and matches nothing below.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name == "script-src" || name == "object-src" || name == "worker-src" || name == "script-src-elem") {
      for (std::string source; directive >> source;) {
        // The comparison uses a lowercase copy, while the source is answered as the manifest
        // spells it, so that the error message shows the author's own text.
        std::string plain = source;
        std::transform(plain.begin(), plain.end(), plain.begin(), [](unsigned char c) { return std::tolower(c); });
        const bool local = plain.rfind("http://localhost", 0) == 0 || plain.rfind("http://127.0.0.1", 0) == 0;
        if (plain != "'self'" && plain != "'none'" && plain != "'wasm-unsafe-eval'" && plain != "'inline-speculation-rules'" &&
            !local)
          return std::make_pair(source, name);
      }
    }
    start = end + 1;
  }
  return std::nullopt;
}

bool looksLikePattern(const std::string& permission) {
  return permission == "<all_urls>" || permission.find("://") != std::string::npos || permission.rfind("urn:", 0) == 0;
}

}  // namespace

// The match is exact and depends on case. readPermissions keeps a listed name and turns an
// unlisted one into a warning, so a permission missing here is dropped from the extension's set.
bool Extension::knownPermission(const std::string& name) {
  static const std::set<std::string> known = {
      "activeTab", "alarms", "background", "bookmarks", "browsingData", "clipboardRead", "clipboardWrite",
      "contentSettings", "contextMenus", "cookies", "debugger", "declarativeContent", "declarativeNetRequest",
      "declarativeNetRequestFeedback", "declarativeNetRequestWithHostAccess", "dns", "downloads", "downloads.open",
      "downloads.ui", "favicon", "fontSettings", "geolocation", "history", "identity", "identity.email", "idle",
      "management", "menus", "nativeMessaging", "notifications", "offscreen", "pageCapture", "power", "privacy",
      "proxy", "readingList", "scripting", "search", "sessions", "sidePanel", "storage", "system.cpu",
      "system.display", "system.memory", "system.storage", "tabCapture", "tabGroups", "tabs", "topSites", "tts",
      "ttsEngine", "unlimitedStorage", "userScripts", "webNavigation", "webRequest", "webRequestBlocking",
      "webRequestAuthProvider", "unsafe-eval"};
  return known.count(name) > 0;
}

// Never answers null: when reading stops early, the reason is in errors_ and the fields not
// reached keep their defaults. givenId serves when the manifest has no usable key. The object is
// filled through a non-const pointer and handed out as const.
std::shared_ptr<const Extension> Extension::read(const std::filesystem::path& folder, const std::string& language,
                                                 const std::string& givenId) {
  auto extension = std::shared_ptr<Extension>(new Extension());
  extension->folder_ = folder;
  // The extension's own files are read by the scheme's rules too: a linked manifest is no manifest.
  ExtensionFiles::Refusal refusal = ExtensionFiles::Refusal::none;
  const auto manifestFile = ExtensionFiles::openInside(folder, "manifest.json", refusal);
  if (!manifestFile.isOpen()) {
    extension->errors_.push_back(tr("Manifest file is missing or unreadable."));
    return extension;
  }
  const std::string text = manifestFile.readAll();
  // Tested on the text, before parsing, because the parsed tree is later walked recursively by
  // substituted.
  if (!JsonText::shallow(text)) {
    extension->errors_.push_back(tr("Manifest is nested deeper than %@ levels.", {std::to_string(JsonText::deepest)}));
    return extension;
  }
  nlohmann::json raw;
  // The third argument makes a syntax error throw, which the catch below turns into a manifest
  // error; the fourth makes the parser skip comments.
  try {
    // Chrome reads manifests with comments.
    raw = nlohmann::json::parse(text, nullptr, true, true);
  } catch (const nlohmann::json::parse_error& e) {
    extension->errors_.push_back(tr("Manifest is not valid JSON. %@", {e.what()}));
    return extension;
  }
  if (!raw.is_object()) {
    extension->errors_.push_back(tr("Manifest is not a JSON object."));
    return extension;
  }
  extension->readManifest(raw, language, givenId);
  return extension;
}

// Version, id and locales come first, and a fault in one of them ends the reading, since the rest
// depends on them. From the name onwards problems are collected and reading goes on, so one
// attempt can report several.
void Extension::readManifest(const nlohmann::json& raw, const std::string& language, const std::string& givenId) {
  const auto mv = raw.find("manifest_version");
  if (mv == raw.end() || !mv->is_number_integer() || (mv->get<int>() != 2 && mv->get<int>() != 3)) {
    errors_.push_back(tr("Invalid value for 'manifest_version'. Must be an integer either 2 or 3."));
    return;
  }
  manifestVersion_ = mv->get<int>();
  // Read from raw because manifest_ is still empty: filling it needs the locales, and those are
  // given the id first.
  const auto key = text(raw, "key");
  id_ = key.empty() ? std::string() : ExtensionID::fromKey(key);
  // A bad key is only a warning; the id falls back to givenId.
  if (!key.empty() && id_.empty()) warnings_.push_back(tr("Value 'key' is not a valid public key; the id is not taken from it."));
  if (id_.empty()) id_ = givenId;
  // An empty id is let through: with neither a key nor a givenId, the extension is read without
  // one.
  if (!id_.empty() && !ExtensionID::valid(id_)) {
    errors_.push_back(tr("Invalid extension id."));
    return;
  }
  defaultLocale_ = text(raw, "default_locale");
  locales_ = ExtensionLocales::read(folder_, defaultLocale_, language, errors_);
  // Has to precede substituted, which resolves its messages through locales_.
  locales_.setExtensionId(id_);
  // Also stops on what ExtensionLocales::read has just added to errors_, before any marker is
  // replaced.
  if (!errors_.empty()) return;
  manifest_ = substituted(raw, locales_);

  // Cut after substitution, so the limit applies to the translated name and not to its marker.
  name_ = bounded(text(manifest_, "name"), maxName);
  if (name_.empty()) errors_.push_back(tr("Required value '%@' is missing or invalid.", {"name"}));
  version_ = text(manifest_, "version");
  if (!validVersion(version_))
    errors_.push_back(tr(
        "Required value 'version' is missing or invalid. It must be between 1-4 dot-separated integers each between 0 and 65535."));
  shortName_ = bounded(text(manifest_, "short_name"), maxName);
  // Both fallbacks come after the value they borrow: the short name takes the already shortened
  // name_, the version name takes version_.
  if (shortName_.empty()) shortName_ = name_;
  versionName_ = text(manifest_, "version_name");
  if (versionName_.empty()) versionName_ = version_;
  description_ = bounded(text(manifest_, "description"), maxDescription);
  if (manifest_.contains("icons") && manifest_["icons"].is_object())
    for (const auto& [size, path] : manifest_["icons"].items()) {
      // At most four digits, so std::stoi below cannot overflow: "128" is taken, "16px" is skipped
      // with a warning.
      const bool number = !size.empty() && size.size() < 5 &&
                          std::all_of(size.begin(), size.end(), [](unsigned char c) { return std::isdigit(c); });
      if (!number) {
        warnings_.push_back(invalid("icons[\"" + size + "\"]"));
        continue;
      }
      // A missing icon file is no error at this point, but a path that leaves the folder is.
      if (auto inside = insidePath(path, "icons[\"" + size + "\"]", false)) icons_.bySize[std::stoi(size)] = *inside;
    }
  // The readers run after icons_ is filled, because readAction falls back on it.
  readBackground();
  readAction();
  readCommands();
  readContentScripts();
  readWebAccessibleResources();
  readPermissions();
  readRest();
}

// Answers the path with its leading slashes removed, or nothing after adding the error itself, so
// callers just skip the value. "/popup.html?tab=1" is checked as the file "popup.html" and
// answered as "popup.html?tab=1".
std::optional<std::string> Extension::insidePath(const nlohmann::json& value, const std::string& where, bool mustExist) {
  if (!value.is_string() || value.get<std::string>().empty()) {
    errors_.push_back(invalid(where));
    return std::nullopt;
  }
  std::string path = value.get<std::string>();
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  const auto query = path.find_first_of("?#");
  // Without a query or fragment the position is npos and the whole path is taken.
  const auto file = path.substr(0, query);
  std::filesystem::path relative(file);
  // ".." is looked for as a whole path component: "a..b.js" passes, while "img/../x.js" is refused
  // even though it would stay inside the folder.
  const bool escapes = file.find('\0') != std::string::npos || file.find('\\') != std::string::npos ||
                       std::any_of(relative.begin(), relative.end(), [](const auto& part) { return part == ".."; });
  // The file can still be empty here, for instance from "/" or "?tab=1".
  if (escapes || file.empty()) {
    errors_.push_back(tr("Invalid value for '%@': the path leaves the extension.", {where}));
    return std::nullopt;
  }
  if (mustExist) {
    ExtensionFiles::Refusal refusal = ExtensionFiles::Refusal::none;
    if (!ExtensionFiles::openInside(folder_, file, refusal).isOpen()) {
      errors_.push_back(tr("Could not load file '%@' for '%@'.", {file, where}));
      return std::nullopt;
    }
  }
  // Query and fragment stay on, though only the part before them was checked; code that opens the
  // file has to cut them off again.
  return path;
}

// Null gives an empty list without an error, which lets callers pass a missing key's default
// straight in. An item that is no string is reported by its index and left out; the others keep
// their order.
std::vector<std::string> Extension::stringList(const nlohmann::json& value, const std::string& where) {
  std::vector<std::string> out;
  if (value.is_null()) return out;
  if (!value.is_array()) {
    errors_.push_back(invalid(where));
    return out;
  }
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i].is_string())
      out.push_back(value[i].get<std::string>());
    else
      errors_.push_back(invalid(where + "[" + std::to_string(i) + "]"));
  }
  return out;
}

void Extension::readBackground() {
  const auto it = manifest_.find("background");
  if (it == manifest_.end()) return;
  const auto& bg = *it;
  if (!bg.is_object()) {
    errors_.push_back(invalid("background"));
    return;
  }
  // A service worker takes precedence: both ways out of this block return, so "page" or "scripts"
  // beside it are not read.
  if (bg.contains("service_worker")) {
    if (manifestVersion_ < 3) {
      errors_.push_back(tr("'%@' requires manifest version of 3 or higher.", {"background.service_worker"}));
      return;
    }
    // The kind is set only once the file has been found, so a failed path leaves the background at
    // its defaults.
    if (auto path = insidePath(bg["service_worker"], "background.service_worker", true)) {
      background_.kind = ExtensionBackground::Kind::serviceWorker;
      background_.serviceWorker = *path;
      background_.module = text(bg, "type") == "module";
      background_.persistent = false;
    }
    return;
  }
  if (manifestVersion_ >= 3 && (bg.contains("page") || bg.contains("scripts")))
    warnings_.push_back(tr("Manifest version 3 background pages and scripts run as an event page."));
  if (bg.contains("page")) {
    if (auto path = insidePath(bg["page"], "background.page", true)) {
      background_.kind = ExtensionBackground::Kind::page;
      background_.page = *path;
    }
  } else if (bg.contains("scripts")) {
    const auto scripts = stringList(bg["scripts"], "background.scripts");
    // A script that cannot be loaded is reported and the others are kept in order; the kind
    // changes only if at least one remains.
    for (size_t i = 0; i < scripts.size(); ++i)
      if (auto path = insidePath(scripts[i], "background.scripts[" + std::to_string(i) + "]", true))
        background_.scripts.push_back(*path);
    if (!background_.scripts.empty()) background_.kind = ExtensionBackground::Kind::scripts;
    background_.module = text(bg, "type") == "module";
  }
  // In version 2 a background is persistent unless the manifest says false. From version 3 on the
  // result is false whatever "persistent" holds.
  background_.persistent = manifestVersion_ < 3 && flag(bg, "persistent", true);
}

// Each key belongs to one side of the version 2 and 3 divide, and the table order decides which
// wins when several fit.
void Extension::readAction() {
  struct Key {
    const char* name;
    ExtensionAction::Kind kind;
    bool v3;
  } keys[] = {{"action", ExtensionAction::Kind::action, true},
              {"browser_action", ExtensionAction::Kind::browserAction, false},
              {"page_action", ExtensionAction::Kind::pageAction, false}};
  for (const auto& key : keys) {
    const auto it = manifest_.find(key.name);
    if (it == manifest_.end()) continue;
    // A key for the other version is a warning and is passed over: a version 3 manifest with only
    // "browser_action" ends up with no action.
    if (key.v3 != (manifestVersion_ >= 3)) {
      warnings_.push_back(key.v3 ? tr("'%@' requires manifest version of 3 or higher.", {key.name})
                                  : tr("'%@' requires manifest version of 2 or lower.", {key.name}));
      continue;
    }
    if (action_) continue;  // a V2 manifest with both keeps the browser action
    if (!it->is_object()) {
      errors_.push_back(invalid(key.name));
      continue;
    }
    ExtensionAction action;
    action.kind = key.kind;
    action.defaultTitle = text(*it, "default_title");
    // An empty popup means no popup; it is tested first because insidePath would report it as an
    // error.
    if (it->contains("default_popup") && !text(*it, "default_popup").empty())
      if (auto popup = insidePath((*it)["default_popup"], std::string(key.name) + ".default_popup", false))
        action.defaultPopup = *popup;
    if (it->contains("default_icon")) {
      const auto& icon = (*it)["default_icon"];
      if (icon.is_string()) {
        // A single path states no size, so it is filed under 16.
        if (auto path = insidePath(icon, std::string(key.name) + ".default_icon", false)) action.icons.bySize[16] = *path;
      } else if (icon.is_object()) {
        // Sizes that are not numbers of up to four digits are skipped here without a warning,
        // unlike those in the manifest's own "icons".
        for (const auto& [size, path] : icon.items())
          if (!size.empty() && size.size() < 5 && std::all_of(size.begin(), size.end(), [](unsigned char c) { return std::isdigit(c); }))
            if (auto inside = insidePath(path, std::string(key.name) + ".default_icon", false))
              action.icons.bySize[std::stoi(size)] = *inside;
      }
    }
    // An action without a usable icon shows the extension's icons, which readManifest has read by
    // now.
    if (action.icons.empty()) action.icons = icons_;
    action_ = std::move(action);
  }
}

void Extension::readCommands() {
  const auto it = manifest_.find("commands");
  if (it == manifest_.end()) return;
  if (!it->is_object()) {
    errors_.push_back(invalid("commands"));
    return;
  }
  for (const auto& [name, entry] : it->items()) {
    if (!entry.is_object()) {
      errors_.push_back(invalid("commands." + name));
      continue;
    }
    ExtensionCommand command;
    command.name = name;
    command.description = text(entry, "description");
    command.global = flag(entry, "global", false);
    // A plain string is taken as it stands. From an object the "linux" key wins over "default",
    // and other platforms' keys are not looked at: {"default": "Ctrl+B", "mac": "Command+B"} gives
    // "Ctrl+B".
    if (entry.contains("suggested_key")) {
      const auto& key = entry["suggested_key"];
      if (key.is_string())
        command.shortcut = key.get<std::string>();
      else if (key.is_object())
        command.shortcut = !text(key, "linux").empty() ? text(key, "linux") : text(key, "default");
    }
    // The missing description costs only a warning; the command is stored all the same.
    if (command.description.empty() && !command.pressesAction())
      warnings_.push_back(tr("Command '%@' has no description.", {name}));
    commands_.push_back(std::move(command));
  }
}

void Extension::readContentScripts() {
  const auto it = manifest_.find("content_scripts");
  if (it == manifest_.end()) return;
  if (!it->is_array()) {
    errors_.push_back(invalid("content_scripts"));
    return;
  }
  for (size_t i = 0; i < it->size(); ++i) {
    const auto& entry = (*it)[i];
    const std::string where = "content_scripts[" + std::to_string(i) + "]";
    if (!entry.is_object()) {
      errors_.push_back(invalid(where));
      continue;
    }
    ContentScript script;
    // stringList reports single bad items; the test below adds an error when nothing usable is
    // left, and drops the entry, as there would be no page to run on.
    const auto matches = entry.contains("matches") ? stringList(entry["matches"], where + ".matches") : std::vector<std::string>();
    if (matches.empty()) {
      errors_.push_back(tr("Required value '%@' is missing or invalid.", {where + ".matches"}));
      continue;
    }
    // Shared by "matches" and "exclude_matches". A malformed pattern is reported with the parser's
    // reason and the remaining ones are still added.
    auto patterns = [&](const std::vector<std::string>& texts, const std::string& key, MatchPatternSet& into) {
      for (size_t j = 0; j < texts.size(); ++j) {
        std::string why;
        if (auto pattern = MatchPattern::parse(texts[j], &why))
          into.add(std::move(*pattern));
        else
          errors_.push_back(tr("Invalid value for '%@': %@", {where + "." + key + "[" + std::to_string(j) + "]", why}));
      }
    };
    patterns(matches, "matches", script.matches);
    if (entry.contains("exclude_matches")) patterns(stringList(entry["exclude_matches"], where + ".exclude_matches"), "exclude_matches", script.excludeMatches);
    if (entry.contains("include_globs"))
      for (auto& glob : stringList(entry["include_globs"], where + ".include_globs")) script.includeGlobs.emplace_back(glob);
    if (entry.contains("exclude_globs"))
      for (auto& glob : stringList(entry["exclude_globs"], where + ".exclude_globs")) script.excludeGlobs.emplace_back(glob);
    // Files are kept in the order listed, and each must exist now; one that does not is reported
    // by insidePath and left out.
    auto files = [&](const char* key, std::vector<std::string>& into) {
      if (!entry.contains(key)) return;
      const auto list = stringList(entry[key], where + "." + key);
      for (size_t j = 0; j < list.size(); ++j)
        if (auto path = insidePath(list[j], where + "." + key + "[" + std::to_string(j) + "]", true)) into.push_back(*path);
    };
    files("js", script.js);
    files("css", script.css);
    // Tests for the keys as well as the lists, so that files which failed to load, already
    // reported above, do not also count as missing.
    if (script.js.empty() && script.css.empty() && !entry.contains("js") && !entry.contains("css"))
      errors_.push_back(tr("Required value '%@' or '%@' is missing.", {where + ".js", where + ".css"}));
    script.allFrames = flag(entry, "all_frames", false);
    script.matchAboutBlank = flag(entry, "match_about_blank", false);
    script.matchOriginAsFallback = flag(entry, "match_origin_as_fallback", false);
    // An absent value or "document_idle" leaves runAt at its default. An unknown one does too, but
    // adds an error; "world" below works the same way with "ISOLATED".
    const auto runAt = text(entry, "run_at");
    if (runAt == "document_start")
      script.runAt = ContentScript::RunAt::documentStart;
    else if (runAt == "document_end")
      script.runAt = ContentScript::RunAt::documentEnd;
    else if (!runAt.empty() && runAt != "document_idle")
      errors_.push_back(invalid(where + ".run_at"));
    const auto world = text(entry, "world");
    if (world == "MAIN")
      script.world = ContentScript::World::main;
    else if (!world.empty() && world != "ISOLATED")
      errors_.push_back(invalid(where + ".world"));
    // The script is stored even if some of its parts were reported, so its presence does not mean
    // that errors_ is empty.
    contentScripts_.push_back(std::move(script));
  }
}

void Extension::readWebAccessibleResources() {
  const auto it = manifest_.find("web_accessible_resources");
  if (it == manifest_.end()) return;
  if (!it->is_array()) {
    errors_.push_back(invalid("web_accessible_resources"));
    return;
  }
  // In version 2 the value is a plain list of paths with no say over who may load them, hence one
  // entry open to any page.
  if (manifestVersion_ < 3) {
    WebAccessibleResource open;
    open.anyPage = true;
    open.resources = stringList(*it, "web_accessible_resources");
    if (!open.resources.empty()) webAccessibleResources_.push_back(std::move(open));
    return;
  }
  for (size_t i = 0; i < it->size(); ++i) {
    const auto& entry = (*it)[i];
    const std::string where = "web_accessible_resources[" + std::to_string(i) + "]";
    if (!entry.is_object()) {
      errors_.push_back(tr("Invalid value for '%@'. Entries must be objects in manifest version 3.", {where}));
      continue;
    }
    WebAccessibleResource resource;
    // A missing key yields null, which stringList takes as an empty list without complaint.
    resource.resources = stringList(entry.value("resources", nlohmann::json()), where + ".resources");
    std::vector<std::string> rejected;
    resource.matches = MatchPatternSet::parse(stringList(entry.value("matches", nlohmann::json()), where + ".matches"), &rejected);
    for (const auto& bad : rejected) errors_.push_back(tr("Invalid match pattern '%@' in '%@'.", {bad, where + ".matches"}));
    resource.extensionIds = stringList(entry.value("extension_ids", nlohmann::json()), where + ".extension_ids");
    resource.useDynamicUrl = flag(entry, "use_dynamic_url", false);
    // Counts the patterns that parsed: an entry whose only match was rejected, with no extension
    // ids, gets this error as well and is not stored.
    if (resource.matches.empty() && resource.extensionIds.empty())
      errors_.push_back(tr("Entry '%@' must have at least one of 'matches' or 'extension_ids'.", {where}));
    else
      webAccessibleResources_.push_back(std::move(resource));
  }
}

void Extension::readPermissions() {
  auto read = [&](const char* key, std::set<std::string>& names, MatchPatternSet& hosts) {
    if (!manifest_.contains(key)) return;
    for (const auto& entry : stringList(manifest_[key], key)) {
      if (looksLikePattern(entry)) {
        if (manifestVersion_ >= 3) {
          warnings_.push_back(unknownPermission(entry));
        } else if (auto pattern = MatchPattern::parse(entry)) {
          hosts.add(std::move(*pattern));
        } else {
          warnings_.push_back(unknownPermission(entry));
        }
      } else if (knownPermission(entry)) {
        // A set, so a name listed twice is kept once.
        names.insert(entry);
      } else {
        warnings_.push_back(unknownPermission(entry));
      }
    }
  };
  read("permissions", permissions_, hostPermissions_);
  read("optional_permissions", optionalPermissions_, optionalHostPermissions_);
  // The version 3 counterpart. It adds to the same sets as read above, but for a given version
  // only one of the two fills them.
  auto hosts = [&](const char* key, MatchPatternSet& into) {
    if (!manifest_.contains(key)) return;
    if (manifestVersion_ < 3) {
      warnings_.push_back(tr("'%@' requires manifest version of 3 or higher.", {key}));
      return;
    }
    for (const auto& entry : stringList(manifest_[key], key)) {
      if (auto pattern = MatchPattern::parse(entry))
        into.add(std::move(*pattern));
      else
        warnings_.push_back(unknownPermission(entry));
    }
  };
  hosts("host_permissions", hostPermissions_);
  hosts("optional_host_permissions", optionalHostPermissions_);
}

void Extension::readRest() {
  contentSecurityPolicy_ = manifestVersion_ >= 3 ? kDefaultPolicyV3 : kDefaultPolicyV2;
  if (const auto it = manifest_.find("content_security_policy"); it != manifest_.end()) {
    if (manifestVersion_ < 3 && it->is_string()) {
      // Taken as written; the check by insecureSource applies to version 3 only.
      contentSecurityPolicy_ = it->get<std::string>();
    } else if (manifestVersion_ >= 3 && it->is_object()) {
      // An object without "extension_pages", or with an empty one, keeps the default without a
      // message.
      if (const auto pages = text(*it, "extension_pages"); !pages.empty()) {
        // A refused policy leaves the default in force beside the error.
        if (const auto bad = insecureSource(pages))
          errors_.push_back(tr("'content_security_policy.extension_pages': Insecure CSP value '%@' in directive '%@'.",
                               {bad->first, bad->second}));
        else
          contentSecurityPolicy_ = pages;
      }
    } else {
      // The form has to fit the version: a string in version 3 or an object in version 2 ends
      // here.
      errors_.push_back(invalid("content_security_policy"));
    }
  }
  // "options_ui" with a page goes first, and "options_page" is then not read, even if the first
  // one's file fails to load. The older key has no tab setting, so its page is marked to open in a
  // tab.
  if (const auto it = manifest_.find("options_ui"); it != manifest_.end() && it->is_object() && it->contains("page")) {
    if (auto page = insidePath((*it)["page"], "options_ui.page", true))
      options_ = ExtensionOptions{*page, flag(*it, "open_in_tab", false)};
  } else if (manifest_.contains("options_page")) {
    if (auto page = insidePath(manifest_["options_page"], "options_page", true)) options_ = ExtensionOptions{*page, true};
  }
  if (const auto it = manifest_.find("chrome_url_overrides"); it != manifest_.end() && it->is_object()) {
    if (it->contains("newtab")) {
      if (auto page = insidePath((*it)["newtab"], "chrome_url_overrides.newtab", true)) newTabPage_ = *page;
    }
    // Overrides other than the new tab page are named in a warning and otherwise ignored.
    for (const auto& [key, value] : it->items())
      if (key != "newtab") warnings_.push_back(tr("'%@' is not supported.", {"chrome_url_overrides." + key}));
  }
  if (const auto it = manifest_.find("declarative_net_request"); it != manifest_.end() && it->is_object()) {
    const auto resources = it->value("rule_resources", nlohmann::json::array());
    if (!resources.is_array()) {
      errors_.push_back(invalid("declarative_net_request.rule_resources"));
      // Leaves the whole method, so a section added after this block would be skipped for such a
      // manifest.
      return;
    }
    std::set<std::string> ids;
    for (size_t i = 0; i < resources.size(); ++i) {
      const auto& entry = resources[i];
      const std::string where = "declarative_net_request.rule_resources[" + std::to_string(i) + "]";
      RuleResource rule;
      rule.id = text(entry, "id");
      rule.enabled = flag(entry, "enabled", false);
      // insert comes last, so only an otherwise acceptable id is recorded. It is recorded before
      // the path is checked: a second entry with the same id is refused even if the first one's
      // file was missing.
      if (rule.id.empty() || rule.id[0] == '_' || !ids.insert(rule.id).second) {
        errors_.push_back(invalid(where + ".id"));
        continue;
      }
      // entry is sure to be an object here, since text gave a non-empty id; on another type value
      // would throw.
      if (auto path = insidePath(entry.value("path", nlohmann::json()), where + ".path", true)) {
        rule.path = *path;
        ruleResources_.push_back(std::move(rule));
      }
    }
  }
}

// Works on a copy of the required hosts and adds what content scripts match. Optional hosts are
// not included, and a script's excluded patterns are not taken off.
MatchPatternSet Extension::allRequestedMatchPatterns() const {
  MatchPatternSet all = hostPermissions_;
  for (const auto& script : contentScripts_)
    for (const auto& pattern : script.matches.patterns()) all.add(pattern);
  return all;
}

// One entry that allows the request is enough. With no entries the answer is false, so files are
// closed to others unless the manifest opens them.
bool Extension::webAccessible(std::string_view path, std::string_view requesterUrl, std::string_view requesterId) const {
  return std::any_of(webAccessibleResources_.begin(), webAccessibleResources_.end(),
                     [&](const WebAccessibleResource& r) { return r.allows(path, requesterUrl, requesterId); });
}

}  // namespace tolva
