/*
 * Connects WebKit views to the extension API in both directions. A user message from a view is
 * type-checked, attributed to an extension by its frame's address or world name, and routed to
 * messaging, the runtime or the first registered namespace that answers; the reply travels back on
 * the same message. The other way, events, messages and pings are sent to a view as JSON, and the
 * summaries it returns go to a callback. A table of loaded extensions is kept in step in the web
 * processes, in full at first and as changes later. The map of attached views ties this together:
 * deliveries go only to views in it, and detaching or finalizing a view clears what is stored
 * under its pointer.
 */
#include "extensions/engine/ExtensionBridge.h"

#include <webkit/webkit.h>

#include <algorithm>

#include <set>

#include "core/JsonText.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionBridgeDelegate.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/ExtensionID.h"
#include "pages/WebContext.h"

namespace tolva {

namespace {

// Names shared with the web-process module.
constexpr const char* callMessage = "tolva.ext.call";
// Carries (frame id, world, document), read in gone().
constexpr const char* goneMessage = "tolva.ext.gone";
// Carries (frame id, address, document), read in born(); no world, because it concerns extension
// pages only.
constexpr const char* bornMessage = "tolva.ext.born";
// Carries (result as JSON, whether there is an error, error text).
constexpr const char* replyMessage = "tolva.ext.reply";
// Carries (extension id, target as JSON, payload as JSON); the page may answer with one string
// holding a JSON array.
constexpr const char* deliverMessage = "tolva.ext.deliver";
// Carries one JSON string: "entries" with either "whole" set to true or a "gone" list of ids.
constexpr const char* extensionsMessage = "tolva.ext.extensions";
constexpr const char* schemePrefix = "chrome-extension://";
// An isolated world is named by this prefix followed by the extension's id; attribute() reads the
// id back out of it.
constexpr const char* worldPrefix = "ext-";

// Compact JSON. Invalid UTF-8 is replaced instead of making dump() throw, since strings from pages
// and manifests end up here.
std::string text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// rfind with position 0 can match only at the start, so a long string is not searched through.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Twenty characters is the length of the largest unsigned 64-bit number, 18446744073709551615. The
// empty string is refused too.
bool digits(const std::string& s) {
  if (s.empty() || s.size() > 20) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Namespaces that exist only for extensions whose manifest asks for them.
const char* permissionFor(const std::string& space) {
  // "storage.local" is cut to "storage"; without a dot, find gives npos and the whole name is
  // kept.
  const std::string root = space.substr(0, space.find('.'));
  if (root == "storage") return "storage";
  if (root == "alarms") return "alarms";
  return nullptr;
}

// A missing argument and one that is no string both come back as the empty string, so callers
// cannot tell them apart.
std::string argument(const nlohmann::json& args, size_t index) {
  return args.size() > index && args[index].is_string() ? args[index].get<std::string>() : "";
}

// Answers a call once: a call left unanswered still gets an answer when the last copy of its reply goes.
struct Answer {
  // Holds its own reference, because the reply is often sent long after the signal handler that
  // received the message has returned.
  WebKitUserMessage* message;
  bool sent = false;
  explicit Answer(WebKitUserMessage* m) : message(WEBKIT_USER_MESSAGE(g_object_ref(m))) {}
  // Runs when the last copy of the reply is dropped, for instance by an API that forgets its
  // callback; the script's call then ends with an error instead of waiting forever.
  ~Answer() {
    if (!sent) send(nullptr, std::string("The browser did not answer."));
    g_object_unref(message);
  }
  void send(const nlohmann::json& result, const std::optional<std::string>& error) {
    if (sent) return;
    // Set before sending, so a second reply and the destructor both find the call answered.
    sent = true;
    // The flag tells an absent error from an empty error text, which would look the same in the
    // string alone.
    GVariant* params = g_variant_new("(sbs)", text(result).c_str(), error.has_value(), error.value_or("").c_str());
    webkit_user_message_send_reply(message, webkit_user_message_new(replyMessage, params));
  }
};

// What a delivery in flight needs on its return. deliver() allocates it and delivered() frees it.
struct DeliveryWait {
  // Weak, so a pending delivery does not keep the flag alive after its bridge has gone.
  std::weak_ptr<bool> alive;
  std::function<void(const nlohmann::json&)> done;
};

// Completion of deliver(). A failed send, an answer of another type and text that is no JSON array
// all end as an empty array, so `done` sees one shape in every case.
void delivered(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes ownership first, so the wait is freed on each path out.
  std::unique_ptr<DeliveryWait> wait(static_cast<DeliveryWait*>(data));
  GError* error = nullptr;
  WebKitUserMessage* answer = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
  nlohmann::json summaries = nlohmann::json::array();
  if (answer) {
    GVariant* params = webkit_user_message_get_parameters(answer);
    // The type is checked before reading, as g_variant_get_string may only be used on a string
    // variant.
    if (params && g_variant_is_of_type(params, G_VARIANT_TYPE_STRING)) {
      auto parsed = JsonText::parse(g_variant_get_string(params, nullptr));
      if (parsed.is_array()) summaries = std::move(parsed);
    }
    g_object_unref(answer);
  }
  if (error) g_error_free(error);
  // The callbacks use the bridge. Its destructor clears the flag before anything else, so an
  // answer that comes during or after destruction is discarded.
  auto alive = wait->alive.lock();
  if (alive && *alive) wait->done(summaries);
}

}  // namespace

ExtensionBridge::ExtensionBridge(ExtensionContexts& contexts, ExtensionBridgeDelegate* delegate)
    : contexts_(contexts), delegate_(delegate), runtime_(contexts), messaging_(*this) {
  connections_.push_back(contexts_.loaded().connect([this](ExtensionContext&) { publish(); }));
  // Messaging ends the extension's ports and waiting messages before the processes hear that the
  // extension is gone.
  connections_.push_back(contexts_.unloaded().connect([this](const std::string& id) {
    messaging_.extensionGone(id);
    publish();
  }));
  // Done once at the start so that web processes find a table even when no extension is loaded
  // yet.
  publish();
}

// The flag goes down first, so no late delivery calls back into a half-destroyed bridge. Each
// detach() removes one entry from the map, which is what ends the loop.
ExtensionBridge::~ExtensionBridge() {
  *alive_ = false;
  for (auto& connection : connections_) connection.disconnect();
  while (!views_.empty()) detach(views_.begin()->first);
}

// Only the address is kept, so the namespace must outlive its use here. Order matters: route()
// takes the first one that answers for a space.
void ExtensionBridge::add(ExtensionApi& api) { apis_.push_back(&api); }

// Publishing again gives extensions that are already loaded the new data; their changed hashes
// make publish() send them.
void ExtensionBridge::addPageData(std::function<void(const ExtensionContext&, nlohmann::json&)> fill) {
  pageData_.push_back(std::move(fill));
  publish();
}

void ExtensionBridge::addProcessData(std::function<void(const ExtensionContext&, nlohmann::json&)> fill) {
  processData_.push_back(std::move(fill));
  publish();
}

void ExtensionBridge::attach(WebKitWebView* view) {
  // Attaching twice would connect the signals twice and handle each call two times.
  if (!view || views_.count(view)) return;
  auto onMessage = +[](WebKitWebView* view, WebKitUserMessage* message, ExtensionBridge* self) -> gboolean {
    // Returning FALSE for a name not listed here leaves the message to other handlers of the
    // signal.
    const char* name = webkit_user_message_get_name(message);
    if (g_strcmp0(name, callMessage) == 0) self->received(view, message);
    else if (g_strcmp0(name, goneMessage) == 0) self->gone(view, message);
    else if (g_strcmp0(name, bornMessage) == 0) self->born(view, message);
    else return FALSE;
    return TRUE;
  };
  // The handler id is kept as the map's value, so detach() can disconnect it.
  views_[view] = g_signal_connect(view, "user-message-received", G_CALLBACK(onMessage), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, ExtensionBridge* self) {
                     // Commit is the moment the view may have switched process, so the ends known
                     // from before are checked then.
                     if (event == WEBKIT_LOAD_COMMITTED) self->checkEnds(view);
                   }),
                   this);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason, ExtensionBridge* self) {
                     // The view itself stays attached: after a crash it can load again in a new
                     // process, and only what lived in the old one is forgotten.
                     self->pages_.erase(view);
                     self->messaging_.viewGone(view);
                   }),
                   this);
  // A view that goes without being detached leaves nothing behind.
  g_object_weak_ref(G_OBJECT(view), viewFinalized, this);
  // A view on a web context of its own needs the table too.
  if (!webContexts_.count(webkit_web_view_get_context(view))) publish();
}

