/*
 * Turns what WebKit reports about a page's loads into webRequest and webNavigation events for
 * extensions, and answers getFrame and getAllFrames. pageAttached() has to come first: it hooks
 * the view's signals and creates the Page record that the other handlers look up, and they ignore
 * a view without one. Messages arrive through reported(); request() sends the opening events and
 * queues the details in page.sent by URL, and resourceEnded() takes them out again for the closing
 * events. navigation() keeps the frame table, and send() picks the extensions that hear of an
 * event.
 */
#include "extensions/engine/ExtensionRequestEvents.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <optional>

#include "core/Clock.h"
#include "core/JsonText.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/ExtensionRequestRules.h"
#include "extensions/engine/ExtensionTab.h"
#include "extensions/engine/ExtensionTabIds.h"

namespace tolva {
namespace {

using json = nlohmann::json;

constexpr const char* requestMessage = "tolva.net.request";
constexpr const char* navigationMessage = "tolva.net.navigation";
constexpr const char* extensionScheme = "chrome-extension://";

// "scheme://host[:port]" of an address; empty when it has none.
std::string originOf(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  const auto end = url.find_first_of("/?#", scheme + 3);
  return url.substr(0, end);
}

std::string ownerOf(const std::string& url) {
  if (url.rfind(extensionScheme, 0) != 0) return {};
  std::string rest = url.substr(std::char_traits<char>::length(extensionScheme));
  return rest.substr(0, rest.find('/'));
}

// Without a '#' find returns npos and the whole address comes back.
std::string withoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

// What the handlers on one resource need. The resource may outlive the ExtensionRequestEvents, so
// self may be used only while alive has not expired. view serves just as a key into pages_, and
// firstUrl keeps the address the load began with, because a redirect changes the resource's own.
struct ResourceWatch {
  ExtensionRequestEvents* self;
  std::weak_ptr<bool> alive;
  WebKitWebView* view;
  std::string firstUrl;
};

}  // namespace

ExtensionRequestEvents::ExtensionRequestEvents(ExtensionContexts& contexts, ExtensionEvents& events,
                                               ExtensionRequestRules& rules, Clock& clock)
    : contexts_(contexts), events_(events), rules_(rules), clock_(clock) {}

// Both the signal handlers and the weak references carry this as a bare pointer, so both have to
// go while the views live on. Handlers on resources are not tracked here; they test alive_
// instead.
ExtensionRequestEvents::~ExtensionRequestEvents() {
  for (auto& [view, page] : pages_) {
    for (auto handler : page.handlers) g_signal_handler_disconnect(view, handler);
    g_object_weak_unref(G_OBJECT(view), viewFinalized, this);
  }
}

// A view that goes without being detached leaves nothing behind.
void ExtensionRequestEvents::viewFinalized(void* self, GObject* view) {
  // The view is already being torn down, so its pointer is used only as a key. No handlers are
  // disconnected and no weak reference is released, unlike in pageDetached().
  auto* events = static_cast<ExtensionRequestEvents*>(self);
  events->pages_.erase(reinterpret_cast<WebKitWebView*>(view));
  events->changed_.emit();
}

// Event times are in milliseconds: a clock reading of 12.5 becomes 12500.
double ExtensionRequestEvents::now() const { return clock_.wallNow() * 1000; }

// Gives -1 when there is no tab list, the view belongs to no tab, or the tab has no id. Extensions
// know -1 as the value for "no tab".
int ExtensionRequestEvents::tabIdOf(WebKitWebView* view) const {
  if (!tabs_) return -1;
  ExtensionTab* tab = tabs_->tabOfView(view);
  if (!tab) return -1;
  return tabs_->idOf(*tab).value_or(-1);
}

WebKitWebView* ExtensionRequestEvents::viewOfTab(int tabId) const {
  if (!tabs_) return nullptr;
  ExtensionTab* tab = tabs_->tab(tabId);
  return tab ? tab->webView() : nullptr;
}

// Lists the ids of the attached pages and says which of the two kinds of event this extension may
// have. The lists go out of date when pages come or go, which changed_ signals.
json ExtensionRequestEvents::forProcesses(const ExtensionContext& context) const {
  json ids = json::array();
  for (const auto& [view, page] : pages_) ids.push_back(webkit_web_view_get_page_id(view));
  return {{"pages", ids}, {"observe", context.has("webRequest")}, {"navigation", context.has("webNavigation")}};
}

void ExtensionRequestEvents::pageAttached(WebKitWebView* view) {
  // A second call for the same view does nothing; otherwise each signal would be handled twice.
  if (pages_.count(view)) return;
  Page& page = pages_[view];
  g_object_weak_ref(G_OBJECT(view), viewFinalized, this);
  page.handlers.push_back(g_signal_connect(
      view, "user-message-received",
      G_CALLBACK(+[](WebKitWebView* view, WebKitUserMessage* message, ExtensionRequestEvents* self) -> gboolean {
        const char* name = webkit_user_message_get_name(message);
        // FALSE passes messages of other names on to further handlers. The two names taken here
        // are answered with TRUE, even when their content turns out to be unusable.
        if (g_strcmp0(name, requestMessage) != 0 && g_strcmp0(name, navigationMessage) != 0) return FALSE;
        GVariant* params = webkit_user_message_get_parameters(message);
        if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
          const char* text;
          // "&s" borrows the text from the variant, so it is not freed here and is valid only
          // while the message's parameters are.
          g_variant_get(params, "(&s)", &text);
          json body = JsonText::parse(text);
          if (body.is_object()) self->reported(view, name, body);
        }
        return TRUE;
      }),
      this));
  page.handlers.push_back(g_signal_connect(
      view, "resource-load-started",
      G_CALLBACK(+[](WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                     ExtensionRequestEvents* self) { self->resourceStarted(view, resource); }),
      this));
  page.handlers.push_back(g_signal_connect(
      view, "notify::uri", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, ExtensionRequestEvents* self) {
        self->uriChanged(view);
      }),
      this));
  page.handlers.push_back(g_signal_connect(
      view, "load-failed",
      G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent, const char* uri, GError* error,
                     ExtensionRequestEvents* self) -> gboolean {
        // A cancelled load, and one that a policy decision stopped, count as aborted; other errors
        // are reported as failed.
        const bool aborted = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                             error->domain == WEBKIT_POLICY_ERROR;
        self->loadFailed(view, uri ? uri : "", aborted ? "net::ERR_ABORTED" : "net::ERR_FAILED");
        // FALSE leaves WebKit's own handling of the failure in place.
        return FALSE;
      }),
      this));
  changed_.emit();
}

