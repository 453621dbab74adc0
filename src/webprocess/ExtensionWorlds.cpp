#include "ExtensionWorlds.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <utility>

#include "ExtensionApiScript.h"
#include "RequestHook.h"
#include "core/JsonText.h"

namespace ExtensionWorlds {
namespace {

// Names shared with the browser's ExtensionBridge.
constexpr const char* callMessage = "tolva.ext.call";  // page -> browser: (frame, uri, main, world, context, body, gesture, sent)
constexpr const char* goneMessage = "tolva.ext.gone";  // page -> browser: (frame, world, context)
constexpr const char* bornMessage = "tolva.ext.born";  // page -> browser: (frame, uri, context)
constexpr const char* deliverMessage = "tolva.ext.deliver";    // browser -> page: (id, target, payload)
constexpr const char* extensionsMessage = "tolva.ext.extensions";  // browser -> all: (table)
constexpr const char* schemePrefix = "chrome-extension://";
constexpr const char* worldPrefix = "ext-";

WebKitWebProcessExtension* process = nullptr;
nlohmann::json extensions = nlohmann::json::object();  // id -> {manifest, data}
std::map<std::string, WebKitScriptWorld*> worlds;      // "ext-<id>" -> world

// One world of one frame that holds the API.
struct Context {
  guint64 pageId = 0;
  std::string extensionId;
  bool contentScript = false;
  JSCContext* js = nullptr;
  JSCValue* receiver = nullptr;
  // Names this document's world among all documents of all processes: a frame keeps its id when it
  // navigates, and a view may move to another process.
  std::string token;
};
using Key = std::pair<guint64, std::string>;  // frame id, world name ("" = the page's own)
std::map<Key, Context> contexts;
std::map<guint64, WebKitFrame*> frames;  // weak: entries leave when the frame goes

std::string newToken() {
  char buffer[17];
  g_snprintf(buffer, sizeof buffer, "%08x%08x", g_random_int(), g_random_int());
  return buffer;
}

std::string text(guint64 number) { return std::to_string(number); }

void release(Context& context) {
  if (context.receiver) g_object_unref(context.receiver);
  if (context.js) g_object_unref(context.js);
  context.receiver = nullptr;
  context.js = nullptr;
}

// Tells the browser that a frame's world no longer holds the document it served: its ports close and
// answers it owed are given up.
void reportGone(guint64 pageId, guint64 frameId, const std::string& world, const std::string& token) {
  WebKitWebPage* page = webkit_web_process_extension_get_page(process, pageId);
  if (!page) return;
  GVariant* params = g_variant_new("(sss)", text(frameId).c_str(), world.c_str(), token.c_str());
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(goneMessage, params), nullptr, nullptr, nullptr);
}

void forget(const Key& key, bool report) {
  auto found = contexts.find(key);
  if (found == contexts.end()) return;
  if (report) reportGone(found->second.pageId, key.first, key.second, found->second.token);
  release(found->second);
  contexts.erase(found);
}

void frameGone(gpointer data, GObject*) {
  guint64 frameId = *static_cast<guint64*>(data);
  g_free(data);
  frames.erase(frameId);
  for (auto it = contexts.begin(); it != contexts.end();) {
    auto next = std::next(it);
    if (it->first.first == frameId) forget(it->first, true);
    it = next;
  }
}

void remember(WebKitFrame* frame) {
  guint64 frameId = webkit_frame_get_id(frame);
  if (frames.count(frameId)) return;
  frames[frameId] = frame;
  auto* id = g_new(guint64, 1);
  *id = frameId;
  g_object_weak_ref(G_OBJECT(frame), frameGone, id);
}

std::string hostOf(const std::string& uri) {
  if (uri.rfind(schemePrefix, 0) != 0) return {};
  std::string rest = uri.substr(std::char_traits<char>::length(schemePrefix));
  return rest.substr(0, rest.find_first_of("/?#"));
}

void exceptionCheck(JSCContext* js, const char* where) {
  if (JSCException* exception = jsc_context_get_exception(js)) {
    char* report = jsc_exception_report(exception);
    g_warning("Extension API (%s): %s", where, report ? report : "");
    g_free(report);
    jsc_context_clear_exception(js);
  }
}

struct PostTarget {
  guint64 frameId;
  std::string world;
};

struct PendingReply {
  Key key;
  std::string token;
  double seq;
  guint64 pageId;
};

// Calls of one page on their way to the browser. A page that calls faster than the browser takes its calls
// (a worker sending in a loop) waits here beyond `mostInFlight`, in order: in the browser's queue its
// flood would hold up every other page's calls and the answers they wait for.
struct Outgoing {
  size_t inFlight = 0;
  std::deque<std::pair<GVariant*, PendingReply*>> held;  // the call's parameters, referenced
};
constexpr size_t mostInFlight = 200;
// Beyond this many waiting, a call fails at once: a page that never stops calling would otherwise make the
// queue, and the time its calls take to arrive, grow without end.
constexpr size_t mostHeld = 2000;
constexpr const char* tooMany = "Too many calls at once: the browser has not yet taken this page's earlier ones.";
std::map<guint64, Outgoing> outgoing;  // page id -> its calls

void send(guint64 pageId, GVariant* params, PendingReply* pending);

void sendNext(guint64 pageId) {
  auto found = outgoing.find(pageId);
  if (found == outgoing.end()) return;
  if (found->second.inFlight) --found->second.inFlight;
  if (found->second.held.empty()) {
    if (!found->second.inFlight) outgoing.erase(found);
    return;
  }
  auto [params, pending] = found->second.held.front();
  found->second.held.pop_front();
  send(pageId, params, pending);
  g_variant_unref(params);
}

// Hands the browser's answer (or a failure) to the world that called, if it still holds the same document.
void answerCall(PendingReply* pending, const std::string& value, bool failed, const std::string& failure) {
  auto found = contexts.find(pending->key);
  if (found == contexts.end() || found->second.token != pending->token || pending->seq <= 0) return;
  Context& context = found->second;
  JSCValue* args[3] = {jsc_value_new_number(context.js, pending->seq), jsc_value_new_string(context.js, value.c_str()),
                       failed ? jsc_value_new_string(context.js, failure.c_str()) : jsc_value_new_null(context.js)};
  GPtrArray* list = g_ptr_array_new_with_free_func(g_object_unref);
  for (auto* arg : args) g_ptr_array_add(list, arg);
  JSCValue* out = jsc_value_object_invoke_methodv(context.receiver, "reply", list->len,
                                                  reinterpret_cast<JSCValue**>(list->pdata));
  if (out) g_object_unref(out);
  exceptionCheck(context.js, "reply");
  g_ptr_array_unref(list);
}

void replied(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  sendNext(pending->pageId);
  GError* error = nullptr;
  WebKitUserMessage* answer = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  std::string value = "null";
  std::string failure = "The browser did not answer.";
  bool failed = true;
  GVariant* params = answer ? webkit_user_message_get_parameters(answer) : nullptr;
  if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(sbs)"))) {
    const char *json, *message;
    gboolean isError;
    g_variant_get(params, "(&sb&s)", &json, &isError, &message);
    value = json;
    failed = isError;
    failure = message;
  }
  answerCall(pending, value, failed, failure);
  if (answer) g_object_unref(answer);
  if (error) g_error_free(error);
  delete pending;
}