// Called while the view is being disposed of, so the pointer serves only as a map key and no
// WebKit function is called on it. Its signal handlers go with the object.
void ExtensionBridge::viewFinalized(void* bridge, GObject* view) {
  auto* self = static_cast<ExtensionBridge*>(bridge);
  self->views_.erase(reinterpret_cast<WebKitWebView*>(view));
  self->pages_.erase(view);
  self->lastCall_.erase(view);
  self->messaging_.viewGone(view);
}

// Does nothing for a view that is not attached, so it may be called twice.
void ExtensionBridge::detach(WebKitWebView* view) {
  auto found = views_.find(view);
  if (found == views_.end()) return;
  g_signal_handler_disconnect(view, found->second);
  // Removes the load and termination handlers, whose ids were not kept; they are found by the
  // bridge passed as their data.
  g_signal_handlers_disconnect_by_data(view, this);
  // Without this, a view that outlives the bridge would call viewFinalized with a dangling bridge
  // pointer.
  g_object_weak_unref(G_OBJECT(view), viewFinalized, this);
  views_.erase(found);
  pages_.erase(view);
  lastCall_.erase(view);
  messaging_.viewGone(view);
}

std::optional<int64_t> ExtensionBridge::lastCallFrom(const void* view) const {
  auto found = lastCall_.find(view);
  if (found == lastCall_.end()) return std::nullopt;
  return found->second;
}

