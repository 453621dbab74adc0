/*
 * Turns a block list on disk into one WebKit filter and puts that filter on the content managers
 * of the known pages. A reload goes in stages: a worker maps and hashes the list, the store is
 * asked for a filter under an identifier made from that hash, and a miss leads to a compile, by
 * the given compiler or by WebKit here. Results arrive as callbacks, so generation_ turns away
 * those of a superseded reload and the lifetime token those that come after destruction. The
 * current list, the switch and the paused sites meet in apply(), which settles what a page holds.
 */
#include "shield/Shield.h"
#include "TolvaPaths.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include <gio/gio.h>
#include <glib.h>
#include <nlohmann/json.hpp>
#include <webkit/webkit.h>

#include "core/AtomicFile.h"
#include "core/Defaults.h"
#include "core/InterfaceLanguage.h"
#include "core/JsonText.h"
#include "core/Preferences.h"
#include "core/Storage.h"

namespace tolva {

// One try at getting a list into the pages. The callbacks share it, which keeps the mapped list
// alive while the store works, and its generation is compared with generation_ to tell whether a
// later reload has begun.
struct Shield::Attempt {
  unsigned generation = 0;
  Payload payload;
  std::string id;
  bool fallback = false;  // the bundled list standing in for one that failed
};

namespace {

// Context of one asynchronous store call. It is allocated with new and freed by finishCall, so
// each Call goes to exactly one operation.
struct Call {
  Shield* shield;
  std::weak_ptr<bool> alive;
  std::function<void(GObject*, GAsyncResult*)> done;
};

void finishCall(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  // The token is tested before done runs, because the callbacks stored there capture the Shield by
  // bare pointer.
  if (call->alive.expired()) {
    // Shield is gone: still finish the call so WebKit's result is released.
    return;
  }
  call->done(source, result);
}

}  // namespace

// Restores the paused sites and nothing more: no list is read until reload() is called.
Shield::Shield(Defaults& defaults, std::filesystem::path folder, std::optional<std::filesystem::path> bundled)
    : defaults_(defaults), folder_(std::move(folder)), bundled_(std::move(bundled)) {
  if (auto keys = defaults_.strings(pausedKey)) paused_.insert(keys->begin(), keys->end());
}

Shield::~Shield() {
  // The switch goes first and the lifetime ends next, so neither a settings change nor a pending
  // result works on a Shield being torn down.
  switchWatch_.disconnect();
  lifetime_.end();
  // A compile cut off by the quit leaves no copy of its list: none is half done at the next start.
  std::error_code ec;
  // With an error code, a folder that does not exist gives an empty walk instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec))
    if (entry.path().filename().string().rfind("compiling-", 0) == 0) std::filesystem::remove(entry.path(), ec);
  for (auto& [manager, page] : pages_) {
    // Without this, a manager that outlives the Shield would call managerGone with a dangling
    // pointer.
    g_object_weak_unref(G_OBJECT(manager), reinterpret_cast<GWeakNotify>(&Shield::managerGone), this);
    // Each page owns a reference of its own, separate from the one list_ owns, so both are
    // released.
    if (page.held) webkit_user_content_filter_unref(page.held);
  }
  if (list_) webkit_user_content_filter_unref(list_);
  if (store_) g_object_unref(store_);
}

std::unique_ptr<Shield> Shield::make() {
  return std::make_unique<Shield>(Storage::defaults(), folder(), resourceFile("ublock.json"));
}

std::filesystem::path Shield::folder() {
  auto path = Storage::supportFolder() / "Shield";
  AtomicFile::ensureFolder(path);
  return path;
}

// The first regular file wins. For a program in /usr/bin, "ublock.json" is sought as
// /usr/bin/resources/Shield/ublock.json, then /usr/share/tolva/Shield/ublock.json, then in the two
// folders fixed at build time.
std::optional<std::filesystem::path> Shield::resourceFile(const std::string& name) {
  std::vector<std::filesystem::path> places;
  auto exeDir = Storage::program().parent_path();
  if (!exeDir.empty()) {
    places.push_back(exeDir / "resources" / "Shield" / name);
    places.push_back(exeDir.parent_path() / "share" / "tolva" / "Shield" / name);
  }
  places.push_back(std::filesystem::path(TOLVA_GENERATED_RESOURCES) / "Shield" / name);
  places.push_back(std::filesystem::path(TOLVA_SOURCE_RESOURCES) / "Shield" / name);
  for (const auto& place : places) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(place, ec)) return place;
  }
  return std::nullopt;
}

