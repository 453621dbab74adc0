/*
 * Answers two messages the browser sends to a page: one lists the page's frames, the other runs
 * scripts, a function or style sheets in chosen frames. Both rest on a table of frames, filled
 * when a document's window is set up in the default world and thinned by weak references. A run
 * request becomes one Run with a result slot per requested frame; a slot is filled at once, or by
 * a Waiter when the script gives a promise, and one reply goes out when nothing is left to wait
 * for. The signals must be connected before a page loads, since scripts run only in frames the
 * table knows.
 */
#include "ExtensionScripts.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ExtensionWorlds.h"
#include "core/JsonText.h"

namespace ExtensionScripts {
namespace {

// Names shared with the browser's ExtensionScripting.
constexpr const char* framesMessage = "tolva.ext.frames";  // browser -> page: () ; reply (frames json)
constexpr const char* runMessage = "tolva.ext.run";        // browser -> page: (request json) ; reply (results json)

// An entry is made with a frame's first document and stays through its navigations, so `order`
// keeps its value while `pageId` is written anew each time.
struct Known {
  WebKitFrame* frame = nullptr;  // weak
  guint64 pageId = 0;
  guint64 order = 0;             // frames in the order they appeared
};
std::map<guint64, Known> frames;
guint64 lastOrder = 0;

// The id travels in its own allocation because the frame is already being disposed of here and can
// no longer be asked for it.
void frameGone(gpointer data, GObject*) {
  frames.erase(*static_cast<guint64*>(data));
  g_free(data);
}

void windowCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  const guint64 id = webkit_frame_get_id(frame);
  auto& known = frames[id];
  // Only a new entry registers the weak reference. Doing it on each navigation would pile up
  // callbacks for the same frame.
  if (!known.frame) {
    auto* key = g_new(guint64, 1);
    *key = id;
    g_object_weak_ref(G_OBJECT(frame), frameGone, key);
    known.order = ++lastOrder;
  }
  known.frame = frame;
  known.pageId = webkit_web_page_get_id(page);
}

std::string uriOf(WebKitFrame* frame) {
  const char* uri = webkit_frame_get_uri(frame);
  return uri ? uri : "";
}

// One request's answers, sent once every frame has one.
struct Run {
  WebKitUserMessage* message = nullptr;
  nlohmann::json results = nlohmann::json::array();
  // With one plain frame and one that returns a promise, this goes from 1 to 2 in `await`, back to
  // 1 when the request lets go, and to 0 when the promise settles. The request's own hold also
  // keeps a thenable that answers at once from deleting the Run while frames are still being
  // started.
  int waiting = 1;  // one for the request itself, released when every frame has started
};

// Drops one hold; the last one sends the reply and deletes the Run, so a caller must not touch
// `run` afterwards unless it has another hold.
void settle(Run* run) {
  if (--run->waiting > 0) return;
  webkit_user_message_send_reply(run->message,
                                 webkit_user_message_new(runMessage, g_variant_new("(s)", run->results.dump().c_str())));
  g_object_unref(run->message);
  delete run;
}

// Empty means nothing was thrown, which is why an exception without a message becomes "Error".
// Clearing it keeps the next check in this context from reporting it again.
std::string exceptionText(JSCContext* js) {
  JSCException* exception = jsc_context_get_exception(js);
  if (!exception) return {};
  const char* message = jsc_exception_get_message(exception);
  std::string text = message && *message ? message : "Error";
  jsc_context_clear_exception(js);
  return text;
}

// Undefined, and a value with no readable JSON form such as a function, become null, so a slot can
// be serialised whatever the script returned.
nlohmann::json toJson(JSCValue* value) {
  if (!value || jsc_value_is_undefined(value)) return nullptr;
  char* json = jsc_value_to_json(value, 0);
  auto parsed = tolva::JsonText::parse(json ? json : "");
  g_free(json);
  return parsed.is_discarded() ? nlohmann::json() : parsed;
}

// A frame's answer that may come later, from a promise. Whoever settles it first wins; a frame that goes
// before its promise settles answers null.
struct Waiter {
  Waiter(Run* run, size_t slot) : run(run), slot(slot) {}
  // A copy would carry its own `done`, and its destructor would give up the same hold on the Run a
  // second time.
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;
  Run* run;
  // An index, not a reference: `results` may move its entries when further frames are added while
  // this one waits.
  size_t slot;
  bool done = false;
  void answer(nlohmann::json result, const std::string& error) {
    // Must come before any use of `run`, which the first answer may have deleted; the destructor
    // calls in here even after the promise has settled.
    if (done) return;
    done = true;
    auto& entry = run->results[slot];
    entry["result"] = std::move(result);
    if (!error.empty()) entry["error"] = error;
    settle(run);
  }
  ~Waiter() { answer(nullptr, {}); }
};

void resolved(JSCValue* value, gpointer data) {
  (*static_cast<std::shared_ptr<Waiter>*>(data))->answer(toJson(value), {});
}

// The text is the reason's `message` if that is a string, or the reason itself if it is one.
// `Promise.reject(5)` gives "Error".
void rejected(JSCValue* value, gpointer data) {
  std::string text = "Error";
  if (value && jsc_value_is_object(value)) {
    JSCValue* message = jsc_value_object_get_property(value, "message");
    if (message && jsc_value_is_string(message)) {
      char* chars = jsc_value_to_string(message);
      text = chars ? chars : text;
      g_free(chars);
    }
    if (message) g_object_unref(message);
  } else if (value && jsc_value_is_string(value)) {
    char* chars = jsc_value_to_string(value);
    text = chars ? chars : text;
    g_free(chars);
  }
  (*static_cast<std::shared_ptr<Waiter>*>(data))->answer(nullptr, text);
}

// Each of the two functions owns one shared pointer, dropped here when the engine frees the
// function. The last to go destroys the Waiter, whose destructor gives up the hold if neither
// function was called.
void deleteWaiter(gpointer data) { delete static_cast<std::shared_ptr<Waiter>*>(data); }

// Waits for a thenable, in the same world it came from.
void await(JSCContext* js, JSCValue* value, Run* run, size_t slot) {
  ++run->waiting;
  auto waiter = std::make_shared<Waiter>(run, slot);
  JSCValue* ok = jsc_value_new_function(js, nullptr, G_CALLBACK(resolved), new std::shared_ptr<Waiter>(waiter),
                                        deleteWaiter, G_TYPE_NONE, 1, JSC_TYPE_VALUE);
  JSCValue* fail = jsc_value_new_function(js, nullptr, G_CALLBACK(rejected), new std::shared_ptr<Waiter>(waiter),
                                          deleteWaiter, G_TYPE_NONE, 1, JSC_TYPE_VALUE);
  JSCValue* then = jsc_value_object_get_property(value, "then");
  if (then && jsc_value_is_function(then)) {
    JSCValue* out = jsc_value_object_invoke_method(value, "then", JSC_TYPE_VALUE, ok, JSC_TYPE_VALUE, fail, G_TYPE_NONE);
    if (out) g_object_unref(out);
    const std::string error = exceptionText(js);
    // If `then` called one of the functions before it threw, that answer stands and this one is
    // ignored.
    if (!error.empty()) waiter->answer(nullptr, error);
  }
  if (then) g_object_unref(then);
  g_object_unref(ok);
  g_object_unref(fail);
}

bool thenable(JSCValue* value) {
  if (!value || !jsc_value_is_object(value)) return false;
  JSCValue* then = jsc_value_object_get_property(value, "then");
  const bool is = then && jsc_value_is_function(then);
  if (then) g_object_unref(then);
  return is;
}

// The module's own world for style sheets: no page or extension script sees the list it keeps.
WebKitScriptWorld* sheetWorld() {
  static WebKitScriptWorld* world = webkit_script_world_new();
  return world;
}

// The list lives in the document's window, so a new document starts with none. Sheets are matched
// by their exact text and removed one at a time: CSS inserted twice needs two removals. Removing
// text that was never inserted returns false, which the caller does not report as an error.
constexpr const char* sheetScript = R"JS((function (css, remove) {
  const list = globalThis.__sheets || (globalThis.__sheets = []);
  if (!remove) {
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(css);
    list.push({css, sheet});
    document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
    return true;
  }
  const at = list.findIndex((entry) => entry.css === css);
  if (at < 0) return false;
  const sheet = list[at].sheet;
  list.splice(at, 1);
  document.adoptedStyleSheets = document.adoptedStyleSheets.filter((s) => s !== sheet);
  return true;
}))JS";