// A page that moves to another web process says nothing on the way out: after each commit the view's
// current process is asked which documents' worlds it holds, and the ends it does not hold are gone.
void ExtensionBridge::checkEnds(WebKitWebView* view) {
  // Grouped so that each extension is pinged once per view, however many ends it has there.
  std::map<std::string, std::vector<ExtensionEndpoint>> byExtension;
  for (const auto& [endpoint, extensionId] : messaging_.endpointsIn(view)) byExtension[extensionId].push_back(endpoint);
  for (auto& [extensionId, endpoints] : byExtension) {
    // The endpoints are copied into the callback, so ends opened after the ping was sent are not
    // judged by its answer.
    deliver(view, extensionId, {{"pages", true}, {"contentScripts", true}}, {{"kind", "ping"}},
            [this, view, endpoints = endpoints](const nlohmann::json& summaries) {
              // With an empty answer nothing is held, and all the ends asked about are reported
              // gone.
              std::set<std::string> held;
              for (const auto& entry : summaries)
                if (entry.is_object()) held.insert(entry.value("context", std::string()));
              for (const auto& endpoint : endpoints)
                if (!held.count(endpoint.context)) messaging_.gone(endpoint);
            });
  }
}

void ExtensionBridge::publish() {
  // Each extension's entry as text; its manifest's text is made once per loaded extension: a manifest may
  // be tens of megabytes.
  std::map<std::string, std::string> entries;
  // Builds each entry from scratch; only the manifest text is reused from the last time.
  for (const auto& context : contexts_.contexts()) {
    nlohmann::json data = nlohmann::json::object();
    for (const auto& fill : pageData_) fill(*context, data);
    nlohmann::json entry = {{"data", data}};
    for (const auto& fill : processData_) fill(*context, entry);
    auto& manifest = manifestTexts_[context->id()];
    // The cached text counts only while the context still has the same extension object; another
    // address means a reload, and the text is made anew.
    if (manifest.first != &context->extension()) manifest = {&context->extension(), text(context->extension().manifest())};
    // Joins two JSON objects as text: with manifest M and entry {"data":{}}, the entry loses its
    // first brace and the result is {"manifest":M,"data":{}}. The comma is right because the entry
    // holds at least "data".
    entries[context->id()] = "{\"manifest\":" + manifest.second + "," + text(entry).substr(1);
  }
  // Drops the texts of unloaded extensions, which can be large.
  std::erase_if(manifestTexts_, [&](const auto& held) { return !entries.count(held.first); });
  // Processes that have the table hear only what changed: a reload of one extension must not send every
  // other one's manifest again, nor make each process read it again.
  std::string whole = "{", changed = "{";
  nlohmann::json gone = nlohmann::json::array();
  // Keeps a hash per entry, not the text, so comparing with the last table does not need a second
  // copy of every manifest.
  std::map<std::string, size_t> sent;
  for (const auto& [id, entry] : entries) {
    const std::string item = text(nlohmann::json(id)) + ":" + entry;
    whole += (whole.size() > 1 ? "," : "") + item;
    sent[id] = std::hash<std::string>()(entry);
    auto before = published_.find(id);
    // A new id and a changed entry are treated alike. A size above 1 means something already
    // follows the opening brace, so a comma is due.
    if (before == published_.end() || before->second != sent[id]) changed += (changed.size() > 1 ? "," : "") + item;
  }
  whole += "}";
  changed += "}";
  for (const auto& [id, hash] : published_)
    if (!entries.count(id)) gone.push_back(id);
  // Must be compared before the next line moves the new hashes over the old ones.
  const bool nothingNew = sent == published_;
  published_ = std::move(sent);
  const std::string delta = "{\"entries\":" + changed + ",\"gone\":" + text(gone) + "}";
  const std::string full = "{\"entries\":" + whole + ",\"whole\":true}";
  // The shared web context is included even when no view is attached, so its processes have the
  // table before the first view.
  std::set<WebKitWebContext*> webContexts{WebContext::shared()};
  for (const auto& [view, handler] : views_) webContexts.insert(webkit_web_view_get_context(view));
  for (WebKitWebContext* webContext : webContexts) {
    // A context seen for the first time has missed the earlier changes and gets the full table;
    // the others get the delta.
    const bool known = webContexts_.count(webContext) > 0;
    webContexts_.insert(webContext);
    // New processes read the whole table when they start; running ones are told what changed.
    webkit_web_context_set_web_process_extensions_initialization_user_data(webContext,
                                                                           g_variant_new("(s)", whole.c_str()));
    // When attach() publishes for a view on a new web context and no entry has changed, only that
    // context is sent a message.
    if (known && nothingNew) continue;
    const std::string& told = known ? delta : full;
    webkit_web_context_send_message_to_all_extensions(
        webContext, webkit_user_message_new(extensionsMessage, g_variant_new("(s)", told.c_str())));
  }
}