void ExtensionRequestEvents::pageDetached(WebKitWebView* view) {
  auto found = pages_.find(view);
  if (found == pages_.end()) return;
  for (auto handler : found->second.handlers) g_signal_handler_disconnect(view, handler);
  // Without this, viewFinalized would still be called when the view goes, perhaps after this
  // object.
  g_object_weak_unref(G_OBJECT(view), viewFinalized, this);
  pages_.erase(found);
  changed_.emit();
}

void ExtensionRequestEvents::send(const char* permission, const std::string& event, const json& details,
                                  const std::string& url, bool needsHostAccess, const std::string& only) {
  // An extension gets the event when it passes three tests: it is the one named in only, if that
  // is not empty; it has the permission; and, where host access is needed, it may access url. The
  // webRequest events ask for host access, the webNavigation events do not.
  for (const auto& context : contexts_.contexts()) {
    if (!only.empty() && context->id() != only) continue;
    if (!context->has(permission)) continue;
    if (needsHostAccess && !context->hasAccessToURL(url)) continue;
    events_.dispatchToPages(context->id(), event, json::array({details}));
  }
}

void ExtensionRequestEvents::reported(WebKitWebView* view, const std::string& name, const json& body) {
  auto found = pages_.find(view);
  if (found == pages_.end()) return;
  if (name == requestMessage) request(view, found->second, body);
  else if (name == navigationMessage) navigation(view, found->second, body);
}