// Whether the frame has transient user activation now. Read in a world of the module's own, so no script
// of the page or of the extension can answer for it (activation belongs to the window, not to a world).
bool userActive(WebKitFrame* frame) {
  static WebKitScriptWorld* own = webkit_script_world_new();
  JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, own);
  if (!js) return false;
  JSCValue* value =
      jsc_context_evaluate(js, "!!(navigator.userActivation && navigator.userActivation.isActive)", -1);
  const bool active = value && jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  jsc_context_clear_exception(js);
  g_object_unref(js);
  return active;
}

// post(seq, body): the only way out of a world, known to the API script alone. The sender is this frame
// as it is now, whatever the body says.
void post(GPtrArray* args, gpointer data) {
  auto* target = static_cast<PostTarget*>(data);
  if (!args || args->len < 2) return;
  auto* seqValue = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  auto* bodyValue = static_cast<JSCValue*>(g_ptr_array_index(args, 1));
  if (!jsc_value_is_number(seqValue) || !jsc_value_is_string(bodyValue)) return;
  Key key{target->frameId, target->world};
  auto context = contexts.find(key);
  auto frame = frames.find(target->frameId);
  if (context == contexts.end() || frame == frames.end()) return;
  // A function carried into another document or frame speaks for nobody.
  JSCContext* current = jsc_context_get_current();
  if (current && current != context->second.js) return;
  WebKitWebPage* page = webkit_web_process_extension_get_page(process, context->second.pageId);
  if (!page) return;
  const char* uri = webkit_frame_get_uri(frame->second);
  char* body = jsc_value_to_string(bodyValue);
  // Stamped here, on the clock every process of the machine shares: the browser may take the call much
  // later, and a page that began listening meanwhile must not hear it.
  GVariant* params = g_variant_new("(ssbsssbx)", text(target->frameId).c_str(), uri ? uri : "",
                                   webkit_frame_is_main_frame(frame->second), target->world.c_str(),
                                   context->second.token.c_str(), body ? body : "", userActive(frame->second),
                                   static_cast<gint64>(g_get_monotonic_time()));
  g_free(body);
  auto* pending = new PendingReply{key, context->second.token, jsc_value_to_double(seqValue), context->second.pageId};
  Outgoing& calls = outgoing[pending->pageId];
  if (calls.inFlight >= mostInFlight && calls.held.size() >= mostHeld) {
    g_variant_unref(g_variant_ref_sink(params));
    // Answered from the loop, as every answer is, not inside the call.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          answerCall(static_cast<PendingReply*>(data), "null", true, tooMany);
          return G_SOURCE_REMOVE;
        },
        pending, [](gpointer data) { delete static_cast<PendingReply*>(data); });
    return;
  }
  if (calls.inFlight >= mostInFlight) {
    calls.held.emplace_back(g_variant_ref_sink(params), pending);
    return;
  }
  send(pending->pageId, params, pending);
}