std::optional<ExtensionSender> ExtensionBridge::attribute(uint64_t pageId, const std::string& frameId,
                                                          const std::string& url, bool mainFrame,
                                                          const std::string& world) {
  // The frame id must be a plain number, as describe() later converts it with strtoull.
  if (!digits(frameId)) return std::nullopt;
  ExtensionSender sender;
  if (world.empty()) {
    // The page world speaks for an extension only in that extension's own pages.
    if (!startsWith(url, schemePrefix)) return std::nullopt;
    std::string rest = url.substr(std::char_traits<char>::length(schemePrefix));
    // The id ends at the first slash, question mark or hash: "abc/popup.html?x" gives "abc", and
    // an address without a path gives all of the rest.
    std::string host = rest.substr(0, rest.find_first_of("/?#"));
    if (!ExtensionID::valid(host)) return std::nullopt;
    sender.extensionId = host;
  } else {
    // The frame's address is not checked here, since a content script runs in pages of other
    // origins. Whether the extension is loaded is left to route().
    if (!startsWith(world, worldPrefix)) return std::nullopt;
    std::string id = world.substr(std::char_traits<char>::length(worldPrefix));
    if (!ExtensionID::valid(id)) return std::nullopt;
    sender.extensionId = id;
  }
  sender.pageId = pageId;
  sender.frameId = frameId;
  sender.url = url;
  sender.mainFrame = mainFrame;
  sender.world = world;
  return sender;
}

bool ExtensionBridge::openToContentScripts(const std::string& space, const std::string& method) {
  if (space == "runtime")
    return method == "sendMessage" || method == "connect" || method == "respond" || method == "portPost" ||
           method == "portDisconnect" || method == "contextGone";
  // setAccessLevel goes through so that the storage answers it with its own refusal for content scripts.
  if (space == "storage" || space == "storage.local" || space == "storage.sync" || space == "storage.session" ||
      space == "storage.managed")
    return true;
  if (space == "i18n") return true;
  // Refused unless listed above, so a new namespace stays closed to content scripts until it is
  // added here. That includes "extension", although it is routed together with "runtime".
  return false;
}