// One report sets off a run of events in a fixed order. A sent request gives onBeforeRequest,
// onBeforeSendHeaders and onSendHeaders. A redirected one adds onBeforeRedirect and a second
// onBeforeRequest after the first, and a blocked one ends with onErrorOccurred. Details of a
// request that goes out wait in page.sent for resourceEnded().
void ExtensionRequestEvents::request(WebKitWebView* view, Page& page, const json& body) {
  const std::string url = body.value("url", "");
  const std::string type = body.value("type", "other");
  const std::string outcome = body.value("outcome", "sent");
  const std::string initiatorUrl = body.value("initiator", "");
  const std::string only = ownerOf(initiatorUrl);
  const int tabId = tabIdOf(view);
  const bool main = type == "main_frame";
  json details = {{"url", url},
                  {"method", body.value("method", "GET")},
                  {"frameId", 0},
                  {"parentFrameId", -1},
                  {"tabId", tabId},
                  {"type", type},
                  {"timeStamp", now()}};
  if (!initiatorUrl.empty()) details["initiator"] = originOf(initiatorUrl);
  if (main) details["frameType"] = "outermost_frame";

  // A server redirect carries on the request it came from.
  const std::string from = body.value("redirectedFrom", "");
  std::optional<json> earlier;
  if (!from.empty())
    if (auto sent = page.sent.find(from); sent != page.sent.end() && !sent->second.empty()) {
      // Several requests for one address may be under way, so the oldest is taken. An emptied list
      // is removed, which keeps page.sent to addresses still being waited for.
      earlier = sent->second.front();
      sent->second.erase(sent->second.begin());
      if (sent->second.empty()) page.sent.erase(sent);
    }
  if (earlier) {
    // The redirect event describes the earlier request, and the new one takes over its id. If
    // request "7" for /a is redirected to /b, onBeforeRedirect carries id 7, url /a and
    // redirectUrl /b, and the details for /b are then queued with id 7 as well.
    json redirect = *earlier;
    redirect["redirectUrl"] = url;
    redirect["timeStamp"] = now();
    redirect["fromCache"] = false;
    if (body.contains("redirectStatus")) redirect["statusCode"] = body["redirectStatus"];
    send("webRequest", "webRequest.onBeforeRedirect", redirect, from, true, only);
    details["requestId"] = (*earlier)["requestId"];
  } else {
    // Also reached when redirectedFrom names an address with nothing waiting; the request then
    // counts as a new one.
    details["requestId"] = std::to_string(nextRequestId_++);
  }

  // Runs once requestId is settled, so that a recorded match carries the id that the events use.
  for (const auto& match : body.value("matched", json::array()))
    rules_.recordMatch(match.value("extensionId", ""), match.value("ruleId", 0), match.value("rulesetId", ""), tabId,
                       details);

  if (main && !earlier) {
    // Remembered so that navigation() does not announce the same address again when it commits.
    page.announcedMain = url;
    send("webNavigation", "webNavigation.onBeforeNavigate",
         {{"tabId", tabId}, {"url", url}, {"frameId", 0}, {"parentFrameId", -1}, {"timeStamp", now()},
          {"frameType", "outermost_frame"}, {"documentLifecycle", "prerender"}, {"processId", -1}},
         url, false);
  }
  // A request continued from a server redirect was announced under its first address.
  if (!earlier) send("webRequest", "webRequest.onBeforeRequest", details, url, true, only);
  if (outcome == "blocked") {
    json error = details;
    error["error"] = "net::ERR_BLOCKED_BY_CLIENT";
    error["fromCache"] = false;
    send("webRequest", "webRequest.onErrorOccurred", error, url, true, only);
    if (main)
      send("webNavigation", "webNavigation.onErrorOccurred",
           {{"tabId", tabId}, {"url", url}, {"frameId", 0}, {"parentFrameId", -1}, {"timeStamp", now()},
            {"error", "net::ERR_BLOCKED_BY_CLIENT"}, {"processId", -1}},
           url, false);
    // Leaves before page.sent is filled, since a blocked request gets no closing events from a
    // resource.
    return;
  }
  // The address the request really goes to. It stays url unless a redirect changes it, and the
  // events from here on, the host access test and the key in page.sent use it.
  std::string goes = url;
  if (outcome == "redirected") {
    goes = body.value("redirectUrl", url);
    json redirect = details;
    redirect["redirectUrl"] = goes;
    redirect["fromCache"] = false;
    redirect["statusCode"] = 307;
    redirect["statusLine"] = "HTTP/1.1 307 Internal Redirect";
    send("webRequest", "webRequest.onBeforeRedirect", redirect, url, true, only);
    // Only the address and what depends on it change; the second onBeforeRequest has the same
    // requestId as the first.
    details["url"] = goes;
    send("webRequest", "webRequest.onBeforeRequest", details, goes, true, only);
    // The new address is the one expected to commit, so navigation() has to compare with it.
    if (main) page.announcedMain = goes;
  }
  // The headers go along; each page keeps them only for listeners that asked for them.
  json withHeaders = details;
  withHeaders["requestHeaders"] = body.value("requestHeaders", json::array());
  send("webRequest", "webRequest.onBeforeSendHeaders", withHeaders, goes, true, only);
  send("webRequest", "webRequest.onSendHeaders", withHeaders, goes, true, only);
  // Queues details rather than withHeaders, so the request headers are not repeated in the later
  // events. A second request for the same address is added behind the first.
  page.sent[goes].push_back(details);
}

