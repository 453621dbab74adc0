/*
 * Answers extensions' cookies calls on top of WebKitGTK's asynchronous cookie manager and tells
 * extension pages when cookies change. Stored cookies are turned into JSON objects first, and the
 * matching, access checks and comparisons work on that JSON. A call passes its permission and
 * argument checks before it reaches the store, and its reply is then sent from the callback that
 * ends the store operation. Change events take a separate path: the manager's signal starts a
 * look, the fresh list is compared with the snapshot, and the differences go to the extensions
 * that may see the cookie.
 */
#include "extensions/engine/ExtensionCookies.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>

#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/MatchPattern.h"

namespace tolva {
namespace {

using json = nlohmann::json;

constexpr const char* storeId = "0";

// Identifies a cookie in the snapshot. The newline keeps the three parts apart, so shifting a
// letter from one part to the next gives another key. The domain keeps its leading dot, so a
// host-only cookie for example.com and one for .example.com are two entries.
std::string key(const json& cookie) {
  return cookie.value("name", "") + '\n' + cookie.value("domain", "") + '\n' + cookie.value("path", "");
}

std::string bareDomain(const std::string& domain) { return !domain.empty() && domain[0] == '.' ? domain.substr(1) : domain; }

// A host-only cookie needs the exact host; others also cover subdomains. For the domain
// example.com (11 characters), the host a.example.com (13) ends with it and has a dot at index 1,
// so it matches. badexample.com has a "d" in that place and does not. The size test comes first
// because the subtractions would wrap around on a shorter host.
bool domainMatches(const std::string& host, const json& cookie) {
  const std::string domain = bareDomain(cookie.value("domain", ""));
  if (cookie.value("hostOnly", false)) return host == domain;
  return host == domain ||
         (host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
          host[host.size() - domain.size() - 1] == '.');
}

std::string pathOf(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return "/";
  const auto start = url.find('/', scheme + 3);
  if (start == std::string::npos) return "/";
  const auto end = url.find_first_of("?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Matches whole path segments: the cookie path /docs covers /docs/a but not /docsets. At the last
// line the request path starts with the cookie path and is not equal to it, so it is longer and
// the index stays in range.
bool pathMatches(const std::string& requestPath, const std::string& cookiePath) {
  if (requestPath == cookiePath) return true;
  if (requestPath.rfind(cookiePath, 0) != 0) return false;
  return (!cookiePath.empty() && cookiePath.back() == '/') || requestPath[cookiePath.size()] == '/';
}

// Decides whether the cookie would be sent to the address: the host, then the secure flag, then
// the path must agree. A secure cookie applies to https and wss addresses only, and an address
// without a host gets no cookies.
bool appliesTo(const json& cookie, const std::string& url) {
  const std::string host = MatchPattern::hostOf(url);
  if (host.empty() || !domainMatches(host, cookie)) return false;
  if (cookie.value("secure", false) && url.rfind("https:", 0) != 0 && url.rfind("wss:", 0) != 0) return false;
  return pathMatches(pathOf(url), cookie.value("path", "/"));
}

std::string noHostAccess(const std::string& url) { return "No host permissions for cookies at url: \"" + url + "\"."; }

// Takes ownership of the list and frees it together with its cookies, so callers must not touch it
// afterwards. A null list gives an empty vector.
std::vector<json> described(GList* list) {
  std::vector<json> out;
  for (GList* item = list; item; item = item->next) out.push_back(ExtensionCookies::describe(static_cast<SoupCookie*>(item->data)));
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  return out;
}

// Travels through the C callback as its user data; the callback takes it back into a unique_ptr,
// which frees it on every path out.
struct Pending {
  std::weak_ptr<bool> alive;
  std::function<void(std::vector<json>)> done;
};

struct Done {
  std::function<void(bool)> done;
};

// Shared end of adding and deleting. The add flag must name the operation that was started, since
// each has its own finish function. It takes ownership of the Done and passes on only success or
// failure; the error's text is dropped.
void finished(GObject* source, GAsyncResult* result, gpointer data, bool add) {
  std::unique_ptr<Done> done(static_cast<Done*>(data));
  GError* error = nullptr;
  const bool ok = add ? webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &error)
                      : webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
  if (error) g_error_free(error);
  done->done(ok);
}

}  // namespace

// Without a session the default one is used. The object holds its own reference in either case,
// which the destructor gives back.
ExtensionCookies::ExtensionCookies(ExtensionContexts& contexts, ExtensionEvents& events, WebKitNetworkSession* session)
    : contexts_(contexts), events_(events), session_(session ? session : webkit_network_session_get_default()) {
  g_object_ref(session_);
  WebKitCookieManager* manager = webkit_network_session_get_cookie_manager(session_);
  // The signal carries this as a bare pointer, so the handler must be disconnected before the
  // object goes away.
  changedHandler_ = g_signal_connect(manager, "changed", G_CALLBACK(+[](WebKitCookieManager*, ExtensionCookies* self) {
                                       self->look();
                                     }),
                                     this);
  // The first look fills the snapshot that later looks are compared with.
  look();
}

ExtensionCookies::~ExtensionCookies() {
  // Disconnecting comes before the unref, because the manager is reached through the session and
  // the session may end with this reference.
  g_signal_handler_disconnect(webkit_network_session_get_cookie_manager(session_), changedHandler_);
  g_object_unref(session_);
}

// Missing strings become empty, or "/" for the path, so that no null pointer reaches the JSON. A
// leading dot in the domain is what marks a cookie as not host-only.
json ExtensionCookies::describe(SoupCookie* cookie) {
  const std::string domain = soup_cookie_get_domain(cookie) ? soup_cookie_get_domain(cookie) : "";
  json out = {{"name", soup_cookie_get_name(cookie) ? soup_cookie_get_name(cookie) : ""},
              {"value", soup_cookie_get_value(cookie) ? soup_cookie_get_value(cookie) : ""},
              {"domain", domain},
              {"hostOnly", domain.empty() || domain[0] != '.'},
              {"path", soup_cookie_get_path(cookie) ? soup_cookie_get_path(cookie) : "/"},
              {"secure", static_cast<bool>(soup_cookie_get_secure(cookie))},
              {"httpOnly", static_cast<bool>(soup_cookie_get_http_only(cookie))},
              {"storeId", storeId}};
  switch (soup_cookie_get_same_site_policy(cookie)) {
    case SOUP_SAME_SITE_POLICY_NONE: out["sameSite"] = "no_restriction"; break;
    case SOUP_SAME_SITE_POLICY_LAX: out["sameSite"] = "lax"; break;
    case SOUP_SAME_SITE_POLICY_STRICT: out["sameSite"] = "strict"; break;
    default: out["sameSite"] = "unspecified"; break;
  }
  // A cookie without an expiry lasts for the session: it gets session true and no expirationDate
  // field at all. Otherwise the date is given in whole seconds since 1970.
  GDateTime* expires = soup_cookie_get_expires(cookie);
  out["session"] = expires == nullptr;
  if (expires) out["expirationDate"] = static_cast<double>(g_date_time_to_unix(expires));
  return out;
}

// Builds an address from the cookie's own domain and path and asks for access to it. https is
// tried for every cookie, http only for one that is not secure, as a secure cookie is not sent
// there. A cookie without a domain is visible to no one.
bool ExtensionCookies::visibleTo(const ExtensionContext& context, const json& cookie) {
  const std::string host = bareDomain(cookie.value("domain", ""));
  if (host.empty()) return false;
  const std::string path = cookie.value("path", "/");
  if (context.hasAccessToURL("https://" + host + path)) return true;
  return !cookie.value("secure", false) && context.hasAccessToURL("http://" + host + path);
}

// Each filter present must agree, and a filter of the wrong type is ignored. Details that are not
// an object filter nothing.
bool ExtensionCookies::matches(const json& cookie, const json& details) {
  if (!details.is_object()) return true;
  if (details.contains("url") && details["url"].is_string() && !appliesTo(cookie, details["url"].get<std::string>()))
    return false;
  if (details.contains("domain") && details["domain"].is_string() &&
      !domainMatches(bareDomain(cookie.value("domain", "")), {{"domain", details["domain"]}, {"hostOnly", false}}))
    return false;
  for (const char* field : {"name", "path"})
    if (details.contains(field) && details[field].is_string() && cookie.value(field, "") != details[field]) return false;
  for (const char* field : {"secure", "session"})
    if (details.contains(field) && details[field].is_boolean() && cookie.value(field, false) != details[field]) return false;
  return true;
}

// Removals come first and additions after them, each in key order. A cookie whose value goes from
// 1 to 2 gives two entries: the old one removed with the cause "overwrite", then the new one added
// as "explicit". Whole objects are compared, so a new expiry date alone also counts as a change.
std::vector<json> ExtensionCookies::differences(const std::map<std::string, json>& before,
                                                const std::map<std::string, json>& after) {
  std::vector<json> out;
  for (const auto& [k, cookie] : before) {
    auto now = after.find(k);
    if (now == after.end()) out.push_back({{"removed", true}, {"cookie", cookie}, {"cause", "explicit"}});
    else if (now->second != cookie) out.push_back({{"removed", true}, {"cookie", cookie}, {"cause", "overwrite"}});
  }
  for (const auto& [k, cookie] : after) {
    auto was = before.find(k);
    if (was == before.end() || was->second != cookie) out.push_back({{"removed", false}, {"cookie", cookie}, {"cause", "explicit"}});
  }
  return out;
}

// Returns at once and runs done later with the described cookies. If this object is destroyed in
// the meantime, alive_ goes with it, the weak pointer expires and done is not run. That is why
// callbacks given to it may use this.
void ExtensionCookies::withCookies(const std::optional<std::string>& url, std::function<void(std::vector<json>)> done) {
  WebKitCookieManager* manager = webkit_network_session_get_cookie_manager(session_);
  auto* pending = new Pending{alive_, std::move(done)};
  if (url)
    webkit_cookie_manager_get_cookies(manager, url->c_str(), nullptr,
                                      +[](GObject* source, GAsyncResult* result, gpointer data) {
                                        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                                        GError* error = nullptr;
                                        GList* list = webkit_cookie_manager_get_cookies_finish(
                                            WEBKIT_COOKIE_MANAGER(source), result, &error);
                                        if (error) g_error_free(error);
                                        auto cookies = described(list);
                                        if (!pending->alive.expired()) pending->done(std::move(cookies));
                                      },
                                      pending);
  else
    webkit_cookie_manager_get_all_cookies(manager, nullptr,
                                          +[](GObject* source, GAsyncResult* result, gpointer data) {
                                            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                                            GError* error = nullptr;
                                            GList* list = webkit_cookie_manager_get_all_cookies_finish(
                                                WEBKIT_COOKIE_MANAGER(source), result, &error);
                                            if (error) g_error_free(error);
                                            auto cookies = described(list);
                                            if (!pending->alive.expired()) pending->done(std::move(cookies));
                                          },
                                          pending);
}

// One look at a time; changes that come meanwhile are seen by one more look after it.
void ExtensionCookies::look() {
  if (looking_) {
    lookAgain_ = true;
    return;
  }
  looking_ = true;
  withCookies(std::nullopt, [this](std::vector<json> cookies) {
    std::map<std::string, json> now;
    // The key first: json's assignment takes its operand by value, so the move would run before it.
    for (auto& cookie : cookies) {
      const std::string k = key(cookie);
      now[k] = std::move(cookie);
    }
    // The changes hold their own copies of the cookies, so the snapshot can be replaced before the
    // events are sent.
    const auto changes = differences(snapshot_, now);
    snapshot_ = std::move(now);
    for (const auto& change : changes)
      for (const auto& context : contexts_.contexts())
        if (context->has("cookies") && visibleTo(*context, change["cookie"]))
          events_.dispatchToPages(context->id(), "cookies.onChanged", json::array({change}));
    // The flag must be cleared before looking again, or the nested call would only set lookAgain_
    // and return. Several signals during one look add up to a single further look.
    looking_ = false;
    if (lookAgain_) {
      lookAgain_ = false;
      look();
    }
  });
}

void ExtensionCookies::call(const ExtensionCall& call, ExtensionReply reply) {
  auto context = contexts_.context(call.sender.extensionId);
  if (!context) return reply(nullptr, "The extension is not loaded.");
  if (call.sender.contentScript()) return reply(nullptr, "cookies is not available to content scripts.");
  if (!context->has("cookies")) return reply(nullptr, "The extension does not have the cookies permission.");
  const json details = call.args.empty() ? json::object() : call.args[0];
  const std::string& method = call.method;
  // Answered before the details are checked, because this method needs none.
  if (method == "getAllCookieStores") return reply(json::array({{{"id", storeId}, {"tabIds", json::array()}}}), std::nullopt);
  if (!details.is_object()) return reply(nullptr, "Invalid type: expected an object of details.");
  if (details.contains("storeId") && details["storeId"] != storeId)
    return reply(nullptr, "Invalid cookie store id: \"" + details["storeId"].dump() + "\".");
  // The store answers later and the extension may be unloaded by then. The weak pointer does not
  // keep it loaded, and getAll answers with an empty list if it is gone.
  std::weak_ptr<ExtensionContext> weak = context;
  if (method == "getAll") {
    // A url that is no string or that the extension may not access gives an empty list here, while
    // the other methods answer with an error.
    if (details.contains("url") && (!details["url"].is_string() || !context->hasAccessToURL(details["url"].get<std::string>())))
      return reply(json::array(), std::nullopt);
    return withCookies(std::nullopt, [weak, details, reply](std::vector<json> cookies) {
      auto context = weak.lock();
      json out = json::array();
      if (context)
        for (const auto& cookie : cookies)
          if (visibleTo(*context, cookie) && matches(cookie, details)) out.push_back(cookie);
      reply(out, std::nullopt);
    });
  }
  // Every method from here on works on one address, which must be given and be accessible to the
  // extension.
  if (!details.contains("url") || !details["url"].is_string()) return reply(nullptr, "The details need a url.");
  const std::string url = details["url"].get<std::string>();
  if (!context->hasAccessToURL(url)) return reply(nullptr, noHostAccess(url));
  if (method == "get" || method == "remove") {
    if (!details.contains("name") || !details["name"].is_string()) return reply(nullptr, "The details need a name.");
    const std::string name = details["name"].get<std::string>();
    const bool removing = method == "remove";
    return withCookies(std::nullopt, [this, url, name, removing, reply, alive = std::weak_ptr<bool>(alive_)](std::vector<json> cookies) {
      // The cookie sent with the longest path wins, as in the Cookie header.
      std::optional<json> best;
      // The comparison is strict, so the first of several equally long paths stays. For /docs/a
      // with cookies at "/" and "/docs", the second replaces the first because 5 is more than 1.
      for (const auto& cookie : cookies)
        if (cookie.value("name", "") == name && appliesTo(cookie, url) &&
            (!best || cookie.value("path", "").size() > best->value("path", "").size()))
          best = cookie;
      // get answers null when no cookie fits. remove reports success in that case, with the same
      // answer as for a real removal.
      if (!removing) return reply(best ? *best : json(), std::nullopt);
      const json answer = {{"url", url}, {"name", name}, {"storeId", storeId}};
      if (!best || alive.expired()) return reply(answer, std::nullopt);
      // The cookie to delete is rebuilt with the domain and path it was stored under, which can
      // differ from the host and path of the url. The -1 means no expiry.
      SoupCookie* cookie = soup_cookie_new(name.c_str(), best->value("value", "").c_str(), best->value("domain", "").c_str(),
                                           best->value("path", "/").c_str(), -1);
      auto* done = new Done{[reply, answer](bool ok) { ok ? reply(answer, std::nullopt) : reply(nullptr, "The cookie could not be removed."); }};
      webkit_cookie_manager_delete_cookie(webkit_network_session_get_cookie_manager(session_), cookie, nullptr,
                                          +[](GObject* s, GAsyncResult* r, gpointer d) { finished(s, r, d, false); }, done);
      soup_cookie_free(cookie);
    });
  }
  if (method == "set") {
    const std::string host = MatchPattern::hostOf(url);
    if (host.empty()) return reply(nullptr, "Invalid url: \"" + url + "\".");
    std::string domain = host;
    bool hostOnly = true;
    // An empty domain counts as none, which leaves a host-only cookie for the url's host. A given
    // domain gets a leading dot: example.com becomes .example.com and covers subdomains.
    if (details.contains("domain") && details["domain"].is_string() && !details["domain"].get<std::string>().empty()) {
      domain = details["domain"].get<std::string>();
      if (domain[0] != '.') domain = "." + domain;
      hostOnly = false;
      // A cookie for another site than the address it is set for is refused, as a server's would be.
      if (!domainMatches(host, {{"domain", domain}, {"hostOnly", false}}))
        return reply(nullptr, "Failed to parse or set cookie named \"" + details.value("name", "") + "\".");
    }
    std::string path = details.value("path", "");
    // A path that is missing or does not start with a slash is replaced by the folder of the url's
    // path: /a/b gives /a. For /a the last slash is at 0, and the minimum length of 1 keeps "/"
    // instead of an empty path.
    if (path.empty() || path[0] != '/') {
      path = pathOf(url);
      path = path.substr(0, std::max<size_t>(1, path.rfind('/')));
    }
    SoupCookie* cookie = soup_cookie_new(details.value("name", "").c_str(), details.value("value", "").c_str(),
                                         domain.c_str(), path.c_str(), -1);
    soup_cookie_set_secure(cookie, details.value("secure", false));
    soup_cookie_set_http_only(cookie, details.value("httpOnly", false));
    const std::string sameSite = details.value("sameSite", "unspecified");
    soup_cookie_set_same_site_policy(cookie, sameSite == "strict" ? SOUP_SAME_SITE_POLICY_STRICT
                                             : sameSite == "lax"  ? SOUP_SAME_SITE_POLICY_LAX
                                                                  : SOUP_SAME_SITE_POLICY_NONE);
    if (details.contains("expirationDate") && details["expirationDate"].is_number()) {
      // Fractions of a second are cut downwards, so 100.9 becomes 100.
      GDateTime* when = g_date_time_new_from_unix_utc(static_cast<gint64>(std::floor(details["expirationDate"].get<double>())));
      soup_cookie_set_expires(cookie, when);
      g_date_time_unref(when);
    }
    json answer = describe(cookie);
    answer["hostOnly"] = hostOnly;
    // The callback holds copies of the reply and the answer and does not use this, so it can still
    // answer after this object is gone.
    auto* done = new Done{[reply, answer](bool ok) {
      ok ? reply(answer, std::nullopt) : reply(nullptr, "Failed to parse or set cookie named \"" + answer.value("name", "") + "\".");
    }};
    webkit_cookie_manager_add_cookie(webkit_network_session_get_cookie_manager(session_), cookie, nullptr,
                                     +[](GObject* s, GAsyncResult* r, gpointer d) { finished(s, r, d, true); }, done);
    soup_cookie_free(cookie);
    return;
  }
  reply(nullptr, "cookies." + method + " is not supported.");
}

}  // namespace tolva
