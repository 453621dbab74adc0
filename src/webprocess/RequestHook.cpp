/*
 * Applies extension request rules inside the web process and tells the browser about requests and
 * navigations. The table handed to read is split in two: the rules go to the matcher, and the page
 * lists and flags go to pagesOf, which scopeOf consults for each request and each cleared window.
 * sendRequest then blocks, redirects, edits headers or lets a request through, while windowCleared
 * and stage follow a document from commit to load. Both paths end in report, which posts JSON to
 * the page's view. start connects the signals; until read has filled the table, scopeOf finds no
 * extensions and requests pass untouched.
 */
#include "RequestHook.h"

#include <algorithm>
#include <string>
#include <vector>

#include "extensions/engine/RequestRuleMatcher.h"

namespace RequestHook {
namespace {

using json = nlohmann::json;

// Names shared with the browser's ExtensionRequestEvents.
constexpr const char* requestMessage = "tolva.net.request";        // page -> browser: (json)
constexpr const char* navigationMessage = "tolva.net.navigation";  // page -> browser: (json)
constexpr const char* extensionScheme = "chrome-extension://";

// Null until start runs; stage needs it to turn a page id back into a page.
WebKitWebProcessExtension* process = nullptr;
tolva::RequestRuleMatcher matcher;
json pagesOf = json::object();  // extension id -> {pages, observe, navigation}

struct PageScope {
  std::vector<std::string> extensions;  // whose rules reach the page
  bool observed = false;                // someone wants its requests
  bool navigation = false;              // someone wants its navigations
};

// Worked out afresh on each call, so a new table takes effect from the next request. A page that
// no extension lists gets an empty scope with both flags false.
PageScope scopeOf(guint64 pageId) {
  PageScope scope;
  for (const auto& [id, entry] : pagesOf.items()) {
    // The conditional yields a temporary array, which the const reference keeps alive for the rest
    // of the loop body.
    const json& pages = entry.contains("pages") ? entry["pages"] : json::array();
    if (std::find(pages.begin(), pages.end(), json(pageId)) == pages.end()) continue;
    scope.extensions.push_back(id);
    // One interested extension is enough: if the first has observe false and the second true, the
    // page is observed.
    scope.observed = scope.observed || entry.value("observe", false);
    scope.navigation = scope.navigation || entry.value("navigation", false);
  }
  return scope;
}

// The body travels as one string of serialised JSON. No callback is given, so the sender does not
// wait for an answer.
void report(WebKitWebPage* page, const char* name, const json& body) {
  GVariant* params = g_variant_new("(s)", body.dump().c_str());
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(name, params), nullptr, nullptr, nullptr);
}

// Null becomes the empty string. Only ASCII letters change, whatever the locale.
std::string lower(const char* text) {
  std::string out = text ? text : "";
  for (auto& c : out) c = static_cast<char>(g_ascii_tolower(c));
  return out;
}

// A header that occurs several times gives several entries. The iterator's strings belong to the
// headers, and the JSON list takes copies.
json headersOf(SoupMessageHeaders* headers) {
  json list = json::array();
  if (!headers) return list;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char *name, *value;
  while (soup_message_headers_iter_next(&iter, &name, &value)) list.push_back({{"name", name}, {"value", value}});
  return list;
}

// Returning TRUE stops the load, and FALSE lets it go on with whatever was changed in the request.
gboolean sendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected, gpointer) {
  const PageScope scope = scopeOf(webkit_web_page_get_id(page));
  if (scope.extensions.empty()) return FALSE;
  const char* uri = webkit_uri_request_get_uri(request);
  // Copied because a redirect below replaces the request's address, while the report must still
  // give the one first asked for.
  const std::string url = uri ? uri : "";
  // Only the web's own requests pass the rules: not the extensions' files, data or blobs.
  if (url.rfind("http:", 0) != 0 && url.rfind("https:", 0) != 0 && url.rfind("ws:", 0) != 0 &&
      url.rfind("wss:", 0) != 0)
    return FALSE;
  const char* pageUri = webkit_web_page_get_uri(page);
  std::string pageUrl = pageUri ? pageUri : "";
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* accept = headers ? soup_message_headers_get_one(headers, "Accept") : nullptr;
  tolva::RequestRuleMatcher::Request asked;
  asked.url = url;
  const char* method = webkit_uri_request_get_http_method(request);
  asked.method = method ? lower(method) : "get";
  // A redirect of the top document arrives with the response for the address the page still shows.
  const char* from = redirected ? webkit_uri_response_get_uri(redirected) : nullptr;
  // Say the page shows A and A redirects to B: from equals pageUrl, so guessType gets B as both
  // the request and the page address. In other cases it gets the page's current address.
  asked.type = tolva::RequestRuleMatcher::guessType(url, from && pageUrl == from ? url : pageUrl, accept ? accept : "");
  // A top document keeps an empty initiator, in the matcher's input and in the report alike.
  if (asked.type != "main_frame") asked.initiator = pageUrl;
  // An extension's own page is reached by its own rules alone.
  std::vector<std::string> only = scope.extensions;
  if (pageUrl.rfind(extensionScheme, 0) == 0) {
    std::string owner = pageUrl.substr(std::char_traits<char>::length(extensionScheme));
    owner = owner.substr(0, owner.find('/'));
    only.erase(std::remove_if(only.begin(), only.end(), [&](const std::string& id) { return id != owner; }), only.end());
  }
  const auto outcome = matcher.decide(asked, &only);
  using Action = tolva::RequestRuleMatcher::Outcome::Action;
  // A blocked or redirected request keeps its headers as they were; edits apply in the order the
  // outcome lists them.
  if (outcome.action != Action::block && outcome.action != Action::redirect && headers)
    for (const auto& edit : outcome.headers) {
      if (edit.operation == "remove") soup_message_headers_remove(headers, edit.header.c_str());
      else if (edit.operation == "set") soup_message_headers_replace(headers, edit.header.c_str(), edit.value.c_str());
      else if (edit.operation == "append") {
        // With "a" present, appending "b" gives "a, b"; with no such header, the value is set
        // alone. The joined text is a separate string, so replacing the header cannot pull it
        // away.
        const char* old = soup_message_headers_get_one(headers, edit.header.c_str());
        // Joined as one value, as a header appended to is sent.
        std::string joined = old ? std::string(old) + ", " + edit.value : edit.value;
        soup_message_headers_replace(headers, edit.header.c_str(), joined.c_str());
      }
    }
  // The request is changed in place and the handler still returns FALSE, so the load goes on to
  // the new address.
  if (outcome.action == Action::redirect) webkit_uri_request_set_uri(request, outcome.redirectUrl.c_str());
  // A matched rule is reported even when nobody observes the page.
  if (scope.observed || scope.navigation || !outcome.matched.empty()) {
    json matched = json::array();
    for (const auto& m : outcome.matched)
      matched.push_back({{"extensionId", m.extensionId}, {"ruleId", m.ruleId}, {"rulesetId", m.rulesetId}});
    // The method keeps its own case here, unlike the lowercased one given to the matcher. The
    // headers are read after the edits, so the report shows them as changed.
    json body = {{"url", url},
                 {"method", method ? method : "GET"},
                 {"type", asked.type},
                 {"initiator", asked.initiator},
                 {"redirectedFrom", from ? from : ""},
                 {"outcome", outcome.action == Action::block      ? "blocked"
                             : outcome.action == Action::redirect ? "redirected"
                                                                  : "sent"},
                 {"matched", matched},
                 {"requestHeaders", headersOf(headers)}};
    if (outcome.action == Action::redirect) body["redirectUrl"] = outcome.redirectUrl;
    // This is the status of the response that led to this request, not of a redirect made by a
    // rule.
    if (redirected) body["redirectStatus"] = webkit_uri_response_get_status_code(redirected);
    report(page, requestMessage, body);
  }
  return outcome.action == Action::block ? TRUE : FALSE;
}