void send(guint64 pageId, GVariant* params, PendingReply* pending) {
  WebKitWebPage* page = webkit_web_process_extension_get_page(process, pageId);
  if (!page) {
    // The page went: what it still had to send goes nowhere.
    if (g_variant_is_floating(params)) g_variant_unref(g_variant_ref_sink(params));
    delete pending;
    outgoing.erase(pageId);
    return;
  }
  ++outgoing[pageId].inFlight;
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(callMessage, params), nullptr, replied, pending);
}

// An extension's manifest as frames get it: strings longer than a page of text are left out (`cut`).
struct Light {
  std::string json;
  bool cut = false;
};
std::map<std::string, Light> lights;  // extension id -> its manifest as frames get it

nlohmann::json lightened(const nlohmann::json& value, bool& cut) {
  constexpr std::size_t longest = 4096;
  if (value.is_string() && value.get_ref<const std::string&>().size() > longest) {
    cut = true;
    return "";
  }
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& item : value) out.push_back(lightened(item, cut));
    return out;
  }
  if (value.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, item] : value.items()) out[key] = lightened(item, cut);
    return out;
  }
  return value;
}

const Light& lightOf(const std::string& id, const nlohmann::json& entry) {
  auto found = lights.find(id);
  if (found != lights.end()) return found->second;
  Light light;
  light.json = lightened(entry.value("manifest", nlohmann::json::object()), light.cut).dump();
  return lights.emplace(id, std::move(light)).first->second;
}

// The whole manifest of the extension, for getManifest when the frames got it cut.
char* wholeManifest(gpointer id) {
  auto entry = extensions.find(static_cast<const char*>(id));
  if (entry == extensions.end() || !entry->is_object()) return g_strdup("{}");
  return g_strdup(entry->value("manifest", nlohmann::json::object()).dump().c_str());
}

