/*
 * Keeps the content scripts extensions register at run time, one list per extension, in memory and
 * in the extension's database. call() lists or changes them: it checks the input, replaces the
 * list, writes it with save() and then emits changed_. entriesOf() loads the stored list on first
 * use through the same read() that checks new scripts, so each entry holds both the completed JSON
 * and the script parsed from it. scriptsFor() hands out copies whose patterns are narrowed to what
 * the extension is granted at that moment.
 */
#include "extensions/engine/RegisteredContentScripts.h"

#include <algorithm>
#include <set>

#include "core/JsonStrings.h"
#include "core/JsonText.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/ExtensionDatabase.h"
#include "extensions/engine/ExtensionDatabases.h"
#include "extensions/engine/ExtensionFiles.h"
#include "extensions/engine/OpenedFile.h"

namespace tolva {
namespace {

// Where the lasting ones are kept in the extension's database: one list, in registration order.
constexpr const char* storedArea = "scripting";
constexpr const char* storedKey = "registered";

// call() handles listing, unregistering and updating by name and treats whatever else it gets as
// registering, so a name should pass answers() before it reaches call().
const std::vector<std::string> methods = {"registerContentScripts", "getRegisteredContentScripts",
                                          "unregisterContentScripts", "updateContentScripts"};

// The ids a filter names; none: every script.
std::optional<std::string> filterIds(const nlohmann::json& args, const std::string& method,
                                     std::optional<std::set<std::string>>& ids) {
  if (!args.is_array() || args.empty() || args[0].is_null()) return std::nullopt;
  const auto& filter = args[0];
  const std::string signature = "Error in invocation of scripting." + method + ": No matching signature.";
  if (!filter.is_object()) return signature;
  // An object without ids filters nothing, the same as no argument: ids stays unset and every
  // script is meant.
  if (!filter.contains("ids")) return std::nullopt;
  auto list = jsonStrings(filter["ids"]);
  if (!list) return signature;
  // An empty list is not the same as no list: ids is then set but empty, so getting returns no
  // scripts and unregistering removes none.
  ids = std::set<std::string>(list->begin(), list->end());
  return std::nullopt;
}

}  // namespace

RegisteredContentScripts::RegisteredContentScripts(ExtensionContexts& contexts, ExtensionDatabases& databases)
    : contexts_(contexts), databases_(databases) {
  // Those of this session go with the extension; the lasting ones are read again when it comes back.
  unloaded_ = contexts_.unloaded().connect([this](const std::string& id) { entries_.erase(id); });
}

// The handler uses this to reach entries_, so it must not outlive the object.
RegisteredContentScripts::~RegisteredContentScripts() { unloaded_.disconnect(); }

bool RegisteredContentScripts::answers(const std::string& method) {
  return std::find(methods.begin(), methods.end(), method) != methods.end();
}

// Checks one script and builds out from it, returning the error text or none on success. It also
// writes the defaults into details, so what is stored and returned to the extension spells out
// each option. On an error both may be left half filled, and callers drop them.
std::optional<std::string> RegisteredContentScripts::read(nlohmann::json& details, ContentScript& out) {
  out = ContentScript{};
  if (!details.is_object() || !details.contains("id") || !details["id"].is_string()) return "Invalid value for 'id'.";
  const std::string id = details["id"].get<std::string>();
  if (id.empty()) return "Script's ID must not be empty";
  if (id[0] == '_') return "Script's ID '" + id + "' must not start with '_'";
  // A missing key is fine here; required keys are checked separately. One malformed pattern
  // refuses the whole script, unlike MatchPatternSet::parse(), which leaves it out and goes on.
  auto patterns = [&](const char* key, MatchPatternSet& into) -> std::optional<std::string> {
    if (!details.contains(key)) return std::nullopt;
    auto list = jsonStrings(details[key]);
    if (!list) return "Invalid value for '" + std::string(key) + "'.";
    for (const auto& text : *list) {
      auto pattern = MatchPattern::parse(text);
      if (!pattern) return "Script with ID '" + id + "' has invalid match pattern '" + text + "'.";
      into.add(std::move(*pattern));
    }
    return std::nullopt;
  };
  if (!details.contains("matches") || !details["matches"].is_array() || details["matches"].empty())
    return "Script with ID '" + id + "' must specify 'matches'.";
  if (auto error = patterns("matches", out.matches)) return error;
  if (auto error = patterns("excludeMatches", out.excludeMatches)) return error;
  // Leading slashes are removed before the path is checked, so "/js/a.js" is loaded as "js/a.js"
  // from the extension's folder. details keeps the spelling the extension gave.
  auto files = [&](const char* key, std::vector<std::string>& into) -> std::optional<std::string> {
    if (!details.contains(key)) return std::nullopt;
    auto list = jsonStrings(details[key]);
    if (!list) return "Invalid value for '" + std::string(key) + "'.";
    for (auto path : *list) {
      while (!path.empty() && path.front() == '/') path.erase(0, 1);
      if (!ExtensionFiles::safeRelative(path))
        return "Could not load " + std::string(key == std::string("js") ? "javascript" : "css") + " '" + path + "' for script.";
      into.push_back(path);
    }
    return std::nullopt;
  };
  if (auto error = files("js", out.js)) return error;
  if (auto error = files("css", out.css)) return error;
  if (out.js.empty() && out.css.empty()) return "Script with ID '" + id + "' must specify at least one js or css file.";
  // Sets a missing flag to its default in details as well as in the script, and refuses a value
  // that is not a boolean.
  auto flag = [&](const char* key, bool fallback, bool& into) -> std::optional<std::string> {
    if (!details.contains(key)) {
      details[key] = fallback;
    } else if (!details[key].is_boolean()) {
      return "Invalid value for '" + std::string(key) + "'.";
    }
    into = details[key].get<bool>();
    return std::nullopt;
  };
  // Only the check matters here: ContentScript does not receive this value, and save() reads it
  // from details.
  bool persist = true;
  if (auto error = flag("allFrames", false, out.allFrames)) return error;
  if (auto error = flag("matchOriginAsFallback", false, out.matchOriginAsFallback)) return error;
  if (auto error = flag("persistAcrossSessions", true, persist)) return error;
  // The type is checked first because value() throws when the key exists with another type.
  if (details.contains("runAt") && !details["runAt"].is_string()) return std::string("Invalid value for 'runAt'.");
  const std::string runAt = details.value("runAt", std::string("document_idle"));
  if (runAt == "document_start") out.runAt = ContentScript::RunAt::documentStart;
  else if (runAt == "document_end") out.runAt = ContentScript::RunAt::documentEnd;
  else if (runAt != "document_idle") return std::string("Invalid value for 'runAt'.");
  details["runAt"] = runAt;
  if (details.contains("world") && !details["world"].is_string()) return std::string("Invalid value for 'world'.");
  const std::string world = details.value("world", std::string("ISOLATED"));
  if (world == "MAIN") out.world = ContentScript::World::main;
  else if (world != "ISOLATED") return std::string("Invalid value for 'world'.");
  details["world"] = world;
  // Both lists are present after this, so a returned script has an empty array where it named no
  // files.
  if (!details.contains("js")) details["js"] = nlohmann::json::array();
  if (!details.contains("css")) details["css"] = nlohmann::json::array();
  return std::nullopt;
}

MatchPatternSet RegisteredContentScripts::narrowed(const MatchPatternSet& wanted, const std::vector<MatchPattern>& granted) {
  MatchPatternSet out;
  std::set<std::string> added;
  auto add = [&](const MatchPattern& pattern) {
    if (added.insert(pattern.text()).second) out.add(pattern);
  };
  for (const auto& pattern : wanted.patterns())
    for (const auto& grant : granted) {
      if (grant.contains(pattern)) add(pattern);
      else if (pattern.contains(grant)) add(grant);
    }
  return out;
}

// Returns the list itself, not a copy, so call() changes it in place. The database is read only
// when the extension has no list in memory yet; the unloaded handler erases that list, which
// brings about a new read.
std::vector<RegisteredContentScripts::Entry>& RegisteredContentScripts::entriesOf(const std::string& extensionId) {
  auto found = entries_.find(extensionId);
  if (found != entries_.end()) return found->second;
  auto& entries = entries_[extensionId];
  ExtensionDatabase* db = databases_.open(extensionId);
  if (!db || !db->ready()) return entries;
  auto values = db->values(storedArea, {storedKey});
  if (!values || !values->count(storedKey)) return entries;
  const auto list = JsonText::parse(values->at(storedKey));
  if (!list.is_array()) return entries;
  // Taken by value, because read() fills in defaults and the result is then moved into the entry.
  for (auto details : list) {
    Entry entry;
    // What was stored was checked when it was registered; anything else in the file is left out.
    if (read(details, entry.script)) continue;
    entry.details = std::move(details);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Writes the whole list as one JSON text each time, so removed scripts vanish from the database
// without a separate delete. Scripts with persistAcrossSessions false are left out and live only
// in memory.
bool RegisteredContentScripts::save(const std::string& extensionId) {
  ExtensionDatabase* db = databases_.open(extensionId);
  if (!db || !db->ready()) return false;
  nlohmann::json list = nlohmann::json::array();
  for (const auto& entry : entriesOf(extensionId))
    if (entry.details.value("persistAcrossSessions", true)) list.push_back(entry.details);
  return db->write(storedArea, {{storedKey, list.dump()}}, {});
}

// Returns the error text, or none on success with result filled in. The changing methods set
// result to null, and getting returns the stored details in registration order.
std::optional<std::string> RegisteredContentScripts::call(const ExtensionContext& context, const std::string& method,
                                                          const nlohmann::json& args, nlohmann::json& result) {
  const std::string extensionId = context.id();
  auto& entries = entriesOf(extensionId);
  auto find = [&](std::vector<Entry>& in, const std::string& id) {
    return std::find_if(in.begin(), in.end(), [&](const Entry& e) { return e.details.value("id", "") == id; });
  };
  const std::string signature = "Error in invocation of scripting." + method + ": No matching signature.";

  if (method == "getRegisteredContentScripts") {
    std::optional<std::set<std::string>> ids;
    if (auto error = filterIds(args, method, ids)) return error;
    result = nlohmann::json::array();
    for (const auto& entry : entries)
      if (!ids || ids->count(entry.details.value("id", ""))) result.push_back(entry.details);
    return std::nullopt;
  }
  if (method == "unregisterContentScripts") {
    std::optional<std::set<std::string>> ids;
    if (auto error = filterIds(args, method, ids)) return error;
    // Every id is looked up before anything is erased, so one unknown id leaves the list
    // untouched.
    if (ids)
      for (const auto& id : *ids)
        if (find(entries, id) == entries.end()) return "Nonexistent script ID '" + id + "'";
    std::erase_if(entries, [&](const Entry& e) { return !ids || ids->count(e.details.value("id", "")); });
    result = nullptr;
    if (!save(extensionId)) return std::string("The registered scripts could not be stored.");
    // Listeners are told only after the write has succeeded.
    changed_.emit(extensionId);
    return std::nullopt;
  }

  // Registering and updating: every script is checked, with its files, before any of them counts.
  if (!args.is_array() || args.empty() || !args[0].is_array()) return signature;
  const bool updating = method == "updateContentScripts";
  // The work is done on a copy, so a return in the middle of the loop leaves the registered
  // scripts as they were.
  std::vector<Entry> next = entries;
  // Catches an id given twice in one call. When updating, nothing else would: the id exists both
  // times, and the second entry would be laid over the first.
  std::set<std::string> seen;
  for (const auto& given : args[0]) {
    if (!given.is_object() || !given.contains("id") || !given["id"].is_string()) return signature;
    const std::string id = given["id"].get<std::string>();
    if (!seen.insert(id).second) return "Duplicate script ID '" + id + "'";
    // This iterator is written through at the end of the loop body. It stays valid because an
    // update never grows next; push_back happens only when registering.
    auto existing = find(next, id);
    nlohmann::json details;
    if (updating) {
      if (existing == next.end()) return "Script with ID '" + id + "' does not exist or is not fully registered";
      // An update names only what changes. Keys given replace the stored ones whole, so a new
      // matches list takes the place of the old one and is not added to it; the merged result then
      // goes through read() like a new script.
      details = existing->details;
      for (const auto& [key, value] : given.items()) details[key] = value;
    } else {
      if (existing != next.end()) return "Duplicate script ID '" + id + "'";
      details = given;
    }
    Entry entry;
    if (auto error = read(details, entry.script)) return error;
    for (const auto* list : {&entry.script.js, &entry.script.css})
      for (const auto& path : *list) {
        // The file is opened only to see that it can be; the temporary OpenedFile closes it again
        // at once. The reason in refusal is not passed on, as the message is the same for each.
        ExtensionFiles::Refusal refusal = ExtensionFiles::Refusal::none;
        if (!ExtensionFiles::openInside(context.extension().folder(), path, refusal).isOpen())
          return "Could not load " + std::string(list == &entry.script.js ? "javascript" : "css") + " '" + path +
                 "' for script.";
      }
    // Moved only now, after read() has completed the defaults in it.
    entry.details = std::move(details);
    if (updating) *existing = std::move(entry);
    else next.push_back(std::move(entry));
  }
  entries = std::move(next);
  result = nullptr;
  if (!save(extensionId)) return std::string("The registered scripts could not be stored.");
  changed_.emit(extensionId);
  return std::nullopt;
}

// Grants and denials are read on each call, so a changed permission takes effect the next time
// scripts are asked for. The registered entries keep their full patterns, and a grant given later
// can widen the result again.
std::vector<ContentScript> RegisteredContentScripts::scriptsFor(const ExtensionContext& context) {
  std::vector<ContentScript> out;
  const auto granted = context.grantedPatterns();
  const auto denied = context.deniedPatterns();
  for (const auto& entry : entriesOf(context.id())) {
    ContentScript script = entry.script;
    script.matches = narrowed(entry.script.matches, granted);
    // With no granted pattern left the script could not match any page, so it is left out.
    if (script.matches.empty()) continue;
    // Denied patterns join the script's own exclusions. This touches only the copy, so lifting a
    // denial later needs no change to what is registered.
    for (const auto& pattern : denied) script.excludeMatches.add(pattern);
    out.push_back(std::move(script));
  }
  return out;
}

}  // namespace tolva