// Counts the quoted key as text instead of parsing megabytes of JSON, so the number is right as
// long as each rule spells "action" once: [{"action":{},"trigger":{}}] gives 1.
std::size_t Shield::countRules(std::string_view list) {
  static constexpr std::string_view needle = "\"action\"";
  std::size_t count = 0, at = 0;
  while ((at = list.find(needle, at)) != std::string_view::npos) {
    ++count;
    at += needle.size();
  }
  return count;
}

// 64-bit FNV-1a: each byte is XORed in before the multiplication, which wraps at 64 bits. An empty
// list gives the starting value, "cbf29ce484222325". Changing this changes the store identifiers,
// so lists already compiled would be compiled again.
std::string Shield::digest(std::string_view list) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : list) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  // Sixteen hex digits and the terminator. Padding with zeros keeps the length fixed, so
  // identifier() can count on its first 12 digits.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string Shield::hostKey(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED), nullptr);
  if (!uri) return {};
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  g_uri_unref(uri);
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (host.rfind("www.", 0) == 0) host.erase(0, 4);
  return host;
}

namespace {
// The file's bytes if it can be mapped and holds UTF-8 (an empty file maps to no bytes).
std::shared_ptr<GBytes> mapText(const std::filesystem::path& file) {
  GMappedFile* mapped = g_mapped_file_new(file.c_str(), FALSE, nullptr);
  if (!mapped) return nullptr;
  // The bytes keep the mapping alive, so the GMappedFile can be released at once. Nothing is
  // copied: a file rewritten in place could show through these bytes.
  std::shared_ptr<GBytes> bytes(g_mapped_file_get_bytes(mapped), g_bytes_unref);
  g_mapped_file_unref(mapped);
  gsize size = 0;
  auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  // The size is tested first because an empty file may have no data pointer.
  if (size && !g_utf8_validate(data, static_cast<gssize>(size), nullptr)) return nullptr;
  return bytes;
}
}  // namespace

// The view is valid only while a Payload still holds these bytes; it is empty once compileAside()
// has let go of them.
std::string_view Shield::Payload::text() const {
  if (!json) return {};
  gsize size = 0;
  auto* data = static_cast<const char*>(g_bytes_get_data(json.get(), &size));
  return {data ? data : "", size};
}

std::string Shield::switchNotice(bool on) {
  return on ? tr("Ads and trackers blocked") : tr("Blocking off \u2014 reload to see the difference");
}

// The downloaded list comes first; the bundled one is used when it is absent, not UTF-8, empty or
// not a JSON array by its first character.
std::optional<Shield::Payload> Shield::read(const std::filesystem::path& folder,
                                           const std::optional<std::filesystem::path>& bundled) {
  if (auto bytes = mapText(folder / "ublock.json")) {
    Payload payload;
    payload.json = std::move(bytes);
    auto text = payload.text();
    // Just the first byte is checked, so leading white space is refused as well. Broken JSON
    // further on shows up when compiling, and didCompile() then falls back.
    if (text.empty() || text.front() != '[') return readBundled(bundled);
    payload.ruleCount = countRules(text);
    payload.digest = digest(text);
    payload.source = "updated";
    // The metadata only refines the label: if it is missing or malformed, the list is still used
    // and its source stays "updated".
    if (auto meta = AtomicFile::read(folder / "meta.json")) {
      auto parsed = JsonText::parse(*meta);
      // The type is checked before get, which throws on a value that is not a string.
      if (parsed.is_object() && !parsed.empty() && parsed.contains("updated") && parsed["updated"].is_string())
        payload.source = "updated " + parsed["updated"].get<std::string>();
    }
    return payload;
  }
  return readBundled(bundled);
}