nlohmann::json ExtensionBridge::describe(const ExtensionSender& sender, const void* view) const {
  nlohmann::json out = {{"id", sender.extensionId}, {"url", sender.url}, {"documentLifecycle", "active"}};
  // The text "null" stays for addresses that do not parse or have no host, such as about:blank.
  std::string origin = "null";
  if (GUri* uri = g_uri_parse(sender.url.c_str(), G_URI_FLAGS_NONE, nullptr)) {
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    if (scheme && host && *host) {
      origin = std::string(scheme) + "://" + host;
      // GLib gives -1 when the address names no port, and then none is written.
      if (g_uri_get_port(uri) > 0) origin += ":" + std::to_string(g_uri_get_port(uri));
    }
    g_uri_unref(uri);
  }
  out["origin"] = origin;
  // Frame ids are 64-bit; a script sees a number while it is exact, the text otherwise.
  if (sender.mainFrame) {
    out["frameId"] = 0;
  } else {
    uint64_t id = std::strtoull(sender.frameId.c_str(), nullptr, 10);
    // A script's number is exact for every integer up to 2^53, which is 9007199254740992. The id
    // 9007199254740993 would be rounded to its neighbour, so it goes as text; routeToTab() accepts
    // that text back.
    if (id <= (uint64_t(1) << 53)) out["frameId"] = id;
    else out["frameId"] = sender.frameId;
  }
  // "tab" is left out when the view is not in a tab, as with a popup.
  if (delegate_ && view) {
    if (auto tab = delegate_->tabOf(static_cast<WebKitWebView*>(const_cast<void*>(view)))) out["tab"] = *tab;
  }
  return out;
}

void ExtensionBridge::received(WebKitWebView* view, WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  // g_variant_get needs the exact type, so a message of another shape is dropped before it is
  // unpacked.
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ssbsssbx)"))) return;
  const char *frameId, *url, *world, *document, *body;
  gboolean mainFrame, userGesture;
  gint64 sentAt;
  // With "&s" the strings are borrowed from the message's parameters, so there is nothing to free.
  g_variant_get(params, "(&s&sb&s&s&sbx)", &frameId, &url, &mainFrame, &world, &document, &body, &userGesture, &sentAt);
  // A browser that takes its calls late does not make the view look busier than it was.
  const int64_t calledAt = sentAt > 0 ? std::min<int64_t>(sentAt, g_get_monotonic_time()) : g_get_monotonic_time();
  // The maximum keeps the time from going back when calls arrive out of order. Counted before
  // attribution, so a call that is dropped below still shows the view is busy.
  if (views_.count(view)) lastCall_[view] = std::max(lastCall_[view], calledAt);
  // The page id is taken from the view itself, not from the message.
  auto sender = attribute(webkit_web_view_get_page_id(view), frameId, url, mainFrame, world);
  if (!sender) {
    g_debug("Extension call from a sender that is no extension's dropped (%s, world \"%s\")", url, world);
    return;
  }
  // A value nested too deep is refused, not dropped: the caller hears why at once.
  if (!JsonText::shallow(body)) {
    Answer(message).send(nullptr, "Value is nested deeper than " + std::to_string(JsonText::deepest) + " levels.");
    return;
  }
  auto parsed = JsonText::parse(body);
  // The three members are checked here so that the typed reads further down cannot throw.
  if (!parsed.is_object() || !parsed.contains("space") || !parsed["space"].is_string() || !parsed.contains("method") ||
      !parsed["method"].is_string() || !parsed.contains("args") || !parsed["args"].is_array())
    return;
  std::optional<nlohmann::json> tab = delegate_ ? delegate_->tabOf(view) : std::nullopt;
  if (tab && tab->is_object() && tab->contains("id") && (*tab)["id"].is_number_integer())
    sender->tabId = (*tab)["id"].get<int>();
  sender->userGesture = userGesture;
  sender->sentAt = sentAt;
  ExtensionCall call{parsed["space"].get<std::string>(), parsed["method"].get<std::string>(), parsed["args"], *sender};
  // Shared by every copy of the reply callback. The last copy to go destroys it, which sends the
  // fallback error if nobody replied.
  auto answer = std::make_shared<Answer>(message);
  route(call, {view, frameId, world, document}, [answer](nlohmann::json result, std::optional<std::string> error) { answer->send(result, error); });
}