void ExtensionRequestEvents::resourceStarted(WebKitWebView* view, WebKitWebResource* resource) {
  const char* uri = webkit_web_resource_get_uri(resource);
  // The finished connection owns the watch and deletes it when its closure is destroyed; the
  // failed handler merely borrows it. Giving both a deleter would free it twice.
  auto* watch = new ResourceWatch{this, alive_, view, uri ? uri : ""};
  g_signal_connect_data(resource, "finished",
                        G_CALLBACK(+[](WebKitWebResource* resource, ResourceWatch* watch) {
                          if (!watch->alive.expired()) watch->self->resourceEnded(watch->view, resource, watch->firstUrl, nullptr);
                        }),
                        watch, [](gpointer data, GClosure*) { delete static_cast<ResourceWatch*>(data); },
                        GConnectFlags(0));
  // On an error WebKit emits failed before finished. This call takes the entry out of page.sent,
  // so when no other one waits under that address, the finished call that follows finds nothing
  // and sends nothing.
  g_signal_connect(resource, "failed", G_CALLBACK(+[](WebKitWebResource* resource, GError* error, ResourceWatch* watch) {
                     if (watch->alive.expired()) return;
                     const bool aborted = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
                     watch->self->resourceEnded(watch->view, resource, watch->firstUrl,
                                                aborted ? "net::ERR_ABORTED" : "net::ERR_FAILED");
                   }),
                   watch);
}

void ExtensionRequestEvents::resourceEnded(WebKitWebView* view, WebKitWebResource* resource,
                                           const std::string& firstUrl, const char* error) {
  auto found = pages_.find(view);
  if (found == pages_.end()) return;
  Page& page = found->second;
  const char* uri = webkit_web_resource_get_uri(resource);
  std::optional<json> details;
  // The resource's present address is tried first, then the one it started with. For a load begun
  // at /a and redirected to /b, the details normally wait under /b; the fallback finds them if
  // they are still under /a.
  for (const std::string& url : {std::string(uri ? uri : ""), firstUrl}) {
    auto sent = page.sent.find(url);
    if (sent == page.sent.end() || sent->second.empty()) continue;
    details = sent->second.front();
    sent->second.erase(sent->second.begin());
    if (sent->second.empty()) page.sent.erase(sent);
    break;
  }
  // No request was reported for this resource, or its entry has already been used.
  if (!details) return;
  const std::string url = details->value("url", "");
  (*details)["timeStamp"] = now();
  // Applies the same restriction to an extension's own requests as request() did, from the
  // initiator stored with the details.
  const std::string only = ownerOf(details->value("initiator", ""));
  if (error) {
    (*details)["error"] = error;
    (*details)["fromCache"] = false;
    send("webRequest", "webRequest.onErrorOccurred", *details, url, true, only);
    return;
  }
  WebKitURIResponse* response = webkit_web_resource_get_response(resource);
  // Without a response onHeadersReceived is left out, but onResponseStarted and onCompleted still
  // follow, without a status code.
  if (response) {
    const unsigned status = webkit_uri_response_get_status_code(response);
    (*details)["statusCode"] = status;
    (*details)["statusLine"] = "HTTP/1.1 " + std::to_string(status);
    json headers = json::array();
    // The list belongs to the response and may be null, in which case responseHeaders stays empty.
    // A header sent several times gives one entry for each.
    if (SoupMessageHeaders* list = webkit_uri_response_get_http_headers(response)) {
      SoupMessageHeadersIter iter;
      soup_message_headers_iter_init(&iter, list);
      const char *name, *value;
      while (soup_message_headers_iter_next(&iter, &name, &value)) headers.push_back({{"name", name}, {"value", value}});
    }
    (*details)["responseHeaders"] = headers;
    send("webRequest", "webRequest.onHeadersReceived", *details, url, true, only);
  }
  (*details)["fromCache"] = false;
  send("webRequest", "webRequest.onResponseStarted", *details, url, true, only);
  send("webRequest", "webRequest.onCompleted", *details, url, true, only);
}