std::optional<Shield::Payload> Shield::readBundled(const std::optional<std::filesystem::path>& bundled) {
  if (!bundled) return std::nullopt;
  Payload payload;
  payload.json = mapText(*bundled);
  if (!payload.json) return std::nullopt;
  payload.ruleCount = countRules(payload.text());
  payload.digest = digest(payload.text());
  payload.source = "bundled";
  // Tells didCompile() that there is nothing left to fall back to, so a bundled list that fails is
  // not tried again and again.
  payload.bundled = true;
  return payload;
}

// Opened at first use. The folder is the one compileAside() hands to the compiler, so what is
// compiled there can be loaded through this store.
WebKitUserContentFilterStore* Shield::store() {
  if (!store_) {
    auto path = folder_ / "Rules";
    AtomicFile::ensureFolder(path);
    store_ = webkit_user_content_filter_store_new(path.c_str());
  }
  return store_;
}

namespace {
// Copies of what the worker needs, so it reads no member of a Shield that the main thread may
// change or destroy. The worker fills in payload, and the main thread takes it once the task has
// returned.
struct Reading {
  std::filesystem::path folder;
  std::optional<std::filesystem::path> bundled;
  std::optional<Shield::Payload> payload;
  unsigned generation = 0;
  std::weak_ptr<bool> alive;
  std::function<void(std::optional<Shield::Payload>, unsigned)> done;
};
}  // namespace

void Shield::reload() {
  // From here on, results of earlier reloads fail their generation check.
  ++generation_;
  trouble_.reset();
  // Mapping, checking and hashing megabytes of list takes the main thread tens of milliseconds, at start
  // before the first window shows: it is done on a worker, and the list goes on from here once read.
  auto* reading = new Reading{folder_, bundled_, std::nullopt, generation_, lifetime_.token(),
                              [this](std::optional<Payload> payload, unsigned generation) {
                                listRead(std::move(payload), generation);
                              }};
  // This callback runs in the main context reload() was called from, not on the worker, so it may
  // touch the Shield after the token check.
  GTask* task = g_task_new(nullptr, nullptr, [](GObject*, GAsyncResult* result, gpointer) {
    auto* reading = static_cast<Reading*>(g_task_get_task_data(G_TASK(result)));
    if (!reading->alive.expired()) reading->done(std::move(reading->payload), reading->generation);
  }, nullptr);
  // The task owns the Reading and deletes it when it is itself freed, also when the Shield has
  // gone in the meantime.
  g_task_set_task_data(task, reading, [](gpointer data) { delete static_cast<Reading*>(data); });
  g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* reading = static_cast<Reading*>(data);
    reading->payload = Shield::read(reading->folder, reading->bundled);
    g_task_return_boolean(task, TRUE);
  });
  // The running task holds a reference of its own until its callback has returned.
  g_object_unref(task);
}

void Shield::listRead(std::optional<Payload> payload, unsigned generation) {
  if (generation != generation_) return;  // a later reload reads again
  // list_ is left alone, so pages keep the filter of an earlier reload.
  if (!payload) {
    trouble_ = tr("No block list found");
    listSource_ = "missing";
    changed.emit();
    return;
  }
  auto attempt = std::make_shared<Attempt>();
  attempt->generation = generation;
  start(std::move(*payload), attempt);
}