void ExtensionBridge::gone(WebKitWebView* view, WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sss)"))) return;
  const char *frameId, *world, *document;
  g_variant_get(params, "(&s&s&s)", &frameId, &world, &document);
  // Only ever about the reporting view's own frames.
  if (auto found = pages_.find(view); found != pages_.end()) found->second.erase(document);
  messaging_.gone({view, frameId, world, document});
}

void ExtensionBridge::born(WebKitWebView* view, WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sss)"))) return;
  const char *frameId, *url, *document;
  g_variant_get(params, "(&s&s&s)", &frameId, &url, &document);
  // Only the extension id of the result is used, so the main frame flag does not matter. The empty
  // world makes attribute() insist on an extension address.
  auto sender = attribute(webkit_web_view_get_page_id(view), frameId, url, false, "");
  // An empty document name is ignored, as it could not be told apart from others when gone()
  // erases by it.
  if (sender && *document) pages_[view][document] = sender->extensionId;
}

// The checks run from general to specific: the extension is loaded, the caller's world may use the
// method, the manifest has the permission. Only then is a handler chosen, so handlers can count on
// all three.
void ExtensionBridge::route(const ExtensionCall& call, const ExtensionEndpoint& from, ExtensionReply reply) {
  auto context = contexts_.context(call.sender.extensionId);
  if (!context) {
    reply(nullptr, std::string("Extension context invalidated."));
    return;
  }
  if (call.sender.contentScript() && !openToContentScripts(call.space, call.method)) {
    reply(nullptr, call.space + "." + call.method + " is not available to content scripts.");
    return;
  }
  if (const char* permission = permissionFor(call.space); permission && !context->has(permission)) {
    reply(nullptr, "The \"" + std::string(permission) + "\" permission is required for " + call.space + ".");
    return;
  }
  if (call.space == "runtime" || call.space == "extension") {
    routeRuntime(call, from, reply);
    return;
  }
  // Only these two tabs methods go through messaging; the rest of "tabs" falls through to the
  // registered namespaces.
  if (call.space == "tabs" && (call.method == "sendMessage" || call.method == "connect")) {
    routeToTab(call, from, reply);
    return;
  }
  for (ExtensionApi* api : apis_) {
    if (api->answers(call.space)) {
      api->call(call, std::move(reply));
      return;
    }
  }
  reply(nullptr, call.space + "." + call.method + " is not available.");
}