// Frames come with a text key, while extensions see numbers, and page.frames links the two. A
// commit creates or updates the entry first, because the event built below reads its ids from
// there.
void ExtensionRequestEvents::navigation(WebKitWebView* view, Page& page, const json& body) {
  const std::string event = body.value("event", "");
  const std::string frameKey = body.value("frameId", "");
  const bool main = body.value("mainFrame", false);
  const std::string url = body.value("url", "");
  const int tabId = tabIdOf(view);
  if (event == "committed") {
    if (main) {
      // A new document: the old one's frames went with it.
      page.frames.clear();
      // The main frame gets id 0 and parent -1. nextFrameId is not reset with the table, so a
      // frame of the new document does not take the number of one that has gone.
      page.frames[frameKey] = {0, -1, url};
      page.lastUri = url;
    } else if (!page.frames.count(frameKey)) {
      // A new frame takes the next number; one already known keeps its id when it navigates, and
      // only its address changes.
      page.frames[frameKey] = {page.nextFrameId++, 0, url};
    } else {
      page.frames[frameKey].url = url;
    }
  }
  auto frame = page.frames.find(frameKey);
  // Later events of a frame whose commit was not seen are dropped, as there is no id to report.
  if (frame == page.frames.end()) return;
  const Frame& f = frame->second;
  json details = {{"tabId", tabId},
                  {"url", url},
                  {"frameId", f.id},
                  {"parentFrameId", f.parentId},
                  {"processId", -1},
                  {"timeStamp", now()},
                  {"frameType", main ? "outermost_frame" : "sub_frame"},
                  {"documentLifecycle", "active"}};
  if (event == "committed") {
    // A main frame that request() has announced is not announced twice. Fragments are ignored, so
    // /p announced and /p#top committed count as the same. Subframes, and a main frame that
    // commits another address, get their onBeforeNavigate here, just ahead of onCommitted.
    if (!main || withoutFragment(page.announcedMain) != withoutFragment(url)) {
      json before = details;
      before["documentLifecycle"] = "prerender";
      send("webNavigation", "webNavigation.onBeforeNavigate", before, url, false);
    }
    // The announcement is used up; a later commit of the same address needs one of its own.
    if (main) page.announcedMain.clear();
    json committed = details;
    committed["transitionType"] = main ? "link" : "auto_subframe";
    committed["transitionQualifiers"] = json::array();
    send("webNavigation", "webNavigation.onCommitted", committed, url, false);
  } else if (event == "domContentLoaded") {
    send("webNavigation", "webNavigation.onDOMContentLoaded", details, url, false);
  } else if (event == "completed") {
    send("webNavigation", "webNavigation.onCompleted", details, url, false);
  }
}