void install(WebKitScriptWorld* world, const std::string& worldName, WebKitWebPage* page, WebKitFrame* frame,
             const std::string& extensionId, bool contentScript) {
  auto entry = extensions.find(extensionId);
  if (entry == extensions.end()) return;
  JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, world);
  if (!js) return;
  guint64 frameId = webkit_frame_get_id(frame);
  remember(frame);
  JSCValue* factory = jsc_context_evaluate_with_source_uri(js, extensionApiScript, -1, "tolva://extension-api.js", 1);
  exceptionCheck(js, "load");
  auto* target = new PostTarget{frameId, worldName};
  JSCValue* transport = jsc_value_new_function_variadic(
      js, nullptr, G_CALLBACK(post), target, [](gpointer data) { delete static_cast<PostTarget*>(data); }, G_TYPE_NONE);
  // Every frame gets every extension's world: what each is handed stays small however large a manifest
  // is. The whole manifest is read only when a script asks for it.
  const Light& light = lightOf(extensionId, *entry);
  nlohmann::json info = {{"id", extensionId},
                         {"manifestCut", light.cut},
                         {"data", entry->value("data", nlohmann::json::object())},
                         {"contentScript", contentScript}};
  std::string infoText = info.dump();
  infoText.insert(1, "\"manifest\":" + light.json + ",");
  JSCValue* infoValue = jsc_value_new_from_json(js, infoText.c_str());
  JSCValue* whole = jsc_value_new_function(
      js, nullptr, G_CALLBACK(wholeManifest), g_strdup(extensionId.c_str()), g_free, G_TYPE_STRING, 0);
  JSCValue* receiver = nullptr;
  if (factory && jsc_value_is_function(factory) && infoValue) {
    receiver = jsc_value_function_call(factory, JSC_TYPE_VALUE, transport, JSC_TYPE_VALUE, infoValue, JSC_TYPE_VALUE,
                                       whole, G_TYPE_NONE);
    exceptionCheck(js, "start");
  }
  g_object_unref(whole);
  if (infoValue) g_object_unref(infoValue);
  g_object_unref(transport);
  if (factory) g_object_unref(factory);
  if (!receiver || !jsc_value_is_object(receiver)) {
    if (receiver) g_object_unref(receiver);
    g_object_unref(js);
    return;
  }
  Context& context = contexts[{frameId, worldName}];
  context.pageId = webkit_web_page_get_id(page);
  context.extensionId = extensionId;
  context.contentScript = contentScript;
  context.js = js;
  context.receiver = receiver;
  context.token = newToken();
  // The browser sends an extension's messages only to the views that hold one of its pages: this one
  // does from now on, until it reports the document gone.
  if (!contentScript) {
    const char* uri = webkit_frame_get_uri(frame);
    GVariant* params = g_variant_new("(sss)", text(frameId).c_str(), uri ? uri : "", context.token.c_str());
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(bornMessage, params), nullptr, nullptr, nullptr);
  }
}

// Whether anything of the extension can run in a frame below the top one: a content script for all frames,
// or scripts it may inject while running (which may name any frame). Its world in the other frames then
// never holds a script, and is not given the API: every frame of a page of hundreds would otherwise hold
// every extension's API, and hear all its events.
std::map<std::string, bool> subframeReach;  // extension id -> the answer

bool reachesSubframes(const std::string& extensionId) {
  auto known = subframeReach.find(extensionId);
  if (known != subframeReach.end()) return known->second;
  auto entry = extensions.find(extensionId);
  bool reaches = false;
  if (entry != extensions.end() && entry->is_object()) {
    const nlohmann::json manifest = entry->value("manifest", nlohmann::json::object());
    const nlohmann::json scripts = manifest.is_object() ? manifest.value("content_scripts", nlohmann::json::array())
                                                        : nlohmann::json::array();
    if (scripts.is_array())
      for (const auto& script : scripts)
        reaches = reaches || (script.is_object() && script.value("all_frames", false) == true);
    const bool version2 = manifest.is_object() && manifest.value("manifest_version", 2) == 2;
    for (const char* list : {"permissions", "optional_permissions"}) {
      const nlohmann::json names = manifest.is_object() ? manifest.value(list, nlohmann::json::array()) : nlohmann::json();
      if (!names.is_array()) continue;
      for (const auto& name : names) {
        if (!name.is_string()) continue;
        const std::string text = name.get<std::string>();
        // Manifest V2 injects with tabs.executeScript into any frame of a host it may access.
        reaches = reaches || text == "scripting" || text == "userScripts" ||
                  (version2 && (text == "activeTab" || text == "tabs" || text == "<all_urls>" ||
                                text.find("://") != std::string::npos));
      }
    }
  }
  subframeReach[extensionId] = reaches;
  return reaches;
}

void windowCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer data) {
  const bool pageWorld = data == nullptr;
  const std::string worldName = pageWorld ? std::string() : static_cast<const char*>(data);
  guint64 frameId = webkit_frame_get_id(frame);
  // The frame shows a new document: whatever the old one held in this world is gone.
  forget({frameId, worldName}, true);
  if (pageWorld) {
    // Only the extension's own pages get the API in their page world; a web page, also one framed by an
    // extension page, never does.
    const char* uri = webkit_frame_get_uri(frame);
    std::string host = hostOf(uri ? uri : "");
    if (!host.empty()) install(world, worldName, page, frame, host, false);
  } else {
    const std::string id = worldName.substr(std::char_traits<char>::length(worldPrefix));
    if (webkit_frame_is_main_frame(frame) || reachesSubframes(id)) install(world, worldName, page, frame, id, true);
  }
}

void watchWorld(const std::string& id) {
  std::string name = worldPrefix + id;
  if (worlds.count(name)) return;
  // The world of this name is the one the browser's content scripts run in: worlds are matched by name.
  WebKitScriptWorld* world = webkit_script_world_new_with_name(name.c_str());
  worlds[name] = world;
  char* tag = g_strdup(name.c_str());
  g_signal_connect_data(world, "window-object-cleared", G_CALLBACK(windowCleared), tag,
                        [](gpointer data, GClosure*) { g_free(data); }, GConnectFlags(0));
}

// Pages of an extension that went away lose the API at once: their ports close, their calls fail.
void unloadGone(const nlohmann::json& table) {
  for (auto& [key, context] : contexts) {
    if (table.contains(context.extensionId) || !context.receiver) continue;
    JSCValue* out = jsc_value_object_invoke_method(context.receiver, "deliver", G_TYPE_STRING,
                                                   R"({"kind":"unload"})", G_TYPE_NONE);
    if (out) g_object_unref(out);
    exceptionCheck(context.js, "unload");
  }
}

void useTable(nlohmann::json table) {
  if (!table.is_object()) return;
  unloadGone(table);
  RequestHook::read(table);
  extensions = std::move(table);
  lights.clear();
  subframeReach.clear();
  for (auto& [id, entry] : extensions.items()) watchWorld(id);
}

// The whole table, as a new process gets it.
void readExtensions(const char* json) { useTable(tolva::JsonText::parse(json ? json : "")); }

// What changed since the last table: the entries of extensions loaded or changed, the ids of those gone
// (or the whole table, for a process the browser had not told before).
void readChanges(const char* json) {
  nlohmann::json change = tolva::JsonText::parse(json ? json : "");
  if (!change.is_object() || !change["entries"].is_object()) return;
  if (change.value("whole", false)) return useTable(std::move(change["entries"]));
  if (change["gone"].is_array())
    for (const auto& id : change["gone"])
      if (id.is_string()) {
        extensions.erase(id.get<std::string>());
        lights.erase(id.get<std::string>());
        subframeReach.erase(id.get<std::string>());
      }
  unloadGone(extensions);
  for (auto& [id, entry] : change["entries"].items()) {
    lights.erase(id);
    subframeReach.erase(id);
    extensions[id] = std::move(entry);
  }
  RequestHook::read(extensions);
  for (auto& [id, entry] : extensions.items()) watchWorld(id);
}

bool matches(const nlohmann::json& target, const Key& key, const Context& context) {
  const std::string frame = text(key.first);
  if (target.contains("frame") && target["frame"].is_string() && target["frame"] != frame) return false;
  if (target.contains("world") && target["world"].is_string() && target["world"] != key.second) return false;
  if (target.value("mainFrame", false)) {
    auto found = frames.find(key.first);
    if (found == frames.end() || !webkit_frame_is_main_frame(found->second)) return false;
  }
  if (target.contains("exceptFrame") && target["exceptFrame"] == frame &&
      target.value("exceptWorld", std::string()) == key.second)
    return false;
  if (context.contentScript) return target.value("contentScripts", true);
  if (target.value("pages", true)) return true;
  // What is sent to a tab reaches the extension's own pages framed in it too, never one the tab shows.
  if (!target.value("framedPages", false)) return false;
  auto found = frames.find(key.first);
  return found != frames.end() && !webkit_frame_is_main_frame(found->second);
}

