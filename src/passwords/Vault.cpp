/*
 * Keeps logins as keyring items through libsecret's blocking calls. Reads go through search(),
 * which fills a Found with items, and fromItem() turns those with a usable secret into logins;
 * save() searches too, to choose between updating an item and creating one. The keyring methods do
 * not switch threads themselves: a caller puts them on the keyring thread with background() or
 * inTurn(), which feed one queue served by a single thread. The never-save list is separate and
 * lives in the shared defaults.
 */
#include "passwords/Vault.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/Defaults.h"
#include "core/SiteKey.h"
#include "core/Storage.h"

namespace tolva {

namespace {

const char* const neverKey = "passwords.never";

// With SECRET_SCHEMA_NONE the schema name takes part in matching, so items another schema stored
// with equal attributes are not found.
const SecretSchema* schema() {
  static const SecretSchema s = {
      "app.tolva.browser.Login",
      SECRET_SCHEMA_NONE,
      {
          {"store", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"host", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"clear", SECRET_SCHEMA_ATTRIBUTE_BOOLEAN},
          {"used", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// Only the status number goes to the log: never a host, user or password.
void logFailure(const char* what, GError* error) {
  int code = error ? error->code : -1;
  std::fprintf(stderr, "Vault: keychain %s failed (%d)\n", what, code);
}

GHashTable* table(const Vault::Attributes& attributes) {
  GHashTable* t = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  for (const auto& [k, v] : attributes) g_hash_table_insert(t, g_strdup(k.c_str()), g_strdup(v.c_str()));
  return t;
}

Vault::Attributes fromTable(GHashTable* t) {
  Vault::Attributes out;
  if (!t) return out;
  GHashTableIter it;
  gpointer k, v;
  g_hash_table_iter_init(&it, t);
  while (g_hash_table_iter_next(&it, &k, &v)) out[static_cast<const char*>(k)] = static_cast<const char*>(v);
  return out;
}

SecretService* service(GError** error) {
  return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error);
}

// Holds the references of the items for the span of a call. failed separates a search that broke
// from one that found nothing, which save() depends on.
struct Found {
  std::vector<SecretItem*> items;  // owned
  bool failed = false;
  ~Found() {
    for (auto* i : items) g_object_unref(i);
  }
};

// Items of the store carrying the given attributes, secrets loaded when asked for.
void search(const Vault::Attributes& extra, bool secrets, Found& found, const char* what) {
  // The label is set last and overrides a store value in extra, which keeps each search inside
  // this store.
  Vault::Attributes query = extra;
  query["store"] = Vault::label();
  GError* error = nullptr;
  SecretService* svc = service(&error);
  if (!svc) {
    logFailure(what, error);
    g_clear_error(&error);
    found.failed = true;
    return;
  }
  GHashTable* q = table(query);
  int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | (secrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
  GList* list = secret_service_search_sync(svc, schema(), q, static_cast<SecretSearchFlags>(flags), nullptr, &error);
  g_hash_table_unref(q);
  g_object_unref(svc);
  if (error) {
    logFailure(what, error);
    g_clear_error(&error);
    found.failed = true;
    return;
  }
  for (GList* l = list; l; l = l->next) found.items.push_back(SECRET_ITEM(l->data));
  g_list_free(list);
}

std::optional<std::string> secretText(SecretItem* item) {
  SecretValue* value = secret_item_get_secret(item);
  if (!value) return std::nullopt;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::optional<std::string> out;
  if (bytes && g_utf8_validate(bytes, static_cast<gssize>(length), nullptr)) out = std::string(bytes, length);
  secret_value_unref(value);
  return out;
}

// The whole text must be a number: "12.5" parses, "12.5x" counts as no recorded use.
std::optional<double> parseUsed(const std::string& text) {
  if (text.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// Skips an item that lacks host or user, or whose secret is missing, empty or not UTF-8. A missing
// clear attribute counts as false.
std::optional<Login> fromItem(SecretItem* item) {
  auto attributes = fromTable(secret_item_get_attributes(item));
  auto host = attributes.find("host");
  auto user = attributes.find("user");
  if (host == attributes.end() || user == attributes.end()) return std::nullopt;
  auto password = secretText(item);
  if (!password || password->empty()) return std::nullopt;
  Login login;
  login.host = host->second;
  login.user = user->second;
  login.password = *password;
  if (auto used = attributes.find("used"); used != attributes.end()) login.used = parseUsed(used->second);
  auto clear = attributes.find("clear");
  login.clear = clear != attributes.end() && clear->second == "true";
  return login;
}

std::vector<Login> logins(Found& found) {
  std::vector<Login> out;
  for (auto* item : found.items)
    if (auto login = fromItem(item)) out.push_back(std::move(*login));
  return out;
}

// Composes characters so that an accented letter written as one code point or as letter plus
// accent sorts the same. Text that cannot be normalised, such as invalid UTF-8, is returned
// unchanged.
std::string normalised(const std::string& s) {
  gchar* n = g_utf8_normalize(s.c_str(), static_cast<gssize>(s.size()), G_NORMALIZE_DEFAULT_COMPOSE);
  if (!n) return s;
  std::string out = n;
  g_free(n);
  return out;
}

// A login without a recorded use ranks below those with one.
double lastUse(const Login& l) { return l.used.value_or(-1e300); }

}  // namespace

const std::string& Vault::label() {
  static const std::string value = [] {
    const auto& probe = Storage::probeName();
    return probe ? "Tolva (" + *probe + ")" : std::string("Tolva");
  }();
  return value;
}

std::string Vault::usedText(double seconds) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
  std::string out(buffer, ec == std::errc() ? end : buffer);
  // 1700000000 comes out of to_chars without a point and gets ".0"; 12.5 stays as it is, and "inf"
  // and "nan" are spotted by their letters n or i.
  if (out.find_first_of(".eE") == std::string::npos && out.find_first_of("ni") == std::string::npos) out += ".0";
  return out;
}

std::vector<Vault::Attributes> Vault::list(const Attributes& extra) {
  Found found;
  search(extra, false, found, "list");
  std::vector<Attributes> out;
  for (auto* item : found.items) out.push_back(fromTable(secret_item_get_attributes(item)));
  return out;
}

// Works from attributes alone, as list() returns them, so the password costs a second search by
// host and user.
std::optional<Login> Vault::loginFrom(const Attributes& item) {
  auto host = item.find("host");
  auto user = item.find("user");
  if (host == item.end() || user == item.end()) return std::nullopt;
  auto pw = password(host->second, user->second);
  if (!pw) return std::nullopt;
  Login login{host->second, user->second, *pw, std::nullopt, false};
  if (auto used = item.find("used"); used != item.end()) login.used = parseUsed(used->second);
  auto clear = item.find("clear");
  login.clear = clear != item.end() && clear->second == "true";
  return login;
}

std::optional<std::string> Vault::password(const std::string& host, const std::string& user) {
  Found found;
  search({{"host", host}, {"user", user}}, true, found, "read");
  for (auto* item : found.items)
    if (auto text = secretText(item)) return text;
  return std::nullopt;
}

std::vector<Login> Vault::all() {
  Found found;
  search({}, true, found, "list");
  auto out = tolva::logins(found);
  std::sort(out.begin(), out.end(), [](const Login& a, const Login& b) {
    auto ah = normalised(a.host), bh = normalised(b.host);
    if (ah != bh) return ah < bh;
    return normalised(a.user) < normalised(b.user);
  });
  return out;
}

std::vector<Login> Vault::loginsExact(const std::string& host) {
  Found found;
  search({{"host", host}}, true, found, "list");
  return tolva::logins(found);
}

std::vector<Login> Vault::logins(const std::string& host) {
  auto out = loginsExact(host);
  const std::string site = siteKey(host);
  Found found;
  // Secrets stay unloaded here; only the items of the same site get theirs loaded further down.
  search({}, false, found, "list");
  std::vector<SecretItem*> kept;
  for (auto* item : found.items) {
    auto attributes = fromTable(secret_item_get_attributes(item));
    auto server = attributes.find("host");
    // The exact host's items came from loginsExact() already and would appear twice.
    if (server == attributes.end() || server->second == host) continue;
    if (siteKey(server->second) == site) kept.push_back(item);
  }
  if (!kept.empty()) {
    GList* list = nullptr;
    for (auto* item : kept) list = g_list_append(list, item);
    GError* error = nullptr;
    SecretService* svc = service(&error);
    if (svc) {
      secret_item_load_secrets_sync(list, nullptr, &error);
      g_object_unref(svc);
    }
    if (error) {
      logFailure("read", error);
      g_clear_error(&error);
    }
    g_list_free(list);
    // After a failed load, fromItem() drops the items without a secret and the exact host's logins
    // are still returned.
    for (auto* item : kept)
      if (auto login = fromItem(item)) out.push_back(std::move(*login));
  }
  // Stable, so on equal last use the exact host's logins stay ahead of those from sibling hosts.
  std::stable_sort(out.begin(), out.end(), [](const Login& a, const Login& b) { return lastUse(a) > lastUse(b); });
  return out;
}

bool Vault::save(const std::string& host, const std::string& user, const std::string& password,
                 std::optional<double> used, bool clear) {
  if (host.empty() || password.empty()) return false;
  if (!g_utf8_validate(password.data(), static_cast<gssize>(password.size()), nullptr)) return false;
  Found found;
  // Searched by host and user only: a changed clear or used value must still lead to the existing
  // item, not to a second one.
  search({{"host", host}, {"user", user}}, false, found, "update");
  // A failed search also has no items; going on would create a duplicate of an item that could not
  // be seen.
  if (found.failed) return false;
  GError* error = nullptr;
  const std::string itemLabel = label() + ": " + host;
  if (found.items.empty()) {
    Attributes attributes{{"store", label()}, {"host", host}, {"user", user}, {"clear", clear ? "true" : "false"}};
    if (used) attributes["used"] = usedText(*used);
    GHashTable* t = table(attributes);
    gboolean ok = secret_password_storev_sync(schema(), t, SECRET_COLLECTION_DEFAULT, itemLabel.c_str(),
                                              password.c_str(), nullptr, &error);
    g_hash_table_unref(t);
    if (error) g_clear_error(&error);
    return ok;
  }
  SecretItem* item = found.items.front();
  // Starts from the stored attributes, so without a new value the recorded used is written back.
  Attributes attributes = fromTable(secret_item_get_attributes(item));
  attributes["store"] = label();
  attributes["host"] = host;
  attributes["user"] = user;
  attributes["clear"] = clear ? "true" : "false";
  if (used) attributes["used"] = usedText(*used);
  // libsecret adds this attribute itself from the schema passed below.
  attributes.erase("xdg:schema");
  SecretValue* value = secret_value_new(password.c_str(), -1, "text/plain");
  bool ok = secret_item_set_secret_sync(item, value, nullptr, &error);
  secret_value_unref(value);
  if (error) g_clear_error(&error);
  // Attributes follow only once the new secret is in place, and strays are deleted only if both
  // writes worked.
  if (ok) {
    GHashTable* t = table(attributes);
    ok = secret_item_set_attributes_sync(item, schema(), t, nullptr, &error);
    g_hash_table_unref(t);
    if (error) g_clear_error(&error);
  }
  // One item per host and user: drop strays a concurrent writer may have left.
  for (size_t i = 1; ok && i < found.items.size(); ++i) {
    secret_item_delete_sync(found.items[i], nullptr, &error);
    // A stray that stays does not change the result, but error must be null again before the next
    // call.
    if (error) g_clear_error(&error);
  }
  return ok;
}

// Matches on host and user without clear or used, so duplicates go too. A failure is not reported
// to the caller.
void Vault::remove(const std::string& host, const std::string& user) {
  Attributes query{{"store", label()}, {"host", host}, {"user", user}};
  GHashTable* t = table(query);
  GError* error = nullptr;
  secret_password_clearv_sync(schema(), t, nullptr, &error);
  g_hash_table_unref(t);
  if (error) g_clear_error(&error);
}

Vault::Imported Vault::saveImported(const Login& login) {
  if (login.host.empty() || login.password.empty()) return Imported::refused;
  for (const auto& existing : loginsExact(login.host)) {
    if (existing.user != login.user) continue;
    // Strictly greater: with 200 stored, an import of 100 is kept out and one of 200 replaces it.
    // Two logins without a recorded use are equal, so the import wins.
    if (lastUse(existing) > lastUse(login)) return Imported::kept;
  }
  return save(login.host, login.user, login.password, login.used, login.clear) ? Imported::saved : Imported::refused;
}

std::set<std::string> Vault::never() {
  auto list = Storage::defaults().strings(neverKey);
  if (!list) return {};
  return {list->begin(), list->end()};
}

void Vault::setNever(const std::set<std::string>& hosts) {
  // std::set is already in ascending order.
  Storage::defaults().set(neverKey, nlohmann::json(std::vector<std::string>(hosts.begin(), hosts.end())));
}

bool Vault::isNeverSaved(const std::string& host) {
  auto list = never();
  // An entry for the site covers all its hosts, while an entry for a single subdomain covers that
  // one only.
  return list.count(host) || list.count(siteKey(host));
}

bool Vault::isPublicSuffix(const std::string& domain) { return tolva::isPublicSuffix(domain); }

std::string Vault::siteKey(const std::string& host) { return tolva::siteKey(host, tolva::isPublicSuffix); }

namespace {

// lock guards jobs; id is set once, before any caller gets the worker. Each job is a pair: the
// work, and what runs right after it on the same thread.
struct KeyringWorker {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs;
  std::thread::id id;
};

// One worker, first in first out: a save lands before the list read after it, and lookups never share
// the Secret Service session side by side.
KeyringWorker& keyringWorker() {
  static KeyringWorker* worker = [] {
    auto* w = new KeyringWorker();  // lives as long as the process; the thread never ends
    std::thread thread([w] {
      for (;;) {
        std::unique_lock<std::mutex> hold(w->lock);
        w->wake.wait(hold, [w] { return !w->jobs.empty(); });
        auto job = std::move(w->jobs.front());
        w->jobs.pop_front();
        // Released before the job runs, so that other threads, and the job itself, can queue more
        // work meanwhile.
        hold.unlock();
        if (job.first) job.first();
        if (job.second) job.second();
      }
    });
    w->id = thread.get_id();
    thread.detach();
    return w;
  }();
  return *worker;
}

void enqueue(std::function<void()> work, std::function<void()> after) {
  KeyringWorker& worker = keyringWorker();
  {
    std::lock_guard<std::mutex> hold(worker.lock);
    worker.jobs.emplace_back(std::move(work), std::move(after));
  }
  worker.wake.notify_one();
}

}  // namespace

void Vault::background(std::function<void()> work, std::function<void()> done) {
  enqueue(std::move(work), [done = std::move(done)]() mutable {
    // GLib's callback takes only a pointer, so the function moves to the heap; the destroy notify
    // deletes it after its single run.
    auto* finish = new std::function<void()>(std::move(done));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* f = static_cast<std::function<void()>*>(data);
          if (*f) (*f)();
          return G_SOURCE_REMOVE;
        },
        finish, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  });
}

void Vault::inTurn(const std::function<void()>& work) {
  KeyringWorker& worker = keyringWorker();
  // Queued from the worker itself, the job would wait behind the one that is waiting for it, for
  // ever.
  if (std::this_thread::get_id() == worker.id) {
    work();
    return;
  }
  std::mutex lock;
  std::condition_variable finished;
  bool over = false;
  // The locals can be captured by reference because this call returns only after over is set.
  // Notifying under the lock keeps finished from being destroyed before notify_one() returns.
  enqueue(work, [&] {
    std::lock_guard<std::mutex> hold(lock);
    over = true;
    finished.notify_one();
  });
  std::unique_lock<std::mutex> hold(lock);
  finished.wait(hold, [&] { return over; });
}

}  // namespace tolva