// Navigation reports come from a world of the module's own, so no page script can fake them.
WebKitScriptWorld* ownWorld() {
  // Created on first use and kept for the life of the process, so each caller gets the same world.
  static WebKitScriptWorld* world = webkit_script_world_new();
  return world;
}

// Holds ids instead of pointers, since the page may be gone by the time a listener fires. The heap
// copy is released with g_free, which runs no destructor, so the fields must stay plain values.
struct FrameInfo {
  guint64 pageId;
  guint64 frameId;
  bool mainFrame;
};

// The frame id is sent as decimal text, so a 64-bit value cannot be rounded by a reader that keeps
// numbers as doubles.
json frameBody(const FrameInfo& info, const std::string& event, const std::string& url) {
  return {{"event", event},
          {"frameId", std::to_string(info.frameId)},
          {"mainFrame", info.mainFrame},
          {"url", url}};
}

// Gives an empty string when the evaluation yields no string, and clears any exception so that it
// does not linger in the context.
std::string hrefOf(JSCContext* js) {
  JSCValue* value = jsc_context_evaluate(js, "location.href", -1);
  std::string href;
  if (value && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    href = text ? text : "";
    g_free(text);
  }
  if (value) g_object_unref(value);
  jsc_context_clear_exception(js);
  return href;
}