gboolean pageMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), deliverMessage) != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  nlohmann::json summaries = nlohmann::json::array();
  if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(sss)"))) {
    const char *id, *targetText, *payload;
    g_variant_get(params, "(&s&s&s)", &id, &targetText, &payload);
    nlohmann::json target = tolva::JsonText::parse(targetText);
    if (!target.is_object()) target = nlohmann::json::object();
    guint64 pageId = webkit_web_page_get_id(page);
    // How long ago the sender sent it, in ms (-1 when not known): a listener added since does not hear it.
    double age = -1;
    if (target.contains("sentAt") && target["sentAt"].is_number_integer()) {
      const gint64 sentAt = target["sentAt"].get<gint64>();
      age = std::max<gint64>(0, g_get_monotonic_time() - sentAt) / 1000.0;
    }
    // Listeners may navigate or close frames while they run: walk a copy of the keys.
    std::vector<Key> keys;
    for (const auto& [key, context] : contexts)
      if (context.pageId == pageId && context.extensionId == id && matches(target, key, context)) keys.push_back(key);
    for (const auto& key : keys) {
      auto found = contexts.find(key);
      if (found == contexts.end()) continue;
      Context& context = found->second;
      const std::string token = context.token;
      // The listeners may replace this very context: hold on to it while they run.
      JSCValue* receiver = JSC_VALUE(g_object_ref(context.receiver));
      JSCContext* js = JSC_CONTEXT(g_object_ref(context.js));
      JSCValue* out = jsc_value_object_invoke_method(receiver, "deliver", G_TYPE_STRING, payload, G_TYPE_DOUBLE, age,
                                                     G_TYPE_NONE);
      exceptionCheck(js, "deliver");
      nlohmann::json summary = nlohmann::json::object();
      if (out && jsc_value_is_string(out)) {
        char* json = jsc_value_to_string(out);
        summary = tolva::JsonText::parse(json ? json : "");
        g_free(json);
        if (summary.is_discarded()) summary = nlohmann::json::object();
      }
      if (out) g_object_unref(out);
      g_object_unref(js);
      g_object_unref(receiver);
      summaries.push_back(
          {{"frame", text(key.first)}, {"world", key.second}, {"context", token}, {"summary", summary}});
    }
  }
  webkit_user_message_send_reply(message,
                                 webkit_user_message_new(deliverMessage, g_variant_new_string(summaries.dump().c_str())));
  return TRUE;
}

void pageGone(gpointer data, GObject*) {
  guint64 pageId = GPOINTER_TO_SIZE(data);
  if (auto calls = outgoing.find(pageId); calls != outgoing.end()) {
    for (auto& [params, pending] : calls->second.held) {
      g_variant_unref(params);
      delete pending;
    }
    outgoing.erase(calls);
  }
  for (auto it = contexts.begin(); it != contexts.end();) {
    if (it->second.pageId == pageId) {
      release(it->second);
      it = contexts.erase(it);
    } else {
      ++it;
    }
  }
}

void pageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(pageMessage), nullptr);
  g_object_weak_ref(G_OBJECT(page), pageGone, GSIZE_TO_POINTER(webkit_web_page_get_id(page)));
}

gboolean processMessage(WebKitWebProcessExtension*, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), extensionsMessage) != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
    const char* json;
    g_variant_get(params, "(&s)", &json);
    readChanges(json);
  }
  return TRUE;
}

}  // namespace

WebKitScriptWorld* worldOf(const char* extensionId) {
  if (!extensionId || !extensions.contains(extensionId)) return nullptr;
  auto found = worlds.find(worldPrefix + std::string(extensionId));
  return found == worlds.end() ? nullptr : found->second;
}

void start(WebKitWebProcessExtension* extension, GVariant* data) {
  process = extension;
  if (data && g_variant_is_of_type(data, G_VARIANT_TYPE("(s)"))) {
    const char* json;
    g_variant_get(data, "(&s)", &json);
    readExtensions(json);
  }
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(windowCleared), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(pageCreated), nullptr);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(processMessage), nullptr);
}

}  // namespace ExtensionWorlds