void ExtensionBridge::routeRuntime(const ExtensionCall& call, const ExtensionEndpoint& from, ExtensionReply& reply) {
  const void* view = from.view;
  const std::string& id = call.sender.extensionId;
  const auto& args = call.args;
  // Left empty for "extension", so a method there that shares a name with one below is not
  // mistaken for it and the whole call reaches runtime_.
  const std::string& method = call.space == "runtime" ? call.method : std::string();
  // Messages to other extensions (onMessageExternal) are not carried.
  auto toAnother = [&] { return args.size() > 0 && args[0].is_string() && args[0].get<std::string>() != id; };
  // A message or a port reaches the background once it has loaded, as Chrome delivers to a worker that
  // is starting; the extension going first ends it as if nobody listened.
  // A message that waited is meant for listeners that came meanwhile: `sentAt` goes only with one that did
  // not.
  auto whenHeard = [&](std::function<void()> go, std::function<void()> dropped) {
    if (!backgroundWait_) return go();
    // A sender whose view closed meanwhile is not heard from.
    auto* webView = static_cast<WebKitWebView*>(const_cast<void*>(view));
    // `dropped` is copied here and moved into the wait below, because the sender's view can go
    // even when the background does load.
    auto checked = [this, webView, go = std::move(go), dropped] {
      if (views_.count(webView)) go();
      else dropped();
    };
    backgroundWait_(id, view, std::move(checked), std::move(dropped));
  };
  // True only until this function returns. A callback that runs at once passes on the real send
  // time; one that runs later, after the last line has cleared the flag, passes 0.
  auto now = std::make_shared<bool>(true);
  auto sentAt = [now, at = call.sender.sentAt] { return *now ? at : 0; };
  auto nobody = [reply] { reply(nullptr, std::string(ExtensionMessaging::noReceiver)); };
  if (method == "sendMessage") {
    if (toAnother()) reply(nullptr, std::string(ExtensionMessaging::noReceiver));
    else
      whenHeard([this, from, id, message = args.size() > 1 ? args[1] : nlohmann::json(),
                 sender = describe(call.sender, view), reply, sentAt] {
                  messaging_.sendMessage(from, id, message, sender, reply, sentAt());
                },
                nobody);
  } else if (method == "respond") {
    std::optional<std::string> error;
    if (args.size() > 2 && args[2].is_string()) error = args[2].get<std::string>();
    messaging_.respond(id, argument(args, 0), args.size() > 1 ? args[1] : nlohmann::json(), error);
    // Answers the responding script itself, with null; the value it gave has gone to messaging.
    reply(nullptr, std::nullopt);
  } else if (method == "connect") {
    std::string name;
    if (args.size() > 1 && args[1].is_object() && args[1].contains("name") && args[1]["name"].is_string())
      name = args[1]["name"].get<std::string>();
    if (toAnother()) reply(nullptr, std::string(ExtensionMessaging::noReceiver));
    else
      whenHeard([this, from, id, portId = argument(args, 2), name, sender = describe(call.sender, view), reply,
                 sentAt] { messaging_.connect(from, id, portId, name, sender, reply, sentAt()); },
                nobody);
  } else if (method == "connectNative") {
    // Dereferencing the context relies on route() having found it just before. No wait for the
    // background here, since the other end is not a page of the extension.
    if (!ExtensionRuntime::mayUseNativeMessaging(*contexts_.context(id)))
      reply(nullptr, std::string(ExtensionRuntime::noNativePermission));
    else messaging_.connectNative(from, id, argument(args, 1), argument(args, 0), reply);
  } else if (method == "portPost") {
    // Behind a port that waits to be opened, never ahead of it.
    whenHeard([this, from, id, portId = argument(args, 0), message = args.size() > 1 ? args[1] : nlohmann::json()] {
      messaging_.post(from, id, portId, message);
    }, [] {});
    // Answered at once, so success means the post was taken, not that it was heard.
    reply(nullptr, std::nullopt);
  } else if (method == "portDisconnect") {
    whenHeard([this, from, id, portId = argument(args, 0)] { messaging_.disconnect(from, id, portId); }, [] {});
    reply(nullptr, std::nullopt);
  } else if (method == "contextGone") {
    // Takes the same wait as connect, so that the end of a document does not overtake a port it is
    // still waiting to open.
    whenHeard([this, from] { messaging_.gone(from); }, [] {});
    reply(nullptr, std::nullopt);
  } else if (method == "closeOwnView") {
    // window.close() in a view outside the tabs (a popup) that WebKit refused because the page has moved
    // on since it opened: an extension's own popup may always close itself. Tabs keep WebKit's rule.
    auto* webView = static_cast<WebKitWebView*>(const_cast<void*>(view));
    // Limited to the main frame, so an embedded frame cannot close the popup around it. With no
    // delegate, no view counts as a tab.
    if (webView && call.sender.mainFrame && !(delegate_ && delegate_->tabOf(webView)))
      g_signal_emit_by_name(webView, "close");
    reply(nullptr, std::nullopt);
  } else {
    runtime_.call(call, std::move(reply));
  }
  *now = false;
}