// The frame's document reached a stage: (name).
void stage(GPtrArray* args, gpointer data) {
  // Owned by the script function that called here, so it must not be freed in this callback; the
  // current context is borrowed too.
  auto* info = static_cast<FrameInfo*>(data);
  JSCContext* js = jsc_context_get_current();
  if (!args || args->len < 1 || !js || !process) return;
  auto* name = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  if (!jsc_value_is_string(name)) return;
  char* text = jsc_value_to_string(name);
  WebKitWebPage* page = webkit_web_process_extension_get_page(process, info->pageId);
  // The address is read now, not remembered from the commit, because a script may have changed it
  // through the history API meanwhile.
  if (page && text) report(page, navigationMessage, frameBody(*info, text, hrefOf(js)));
  g_free(text);
}

// Runs when a frame gets a fresh window in the module's world. Interest is checked at this moment,
// so a document that started before an extension asked for navigations gets no listeners.
void windowCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  const guint64 pageId = webkit_web_page_get_id(page);
  if (!scopeOf(pageId).navigation) return;
  const char* uri = webkit_frame_get_uri(frame);
  const std::string url = uri ? uri : "";
  // A frame's first empty document is no navigation.
  if (url.empty() || url == "about:blank") return;
  JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, world);
  if (!js) return;
  FrameInfo info{pageId, webkit_frame_get_id(frame), static_cast<bool>(webkit_frame_is_main_frame(frame))};
  // Sent before the listeners are installed, so "committed" precedes the other two stages of the
  // same document.
  report(page, navigationMessage, frameBody(info, "committed", url));
  // The callback outlives this call, so it needs its own copy; g_free releases it when the script
  // function is destroyed.
  auto* held = g_new(FrameInfo, 1);
  *held = info;
  JSCValue* function =
      jsc_value_new_function_variadic(js, nullptr, G_CALLBACK(stage), held, g_free, G_TYPE_NONE);
  // The script evaluates to a function that takes the callback as an argument, which keeps it off
  // the global object. Capturing on the window also sees the load events of images and scripts,
  // hence the test that the target is the document.
  JSCValue* install = jsc_context_evaluate(
      js,
      "(function (tell) {"
      "  addEventListener('DOMContentLoaded', (e) => { if (e.isTrusted) tell('domContentLoaded'); }, true);"
      "  addEventListener('load', (e) => { if (e.isTrusted && e.target === document) tell('completed'); }, true);"
      "})",
      -1);
  if (install && jsc_value_is_function(install)) {
    JSCValue* out = jsc_value_function_call(install, JSC_TYPE_VALUE, function, G_TYPE_NONE);
    if (out) g_object_unref(out);
  }
  jsc_context_clear_exception(js);
  if (install) g_object_unref(install);
  // Drops this side's reference only; the installed listeners keep the function alive through
  // their closure.
  g_object_unref(function);
  g_object_unref(js);
}

void pageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(sendRequest), nullptr);
}

}  // namespace

// The page must be created after this call for its requests to be seen, since the request handler
// is attached on "page-created".
void start(WebKitWebProcessExtension* extension) {
  process = extension;
  g_signal_connect(extension, "page-created", G_CALLBACK(pageCreated), nullptr);
  g_signal_connect(ownWorld(), "window-object-cleared", G_CALLBACK(windowCleared), nullptr);
}

// Replaces the former state as a whole: an extension absent from the new table, or without a
// "requests" object, loses its rules and pages. A table that is not an object empties both.
void read(const json& table) {
  json rules = json::object();
  json pages = json::object();
  if (table.is_object())
    for (const auto& [id, entry] : table.items()) {
      if (!entry.is_object() || !entry.contains("requests") || !entry["requests"].is_object()) continue;
      const json& requests = entry["requests"];
      rules[id] = {{"rules", requests.value("rules", json::array())},
                   {"base", requests.value("base", "")},
                   {"hosts", requests.value("hosts", json::array())},
                   {"hostsForAll", requests.value("hostsForAll", false)}};
      pages[id] = {{"pages", requests.value("pages", json::array())},
                   {"observe", requests.value("observe", false)},
                   {"navigation", requests.value("navigation", false)}};
    }
  // Both halves are complete before either is installed, and they hold the same extension ids.
  matcher.setTable(std::move(rules));
  pagesOf = std::move(pages);
}

}  // namespace RequestHook