// Fills `results[slot]` from the request's `kind`, `world`, and either `func` with `args` or a
// list of `sources`. Style sheets leave no `result`, only an `error` if one failed, and a failing
// sheet does not stop those after it. Scripts do stop at the first failure.
void runInFrame(const nlohmann::json& request, WebKitFrame* frame, Run* run, size_t slot) {
  const std::string kind = request.value("kind", "js");
  const std::string extensionId = request.value("extensionId", "");
  auto& entry = run->results[slot];
  if (kind == "css" || kind == "uncss") {
    JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, sheetWorld());
    if (!js) return;
    JSCValue* fn = jsc_context_evaluate(js, sheetScript, -1);
    for (const auto& source : request.value("sources", nlohmann::json::array())) {
      const std::string css = source.value("code", "");
      JSCValue* out = jsc_value_function_call(fn, G_TYPE_STRING, css.c_str(), G_TYPE_BOOLEAN, kind == "uncss", G_TYPE_NONE);
      if (out) g_object_unref(out);
      if (auto error = exceptionText(js); !error.empty()) entry["error"] = error;
    }
    if (fn) g_object_unref(fn);
    g_object_unref(js);
    return;
  }
  WebKitScriptWorld* world = request.value("world", "isolated") == "main" ? webkit_script_world_get_default()
                                                                          : ExtensionWorlds::worldOf(extensionId.c_str());
  // `worldOf` gives null for an extension that is not in this process's table, for instance one
  // unloaded since the request was sent.
  if (!world) {
    entry["error"] = "The extension is not loaded in this page.";
    return;
  }
  JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, world);
  if (!js) return;
  JSCValue* value = nullptr;
  std::string error;
  if (request.contains("func") && request["func"].is_string()) {
    // The function's own text, then its arguments as data: nothing of them becomes source.
    const std::string source = "(" + request["func"].get<std::string>() + "\n)";
    // The brackets make a declaration such as `function f() {}` an expression whose value is the
    // function. The newline keeps a line comment at the end of its text from swallowing the
    // closing bracket.
    JSCValue* fn = jsc_context_evaluate_with_source_uri(js, source.c_str(), -1, request.value("url", "").c_str(), 1);
    error = exceptionText(js);
    if (error.empty() && fn && jsc_value_is_function(fn)) {
      std::vector<JSCValue*> args;
      for (const auto& arg : request.value("args", nlohmann::json::array())) {
        JSCValue* made = jsc_value_new_from_json(js, arg.dump().c_str());
        // A null stands in for an argument that could not be rebuilt, so the ones after it keep
        // their positions.
        args.push_back(made ? made : jsc_value_new_null(js));
      }
      value = jsc_value_function_callv(fn, args.size(), args.data());
      for (auto* arg : args) g_object_unref(arg);
      error = exceptionText(js);
    } else if (error.empty()) {
      error = "The function could not be read.";
    }
    if (fn) g_object_unref(fn);
  } else {
    for (const auto& source : request.value("sources", nlohmann::json::array())) {
      // Only the last source's value becomes the result; the earlier ones are released here.
      if (value) g_object_unref(value);
      value = jsc_context_evaluate_with_source_uri(js, source.value("code", "").c_str(), -1,
                                                   source.value("url", "").c_str(), 1);
      error = exceptionText(js);
      if (!error.empty()) break;
    }
  }
  if (!error.empty()) {
    entry["result"] = nullptr;
    entry["error"] = error;
  } else if (thenable(value)) {
    await(js, value, run, slot);
  } else {
    entry["result"] = toJson(value);
  }
  if (value) g_object_unref(value);
  g_object_unref(js);
}

