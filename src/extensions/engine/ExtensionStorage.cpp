/*
 * Answers extensions' storage calls for the local, sync, session and managed areas. call() checks
 * the extension, the area and the permission, and run() does the work, with read() and store()
 * hiding where the items live. Session items are in memory; local and sync items are in the
 * extension's database, beside a cached size per key that load() fills on first use and each
 * successful write must keep in step. A set checks quotas, fetches old values, stores and then
 * announces the changes; remove and clear need no quota check. Managed is an empty area that
 * refuses writes.
 */
#include "extensions/engine/ExtensionStorage.h"

#include "core/Clock.h"
#include "core/InterfaceLanguage.h"
#include "core/JsonStrings.h"
#include "core/JsonText.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/ExtensionDatabase.h"
#include "extensions/engine/ExtensionDatabases.h"

namespace tolva {
namespace {

const char* const noAccess = "Access to storage is not allowed from this context.";
const char* const readOnly = "This is a read-only store.";

// What Chrome's argument checking answers for a call of the wrong shape.
std::string badCall(const std::string& method) {
  static const std::map<std::string, std::string> signatures = {
      {"get", "storage.get(optional [string|array|object] keys, optional function callback)"},
      {"set", "storage.set(object items, optional function callback)"},
      {"remove", "storage.remove([string|array] keys, optional function callback)"},
      {"getBytesInUse", "storage.getBytesInUse(optional [string|array] keys, optional function callback)"},
      {"setAccessLevel", "storage.setAccessLevel(object accessOptions, optional function callback)"},
  };
  const auto it = signatures.find(method);
  return "Error in invocation of " + (it == signatures.end() ? "storage." + method + "()" : it->second) +
         ": No matching signature.";
}

// A string or an array of strings, as a list; nullopt for anything else.
std::optional<std::vector<std::string>> keyList(const nlohmann::json& value) {
  if (value.is_string()) return std::vector<std::string>{value.get<std::string>()};
  return jsonStrings(value);
}

// A missing argument reads as null, so get() behaves like get(null) and returns everything. The
// null is static because callers keep the returned reference.
const nlohmann::json& argument(const ExtensionCall& call, size_t index) {
  static const nlohmann::json none;
  return call.args.is_array() && call.args.size() > index ? call.args[index] : none;
}

nlohmann::json parsed(const std::string& text) { return JsonText::parse(text); }

}  // namespace

// Listens for unloading extensions for as long as this object lives. The handler captures `this`,
// so the destructor has to disconnect it.
ExtensionStorage::ExtensionStorage(ExtensionContexts& contexts, ExtensionDatabases& databases, ExtensionEvents& events,
                                   Clock& clock)
    : contexts_(contexts), databases_(databases), events_(events), clock_(clock) {
  unloadedConnection_ = contexts_.unloaded().connect([this](const std::string& id) { unloaded(id); });
}

ExtensionStorage::~ExtensionStorage() { unloadedConnection_.disconnect(); }

bool ExtensionStorage::answers(const std::string& space) const {
  return space == "storage.local" || space == "storage.sync" || space == "storage.session" || space == "storage.managed";
}

// Dropping the whole Store also forgets the cached sizes, the sync write times and the session
// access level, so the extension's next call starts with a fresh one.
void ExtensionStorage::unloaded(const std::string& id) {
  // The session area lives only as long as the extension runs.
  stores_.erase(id);
  databases_.close(id);
}

// The Store has to go along with the database, or its cached sizes would go on describing the
// erased items.
void ExtensionStorage::erase(const std::string& id) {
  stores_.erase(id);
  databases_.erase(id);
}

// run() returns an error text, and an empty one means success; this turns it into the single reply
// each call gets.
void ExtensionStorage::call(const ExtensionCall& call, ExtensionReply reply) {
  const auto context = contexts_.context(call.sender.extensionId);
  if (!context) return reply(nullptr, std::string("Extension context invalidated."));
  if (!answers(call.space)) return reply(nullptr, "There is no storage area " + call.space + ".");
  if (!context->has("storage")) return reply(nullptr, std::string("The \"storage\" permission is required."));
  nlohmann::json result;
  // "storage." is 8 characters, so "storage.local" leaves "local". The answers() test above
  // guarantees the prefix.
  const auto error = run(call, call.space.substr(8), *context, result);
  if (!error.empty()) return reply(nullptr, error);
  reply(std::move(result), std::nullopt);
}

// Fills the size cache once per area. Session has none to fill, since its sizes are worked out
// from memory when needed. On failure `loaded` stays false, so the next call tries the database
// again.
std::optional<std::string> ExtensionStorage::load(const std::string& id, const std::string& area, Area& into) {
  if (into.loaded || area == "session") {
    into.loaded = true;
    return std::nullopt;
  }
  auto* db = databases_.open(id);
  if (!db) return std::string("Invalid extension id.");
  const auto sizes = db->sizes(area);
  if (!sizes) return db->error();
  // An item counts its key as well as its value's JSON text: key "theme" with value "dark" takes 5
  // + 6 = 11 bytes, the quotes included.
  for (const auto& [key, bytes] : *sizes) into.sizes[key] = key.size() + bytes;
  into.loaded = true;
  return std::nullopt;
}

// No key list means the whole area, and keys that are not stored are simply absent from the
// result. Values come back as JSON text, which the caller parses. nullopt means a database
// failure, with the reason in `error`.
std::optional<ExtensionStorage::Items> ExtensionStorage::read(const std::string& id, const std::string& area,
                                                              const std::optional<std::vector<std::string>>& keys,
                                                              std::string& error) {
  auto& held = stores_[id].areas[area];
  if (area == "session") {
    if (!keys) return held.memory;
    Items out;
    for (const auto& key : *keys)
      if (auto it = held.memory.find(key); it != held.memory.end()) out.insert(*it);
    return out;
  }
  auto* db = databases_.open(id);
  if (!db) {
    error = "Invalid extension id.";
    return std::nullopt;
  }
  auto out = keys ? db->values(area, *keys) : db->items(area);
  if (!out) error = db->error();
  return out;
}

// Applies a change to memory or hands it to the database in one write. It leaves the cached sizes
// alone: run() updates them, and only after this has returned true.
bool ExtensionStorage::store(const std::string& id, const std::string& area, const Items& put,
                             const std::vector<std::string>& remove, bool clearFirst, std::string& error) {
  auto& held = stores_[id].areas[area];
  if (area == "session") {
    // Clear, then remove, then put, so that a value in `put` survives whatever the other two take
    // away.
    if (clearFirst) held.memory.clear();
    for (const auto& key : remove) held.memory.erase(key);
    for (const auto& [key, value] : put) held.memory[key] = value;
    return true;
  }
  auto* db = databases_.open(id);
  if (!db) {
    error = "Invalid extension id.";
    return false;
  }
  if (db->write(area, put, remove, clearFirst)) return true;
  error = db->error();
  return false;
}

// Takes the sizes the area would have after the write, so a refusal comes before anything is
// stored. Reaching a limit exactly is allowed. "unlimitedStorage" lifts the limit for local alone;
// sync also limits the number of items.
std::optional<std::string> ExtensionStorage::quotaError(const std::string& area, const ExtensionContext& context,
                                                        const Area& current, const std::map<std::string, size_t>& newSizes) {
  size_t total = 0;
  for (const auto& [key, bytes] : newSizes) total += bytes;
  if (area == "local" && !context.has("unlimitedStorage") && total > localQuotaBytes)
    return std::string("QUOTA_BYTES quota exceeded");
  if (area == "session" && total > sessionQuotaBytes) return std::string("QUOTA_BYTES quota exceeded");
  if (area == "sync") {
    if (total > syncQuotaBytes) return std::string("QUOTA_BYTES quota exceeded");
    if (newSizes.size() > syncMaxItems) return std::string("MAX_ITEMS quota exceeded");
  }
  return std::nullopt;
}

// Sliding windows over the times of accepted sync writes, oldest first. With now = 5000, times up
// to 1400 are dropped as an hour old, and those after 4940 count for the last minute.
std::optional<std::string> ExtensionStorage::rateError(Store& store) {
  const double now = clock_.now();
  while (!store.syncWrites.empty() && store.syncWrites.front() <= now - 3600) store.syncWrites.pop_front();
  size_t lastMinute = 0;
  for (const double at : store.syncWrites)
    if (at > now - 60) ++lastMinute;
  if (lastMinute >= syncWritesPerMinute)
    return std::string("This request exceeds the MAX_WRITE_OPERATIONS_PER_MINUTE quota.");
  if (store.syncWrites.size() >= syncWritesPerHour)
    return std::string("This request exceeds the MAX_WRITE_OPERATIONS_PER_HOUR quota.");
  // Recorded after both tests, so a refused write uses up none of the allowance.
  store.syncWrites.push_back(now);
  return std::nullopt;
}

// Sends each change twice: the general event names the area as its second argument, the area's own
// event carries the changes alone.
void ExtensionStorage::announce(const std::string& id, const std::string& area, const nlohmann::json& changes) {
  if (changes.empty()) return;
  // Session changes go to the extension's pages only, until setAccessLevel has opened the area;
  // otherwise content scripts would learn values they may not read.
  const bool everywhere = area != "session" || stores_[id].sessionOpenToContentScripts;
  auto send = [&](const std::string& event, const nlohmann::json& args) {
    if (everywhere)
      events_.dispatch(id, event, args);
    else
      events_.dispatchToPages(id, event, args);
  };
  send("storage.onChanged", nlohmann::json::array({changes, area}));
  send("storage." + area + ".onChanged", nlohmann::json::array({changes}));
}

// Returns the error text, empty on success, and puts the answer into `result`. Each check returns
// before the next step, so a wrong call never reaches the store.
std::string ExtensionStorage::run(const ExtensionCall& call, const std::string& area, ExtensionContext& context,
                                  nlohmann::json& result) {
  const auto& id = context.id();
  const auto& method = call.method;
  auto& state = stores_[id];

  // Handled ahead of the access test below, as this is the call that changes its outcome. Content
  // scripts are refused whatever the present level, so they cannot open the area for themselves.
  if (method == "setAccessLevel") {
    if (area != "session") return "This StorageArea is not available for setting access level";
    if (call.sender.contentScript()) return "Context cannot set the storage access level";
    const auto& options = argument(call, 0);
    if (!options.is_object() || !options.contains("accessLevel") || !options["accessLevel"].is_string())
      return badCall(method);
    const auto level = options["accessLevel"].get<std::string>();
    if (level != "TRUSTED_CONTEXTS" && level != "TRUSTED_AND_UNTRUSTED_CONTEXTS")
      return "Error at parameter 'accessOptions': Error at property 'accessLevel': Value must be one of "
             "TRUSTED_CONTEXTS, TRUSTED_AND_UNTRUSTED_CONTEXTS.";
    state.sessionOpenToContentScripts = level == "TRUSTED_AND_UNTRUSTED_CONTEXTS";
    return {};
  }
  if (area == "session" && call.sender.contentScript() && !state.sessionOpenToContentScripts) return noAccess;

  // Arguments first, as Chrome's bindings check them before anything runs.
  const auto& first = argument(call, 0);
  std::optional<std::vector<std::string>> keys;  // none: every key
  nlohmann::json defaults = nlohmann::json::object();
  if (method == "get") {
    if (first.is_object()) {
      // An object asks for its own keys and supplies their defaults: with b stored as 5, get({a:
      // 1, b: 2}) answers {a: 1, b: 5}.
      keys.emplace();
      for (const auto& [key, value] : first.items()) keys->push_back(key);
      defaults = first;
    } else if (!first.is_null()) {
      keys = keyList(first);
      if (!keys) return badCall(method);
    }
  } else if (method == "getBytesInUse") {
    if (!first.is_null()) {
      keys = keyList(first);
      if (!keys) return badCall(method);
    }
  } else if (method == "remove") {
    keys = keyList(first);
    if (!keys) return badCall(method);
  } else if (method == "set") {
    if (!first.is_object()) return badCall(method);
  } else if (method != "clear" && method != "getKeys") {
    return "storage." + area + "." + method + " is not a function.";
  }

  if (area == "managed") {
    // Nothing is managed by policy here: an empty store that cannot be written.
    if (method == "get") result = defaults;
    else if (method == "getKeys") result = nlohmann::json::array();
    else if (method == "getBytesInUse") result = 0;
    else return readOnly;
    return {};
  }

  const bool writes = method == "set" || method == "remove" || method == "clear";
  // Counted once the arguments are known to be valid but before the database is opened, so a write
  // that fails later or changes nothing still uses up allowance.
  if (writes && area == "sync")
    if (auto error = rateError(state)) return *error;

  auto& held = state.areas[area];
  if (auto error = load(id, area, held)) {
    // The context hears of a failing database once per Store, however many calls follow; each of
    // those calls still gets the error as its answer.
    if (!state.reported) {
      state.reported = true;
      context.reportError(tr("The extension's storage cannot be used: %@", {*error}));
    }
    return *error;
  }
  std::string error;

  if (method == "getKeys") {
    result = nlohmann::json::array();
    // The cached sizes are empty for session, so its keys come from memory below and none is
    // listed twice.
    for (const auto& [key, bytes] : held.sizes) result.push_back(key);
    if (area == "session")
      for (const auto& [key, value] : held.memory) result.push_back(key);
    return {};
  }
  if (method == "getBytesInUse") {
    size_t total = 0;
    // A key that is not stored counts as 0 bytes, so asking for unknown keys is no error.
    auto sizeOf = [&](const std::string& key) -> size_t {
      if (area == "session") {
        const auto it = held.memory.find(key);
        return it == held.memory.end() ? 0 : key.size() + it->second.size();
      }
      const auto it = held.sizes.find(key);
      return it == held.sizes.end() ? 0 : it->second;
    };
    if (keys) {
      for (const auto& key : *keys) total += sizeOf(key);
    } else if (area == "session") {
      for (const auto& [key, value] : held.memory) total += key.size() + value.size();
    } else {
      for (const auto& [key, bytes] : held.sizes) total += bytes;
    }
    result = total;
    return {};
  }
  if (method == "get") {
    result = defaults;
    // An empty list asks for nothing, unlike no list at all, which asks for everything; the
    // database need not be opened.
    if (keys && keys->empty()) return {};
    const auto items = read(id, area, keys, error);
    if (!items) return error;
    for (const auto& [key, text] : *items) {
      auto value = parsed(text);
      // A stored text that does not parse is passed over, leaving the default, if one was given,
      // in the answer.
      if (!value.is_discarded()) result[key] = std::move(value);
    }
    return {};
  }

  // Writes: what the area holds now, for the quotas and for onChanged.
  std::map<std::string, size_t> sizes;
  // Session sizes are added up anew for each write, because only the database areas keep a cache.
  if (area == "session")
    for (const auto& [key, value] : held.memory) sizes[key] = key.size() + value.size();
  else
    sizes = held.sizes;
  nlohmann::json changes = nlohmann::json::object();

  if (method == "set") {
    Items put;
    std::vector<std::string> present;
    // Starts from the present sizes and overwrites each key being set, so a replaced item is not
    // counted twice: "n" going from 1 to 100 grows from 2 bytes to 4.
    auto newSizes = sizes;
    for (const auto& [key, value] : first.items()) {
      auto text = value.dump();
      const size_t bytes = key.size() + text.size();
      if (area == "sync" && bytes > syncQuotaBytesPerItem) return "QUOTA_BYTES_PER_ITEM quota exceeded";
      newSizes[key] = bytes;
      if (sizes.count(key)) present.push_back(key);
      put[key] = std::move(text);
    }
    // The last check before the store is touched: a set is taken whole or refused whole, with no
    // item written ahead of the refusal.
    if (auto quota = quotaError(area, context, held, newSizes)) return *quota;
    // Old values must be fetched before store() overwrites them, and just for keys that exist; a
    // new key gets a change without "oldValue".
    const auto old = read(id, area, present, error);
    if (!old) return error;
    for (auto it = put.begin(); it != put.end();) {
      const auto& [key, text] = *it;
      nlohmann::json change = nlohmann::json::object();
      if (const auto was = old->find(key); was != old->end()) {
        const auto before = parsed(was->second);
        // Compares parsed values, not text, so a difference in formatting alone is not a change.
        // erase() returns the next position, hence the `continue` past ++it.
        if (before == first[key]) {  // the same value again is no change
          it = put.erase(it);
          continue;
        }
        if (!before.is_discarded()) change["oldValue"] = before;
      }
      change["newValue"] = first[key];
      changes[key] = std::move(change);
      ++it;
    }
    // With every value unchanged there is no write and no event, and the call still succeeds.
    if (put.empty()) return {};
    if (!store(id, area, put, {}, false, error)) return error;
    // Follows a successful write, so a failed one leaves the cache matching what is stored.
    // Session keeps no cache to update.
    if (area != "session")
      for (const auto& [key, text] : put) held.sizes[key] = key.size() + text.size();
  } else if (method == "remove") {
    std::vector<std::string> present;
    for (const auto& key : *keys)
      if (sizes.count(key)) present.push_back(key);
    // Removing keys that are not there succeeds quietly, with no event.
    if (present.empty()) return {};
    const auto old = read(id, area, present, error);
    if (!old) return error;
    if (!store(id, area, {}, present, false, error)) return error;
    for (const auto& key : present) {
      held.sizes.erase(key);
      const auto was = old->find(key);
      nlohmann::json change = nlohmann::json::object();
      if (was != old->end()) change["oldValue"] = parsed(was->second);
      changes[key] = std::move(change);
    }
  } else {  // clear
    if (sizes.empty()) return {};
    // Everything is read before the area is emptied, since onChanged reports the old value of each
    // key.
    const auto old = read(id, area, std::nullopt, error);
    if (!old) return error;
    if (!store(id, area, {}, {}, true, error)) return error;
    held.sizes.clear();
    for (const auto& [key, text] : *old) changes[key] = {{"oldValue", parsed(text)}};
  }
  // Reached only after a successful write. call() replies once this method has returned, so the
  // events are dispatched ahead of the reply.
  announce(id, area, changes);
  return {};
}

}  // namespace tolva