void ExtensionRequestEvents::uriChanged(WebKitWebView* view) {
  auto found = pages_.find(view);
  if (found == pages_.end()) return;
  Page& page = found->second;
  const char* uri = webkit_web_view_get_uri(view);
  const std::string now = uri ? uri : "";
  const std::string before = page.lastUri;
  // Updated before the tests below, so that address changes during a load also become the base for
  // the next comparison.
  page.lastUri = now;
  // A new address without a load is the page's own doing: pushState, replaceState or a fragment.
  if (webkit_web_view_is_loading(view) || before.empty() || now.empty() || before == now) return;
  json details = {{"tabId", tabIdOf(view)},
                  {"url", now},
                  {"frameId", 0},
                  {"parentFrameId", -1},
                  {"processId", -1},
                  {"timeStamp", this->now()},
                  {"frameType", "outermost_frame"},
                  {"documentLifecycle", "active"},
                  {"transitionType", "link"},
                  {"transitionQualifiers", json::array()}};
  // From /p to /p#top only the fragment differs, which gives onReferenceFragmentUpdated; from /p
  // to /q gives onHistoryStateUpdated.
  const bool fragmentOnly = withoutFragment(before) == withoutFragment(now);
  send("webNavigation", fragmentOnly ? "webNavigation.onReferenceFragmentUpdated" : "webNavigation.onHistoryStateUpdated",
       details, now, false);
}

// Reports the navigation's side of a failure. The webRequest error for the same load comes from
// resourceEnded().
void ExtensionRequestEvents::loadFailed(WebKitWebView* view, const std::string& url, const std::string& error) {
  auto found = pages_.find(view);
  if (found == pages_.end()) return;
  send("webNavigation", "webNavigation.onErrorOccurred",
       {{"tabId", tabIdOf(view)}, {"url", url}, {"frameId", 0}, {"parentFrameId", -1}, {"processId", -1},
        {"timeStamp", now()}, {"error", error}},
       url, false);
}

void ExtensionRequestEvents::call(const ExtensionCall& call, ExtensionReply reply) {
  auto context = contexts_.context(call.sender.extensionId);
  if (!context) return reply(nullptr, "The extension is not loaded.");
  if (call.sender.contentScript()) return reply(nullptr, call.space + " is not available to content scripts.");
  // The name of the API space is also the name of the permission it needs.
  if (!context->has(call.space)) return reply(nullptr, "The extension does not have the " + call.space + " permission.");
  const json details = call.args.empty() ? json::object() : call.args[0];
  if (call.space == "webRequest") {
    // Accepted with an empty answer; nothing here has to be refreshed.
    if (call.method == "handlerBehaviorChanged") return reply(nullptr, std::nullopt);
    return reply(nullptr, "webRequest." + call.method + " is not supported.");
  }
  if (call.method != "getFrame" && call.method != "getAllFrames")
    return reply(nullptr, "webNavigation." + call.method + " is not supported.");
  if (!details.is_object() || !details.contains("tabId") || !details["tabId"].is_number_integer())
    return reply(nullptr, "Invalid tab ID.");
  WebKitWebView* view = viewOfTab(details["tabId"].get<int>());
  auto page = view ? pages_.find(view) : pages_.end();
  // A tab that is unknown, or whose view is not attached, is answered with null and no error.
  if (page == pages_.end()) return reply(nullptr, std::nullopt);
  json frames = json::array();
  for (const auto& [key, frame] : page->second.frames) {
    json one = {{"errorOccurred", false},
                {"url", frame.url},
                {"parentFrameId", frame.parentId},
                {"processId", -1},
                {"frameType", frame.id == 0 ? "outermost_frame" : "sub_frame"},
                {"documentLifecycle", "active"}};
    if (call.method == "getFrame") {
      // The default of -2 matches no frame, so a call without frameId ends in the null reply
      // below.
      if (details.value("frameId", -2) == frame.id) return reply(one, std::nullopt);
      continue;
    }
    one["frameId"] = frame.id;
    frames.push_back(one);
  }
  if (call.method == "getFrame") return reply(nullptr, std::nullopt);
  // The table is ordered by the text keys, so the frames are sorted by number, which puts the main
  // frame with its 0 first.
  std::sort(frames.begin(), frames.end(), [](const json& a, const json& b) { return a["frameId"] < b["frameId"]; });
  reply(frames, std::nullopt);
}

}  // namespace tolva