gboolean pageMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  const char* name = webkit_user_message_get_name(message);
  const guint64 pageId = webkit_web_page_get_id(page);
  if (g_strcmp0(name, framesMessage) == 0) {
    std::vector<std::pair<guint64, guint64>> order;  // (order, id)
    for (const auto& [id, known] : frames)
      if (known.pageId == pageId && known.frame) order.push_back({known.order, id});
    // Sorts by appearance, as the table itself runs by id: a frame with id 9 that came first is
    // listed before one with id 4 that came second. The main frame is put ahead of them all.
    std::sort(order.begin(), order.end());
    nlohmann::json list = nlohmann::json::array();
    WebKitFrame* main = webkit_web_page_get_main_frame(page);
    if (main) list.push_back({{"frameId", std::to_string(webkit_frame_get_id(main))}, {"url", uriOf(main)}, {"main", true}});
    for (const auto& [_, id] : order) {
      WebKitFrame* frame = frames[id].frame;
      if (frame == main) continue;
      list.push_back({{"frameId", std::to_string(id)}, {"url", uriOf(frame)}, {"main", false}});
    }
    webkit_user_message_send_reply(message, webkit_user_message_new(framesMessage, g_variant_new("(s)", list.dump().c_str())));
    return TRUE;
  }
  // Other modules listen to this signal on the same page, so a message of another name is left to
  // them.
  if (g_strcmp0(name, runMessage) != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  nlohmann::json request;
  if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
    const char* json;
    g_variant_get(params, "(&s)", &json);
    request = tolva::JsonText::parse(json);
  }
  // The extra reference keeps the message alive past this handler, as a promise may settle much
  // later; `settle` releases it.
  auto* run = new Run{WEBKIT_USER_MESSAGE(g_object_ref(message))};
  if (request.is_object()) {
    for (const auto& target : request.value("frames", nlohmann::json::array())) {
      const std::string id = target.value("frameId", "");
      run->results.push_back({{"frameId", id}});
      const size_t slot = run->results.size() - 1;
      // Looked up afresh for each target, because a script run for an earlier one may have removed
      // or navigated this frame.
      auto found = frames.find(g_ascii_strtoull(id.c_str(), nullptr, 10));
      // Only a frame of this page that still shows what the browser allowed.
      if (found == frames.end() || found->second.pageId != pageId || !found->second.frame ||
          uriOf(found->second.frame) != target.value("url", "")) {
        run->results[slot]["error"] = "The frame changed before the script could run.";
        continue;
      }
      runInFrame(request, found->second.frame, run, slot);
    }
  }
  // Gives up the request's own hold. If no promise is pending the reply goes out now; a request
  // that was not a readable object is answered with an empty list.
  settle(run);
  return TRUE;
}

void pageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(pageMessage), nullptr);
}

}  // namespace

void start(WebKitWebProcessExtension* extension) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(windowCleared), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(pageCreated), nullptr);
}

}  // namespace ExtensionScripts