void ExtensionBridge::routeToTab(const ExtensionCall& call, const ExtensionEndpoint& from, ExtensionReply& reply) {
  const auto& args = call.args;
  if (args.empty() || !args[0].is_number_integer()) return reply(nullptr, "tabs." + call.method + " needs a tab id.");
  const int tabId = args[0].get<int>();
  // The delegate is told which extension asks, so what it returns may depend on that as well as on
  // the tab.
  WebKitWebView* view = delegate_ ? delegate_->viewOfTab(tabId, call.sender.extensionId) : nullptr;
  // Messages reach attached views only, so a view outside the map counts as having no receiver.
  if (!view || !views_.count(view)) return reply(nullptr, std::string(ExtensionMessaging::noReceiver));
  // frameId 0 is the main frame; any other is the frame's own id as the web process gave it.
  const nlohmann::json& options = call.method == "connect" ? (args.size() > 1 ? args[1] : nlohmann::json())
                                                           : (args.size() > 2 ? args[2] : nlohmann::json());
  // Left empty when no frameId is given, which names no particular frame.
  nlohmann::json target = nlohmann::json::object();
  if (options.is_object() && options.contains("frameId")) {
    const auto& frame = options["frameId"];
    // 0 becomes {"mainFrame":true}, 42 becomes {"frame":"42"} and a string is passed on as it is.
    // Negative numbers, fractions and other types are refused.
    if (frame.is_number_integer() && frame.get<long long>() == 0) target["mainFrame"] = true;
    else if (frame.is_number_integer() && frame.get<long long>() > 0) target["frame"] = std::to_string(frame.get<long long>());
    else if (frame.is_string()) target["frame"] = frame.get<std::string>();
    else return reply(nullptr, std::string("Invalid frameId."));
  }
  const nlohmann::json sender = describe(call.sender, from.view);
  const std::string& id = call.sender.extensionId;
  if (call.method == "sendMessage") {
    // Sent without waiting for the background, as the receivers are in the tab, so the send time
    // is passed on directly.
    messaging_.sendMessageToView(from, id, view, std::move(target), args.size() > 1 ? args[1] : nlohmann::json(), sender,
                                 std::move(reply), call.sender.sentAt);
    return;
  }
  std::string name;
  if (options.is_object() && options.contains("name") && options["name"].is_string()) name = options["name"].get<std::string>();
  messaging_.connectToView(from, id, argument(args, 2), name, sender, view, std::move(target), std::move(reply),
                           call.sender.sentAt);
}

void ExtensionBridge::dispatch(const std::string& extensionId, const std::string& event, const nlohmann::json& args) {
  // Listeners take a list of arguments, so a single value is wrapped: 5 becomes [5], while an
  // array is used as it is.
  const nlohmann::json payload = {
      {"kind", "event"}, {"name", event}, {"args", args.is_array() ? args : nlohmann::json::array({args})}};
  const nlohmann::json everyone = {{"pages", true}, {"contentScripts", true}};
  // Every attached view is told, not only those in pages_, because content scripts are not
  // recorded there. The answers are ignored.
  for (const void* view : views()) deliver(view, extensionId, everyone, payload, [](const nlohmann::json&) {});
}

std::vector<const void*> ExtensionBridge::views() const {
  std::vector<const void*> out;
  for (const auto& [view, handler] : views_) out.push_back(view);
  return out;
}

// Built from what born() recorded. The break lists a view once even if it holds several pages of
// the extension.
std::vector<const void*> ExtensionBridge::pageViews(const std::string& extensionId) const {
  std::vector<const void*> out;
  for (const auto& [view, handler] : views_) {
    auto found = pages_.find(view);
    if (found == pages_.end()) continue;
    for (const auto& [document, id] : found->second)
      if (id == extensionId) {
        out.push_back(view);
        break;
      }
  }
  return out;
}

void ExtensionBridge::deliver(const void* view, const std::string& extensionId, const nlohmann::json& target,
                              const nlohmann::json& payload, std::function<void(const nlohmann::json&)> done) {
  auto* webView = static_cast<WebKitWebView*>(const_cast<void*>(view));
  // The pointer is looked up before it is used, so one kept from a view that has since gone is
  // harmless. In this case `done` runs before deliver() returns, otherwise later, and callers must
  // cope with both.
  if (!views_.count(webView)) {
    done(nlohmann::json::array());
    return;
  }
  GVariant* params = g_variant_new("(sss)", extensionId.c_str(), text(target).c_str(), text(payload).c_str());
  // The raw pointer passes to delivered(), which frees it. WebKit calls that on failure too, so
  // the wait is not leaked.
  webkit_web_view_send_message_to_page(webView, webkit_user_message_new(deliverMessage, params), nullptr, delivered,
                                       new DeliveryWait{alive_, std::move(done)});
}

}  // namespace tolva