// Publishes the count and source of the list before its filter exists, then looks in the store.
// Both a reload and the fallback in didCompile() enter here.
void Shield::start(Payload payload, std::shared_ptr<Attempt> attempt) {
  ruleCount_ = payload.ruleCount;
  listSource_ = payload.source;
  attempt->id = identifier(payload.digest);
  // Set before the outcome is known, so that pruneStore() spares the list now being fetched.
  storeID_ = attempt->id;
  attempt->payload = std::move(payload);
  changed.emit();
  // Also opens the store for compile(), which uses store_ directly.
  if (!store()) {
    trouble_ = tr("WebKit has nowhere to compile it");
    changed.emit();
    return;
  }
  // A list compiled before under the same identifier is the same list: load it instead of compiling.
  auto* call = new Call{this, lifetime_.token(), [this, attempt](GObject* source, GAsyncResult* result) {
                          WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(
                              WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
                          // No filter is the ordinary case for a new list, so the load error is
                          // ignored and the list is compiled.
                          if (filter) didCompile(attempt, filter, {});
                          else compile(attempt);
                        }};
  webkit_user_content_filter_store_load(store_, attempt->id.c_str(), nullptr, finishCall, call);
}

void Shield::holdCompiles() { held_ = true; }

void Shield::releaseCompiles() {
  // Cleared before compile() runs, which would otherwise park the attempt again.
  held_ = false;
  if (auto attempt = std::exchange(waiting_, nullptr)) compile(std::move(attempt));
}

void Shield::compile(std::shared_ptr<Attempt> attempt) {
  // Tested before the hold, so a superseded attempt cannot take the place of a newer one that
  // waits.
  if (attempt->generation != generation_) return;
  if (held_) {
    // One place is enough: a newer attempt replaces the one waiting, whose generation is out of
    // date.
    waiting_ = std::move(attempt);
    return;
  }
  // The outside compiler has precedence; if it cannot start, the list is compiled by the store
  // below.
  if (compileAside(attempt)) return;
  GBytes* bytes = attempt->payload.json ? g_bytes_ref(attempt->payload.json.get()) : g_bytes_new(nullptr, 0);
  auto* call = new Call{this, lifetime_.token(), [this, attempt](GObject* source, GAsyncResult* result) {
                          GError* error = nullptr;
                          WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
                              WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
                          // The message ends up in trouble(), so a missing or blank one is
                          // replaced by a fixed text.
                          std::string message = error && error->message && *error->message
                                                    ? error->message
                                                    : "Compiling the block list failed";
                          if (error) g_error_free(error);
                          didCompile(attempt, filter, filter ? std::string() : message);
                        }};
  webkit_user_content_filter_store_save(store_, attempt->id.c_str(), bytes, nullptr, finishCall, call);
  g_bytes_unref(bytes);
}

// Writes the list to a file and starts the given compiler on it. True means the outcome will come
// through done; false means nothing was started, and compile() carries on with the bytes still in
// the payload.
bool Shield::compileAside(const std::shared_ptr<Attempt>& attempt) {
  if (!compiler_) return false;
  const auto list = folder_ / ("compiling-" + attempt->id + ".json");
  if (!AtomicFile::write(list, attempt->payload.text())) return false;
  auto drop = [list] {
    std::error_code ec;
    std::filesystem::remove(list, ec);
  };
  // The list's copy goes once the outcome is in the pages, so its absence says the compiling is over.
  auto done = [this, alive = lifetime_.token(), attempt, drop](std::optional<std::string> error) {
    // The token has to be tested first, since reading generation_ needs a living Shield. The file
    // is removed in either case.
    if (!alive.lock() || attempt->generation != generation_) return drop();
    if (error) {
      didCompile(attempt, nullptr, *error);
      return drop();
    }
    // Compiled into the store: taken from there as a list compiled at an earlier start is.
    auto* call = new Call{this, lifetime_.token(), [this, attempt, drop](GObject* source, GAsyncResult* result) {
                            WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(
                                WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
                            didCompile(attempt, filter, filter ? std::string() : "The compiled block list could not be read");
                            drop();
                          }};
    webkit_user_content_filter_store_load(store(), attempt->id.c_str(), nullptr, finishCall, call);
  };
  if (!compiler_(folder_ / "Rules", attempt->id, list, done)) {
    drop();
    return false;
  }
  // Frees the mapping while the compiler works. From here on this attempt has no text to compile,
  // which is why a failure goes to didCompile() and not back to compile().
  attempt->payload.json.reset();  // the file holds it now
  return true;
}

// Where load and compile outcomes meet. It takes over the caller's reference to filter: the filter
// is either released here or becomes list_. A null filter means failure, with the reason in error.
void Shield::didCompile(std::shared_ptr<Attempt> attempt, WebKitUserContentFilter* filter, std::string error) {
  if (attempt->generation != generation_) {
    // A later reload supersedes this one.
    if (filter) webkit_user_content_filter_unref(filter);
    return;
  }
  if (!filter) {
    // A downloaded list WebKit refuses must not leave blocking to an old list or none: the bundled
    // list takes over.
    if (!attempt->payload.bundled) {
      if (auto payload = loadBundled()) {
        auto next = std::make_shared<Attempt>();
        // The fallback belongs to the same reload, so a later reload supersedes it too.
        next->generation = generation_;
        next->fallback = true;
        start(std::move(*payload), next);
        // Set after start() so that the reason for the fallback is what remains. The fallback flag
        // then keeps a successful compile from clearing it.
        trouble_ = tr("The downloaded block list did not compile (%@); the bundled list is used", {error});
        changed.emit();
        return;
      }
    }
    // Without a fallback list_ stays as it was, so an earlier filter goes on blocking.
    trouble_ = error;
    changed.emit();
    return;
  }
  // The old filter is released after the pages have switched, and signals go out later still, so
  // listeners see the new list in place.
  WebKitUserContentFilter* old = list_;
  list_ = filter;
  if (!attempt->fallback) trouble_.reset();
  // Every page drops the list it holds (also one compiled under an earlier identifier) for the new one.
  applyAll();
  if (old) webkit_user_content_filter_unref(old);
  compiled.emit();
  changed.emit();
  pruneStore();
}

// Removes lists compiled under earlier digests, which would otherwise pile up in the store with
// each update.
void Shield::pruneStore() {
  if (!store_ || !list_) return;
  unsigned generation = generation_;
  auto* call = new Call{this, lifetime_.token(), [this, generation](GObject* source, GAsyncResult* result) {
                          gchar** ids = webkit_user_content_filter_store_fetch_identifiers_finish(
                              WEBKIT_USER_CONTENT_FILTER_STORE(source), result);
                          if (!ids) return;
                          // If a reload began while the identifiers were fetched, nothing is
                          // removed; the next successful compile prunes again.
                          if (generation == generation_ && list_) {
                            std::string current = webkit_user_content_filter_get_identifier(list_);
                            for (gchar** id = ids; *id; ++id) {
                              std::string name = *id;
                              // Spared are names without this prefix, the filter in use and the
                              // one last asked for. With A and B stored and B in use, A goes.
                              if (name.rfind(idPrefix, 0) != 0 || name == current || name == storeID_) continue;
                              // The store holds itself alive until the removal ends.
                              webkit_user_content_filter_store_remove(
                                  store_, name.c_str(), nullptr,
                                  [](GObject* store, GAsyncResult* result, gpointer) {
                                    webkit_user_content_filter_store_remove_finish(
                                        WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr);
                                  },
                                  nullptr);
                            }
                          }
                          g_strfreev(ids);
                        }};
  webkit_user_content_filter_store_fetch_identifiers(store_, nullptr, finishCall, call);
}

// Brings one page in line with the list, the switch and its site. Calling it again without a
// change does nothing, so callers need not check first.
void Shield::apply(WebKitUserContentManager* manager, PageState& page) {
  WebKitUserContentFilter* want = (list_ && enabled_ && page.siteAllowed) ? list_ : nullptr;
  if (page.held == want) return;
  // Remove before adding: a new list under the same identifier would otherwise be the one removed.
  if (page.held) {
    webkit_user_content_manager_remove_filter(manager, page.held);
    webkit_user_content_filter_unref(page.held);
    page.held = nullptr;
  }
  if (want) {
    webkit_user_content_manager_add_filter(manager, want);
    // The page's own reference keeps the old filter alive after list_ moves on, so a new filter
    // cannot turn up at the same address and pass for it in the comparison above.
    page.held = webkit_user_content_filter_ref(want);
  }
}

void Shield::applyAll() {
  for (auto& [manager, page] : pages_) apply(manager, page);
}

// GObject calls this while the manager is being disposed, so the filter is not removed from it;
// only Shield's reference and entry go.
void Shield::managerGone(void* self, GObject* where) {
  auto* shield = static_cast<Shield*>(self);
  auto it = shield->pages_.find(reinterpret_cast<WebKitUserContentManager*>(where));
  if (it == shield->pages_.end()) return;
  if (it->second.held) webkit_user_content_filter_unref(it->second.held);
  shield->pages_.erase(it);
}

void Shield::install(WebKitUserContentManager* manager) {
  if (!manager) return;
  auto [it, fresh] = pages_.try_emplace(manager);
  // Registered once per entry, since forget() and the destructor each undo a single registration.
  if (fresh) g_object_weak_ref(G_OBJECT(manager), reinterpret_cast<GWeakNotify>(&Shield::managerGone), this);
  apply(manager, it->second);
}

void Shield::navigate(WebKitUserContentManager* manager, const std::string& url) {
  if (!manager) return;
  auto [it, fresh] = pages_.try_emplace(manager);
  if (fresh) g_object_weak_ref(G_OBJECT(manager), reinterpret_cast<GWeakNotify>(&Shield::managerGone), this);
  std::string host = hostKey(url);
  // Addresses without a host, such as about:blank, keep blocking. The match is exact: pausing
  // "example.org" leaves "m.example.org" blocked.
  it->second.siteAllowed = host.empty() || !isPaused(host);
  apply(manager, it->second);
}

void Shield::forget(WebKitUserContentManager* manager) {
  auto it = pages_.find(manager);
  if (it == pages_.end()) return;
  // The manager is still alive here, unlike in managerGone(), so its notification is withdrawn and
  // the filter really removed. Otherwise it would later report to a Shield that may be gone.
  g_object_weak_unref(G_OBJECT(manager), reinterpret_cast<GWeakNotify>(&Shield::managerGone), this);
  if (it->second.held) {
    webkit_user_content_manager_remove_filter(manager, it->second.held);
    webkit_user_content_filter_unref(it->second.held);
  }
  pages_.erase(it);
}

bool Shield::holdsList(WebKitUserContentManager* manager) const {
  auto it = pages_.find(manager);
  return it != pages_.end() && it->second.held != nullptr;
}

void Shield::setEnabled(bool on) {
  enabled_ = on;
  applyAll();
  changed.emit();
}

void Shield::follow(Preferences& preferences) {
  // Following again replaces the earlier connection instead of adding a second one.
  switchWatch_.disconnect();
  setEnabled(preferences.shielded.get());
  // The announcement carries the new value before the setting stores it.
  switchWatch_ = preferences.shielded.changed.connect([this](const bool& on) { setEnabled(on); });
}

// Expects a key as the static hostKey() gives it; any other spelling would not match in
// navigate(). The whole set is saved on each call, and pages are left alone because siteAllowed is
// worked out in navigate().
void Shield::setPaused(const std::string& hostKey, bool pause) {
  if (pause) paused_.insert(hostKey);
  else paused_.erase(hostKey);
  defaults_.set(pausedKey, nlohmann::json(std::vector<std::string>(paused_.begin(), paused_.end())));
  changed.emit();
}

}  // namespace tolva
