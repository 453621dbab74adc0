// Runs inside each web process. Gives the program's script world a way to report to the one view that
// shows the page: a popup shares its opener's content manager, so messages sent through the manager
// cannot tell the two apart, while a page's user message always reaches its own view.
#include <webkit/webkit-web-process-extension.h>

#include <unistd.h>

#include <string>

#include "ExtensionScripts.h"
#include "ExtensionWorlds.h"
#include "RequestHook.h"

namespace {

constexpr const char* worldName = "Tolva";
constexpr const char* messageName = "tolva.report";
constexpr const char* iconLinksMessage = "tolva.icon-links";

// The page's icon links, read from a world of this module's own, where no page script can change what the
// document's methods return.
constexpr const char* iconLinkScript = R"JS(JSON.stringify((() => {
  const out = [];
  for (const link of document.querySelectorAll('link[rel]')) {
    const rel = (link.getAttribute('rel') || '').toLowerCase();
    if (!rel.includes('icon')) continue;
    const attr = (name) => (link.getAttribute(name) || '').toLowerCase();
    out.push({ href: link.href || '', rel, sizes: attr('sizes'), type: attr('type'), media: attr('media') });
  }
  return out;
})()))JS";

WebKitWebProcessExtension* extension = nullptr;

struct Sender {
  guint64 pageId;
  bool mainFrame;
};

std::string locationOf(JSCContext* context) {
  std::string href;
  JSCValue* location = jsc_context_get_value(context, "location");
  if (location && jsc_value_is_object(location)) {
    JSCValue* value = jsc_value_object_get_property(location, "href");
    if (value && jsc_value_is_string(value)) {
      char* text = jsc_value_to_string(value);
      href = text ? text : "";
      g_free(text);
    }
    if (value) g_object_unref(value);
  }
  if (location) g_object_unref(location);
  return href;
}

// __tolvaPost(handler, body): body must serialise as JSON; anything else is dropped here.
void post(GPtrArray* args, gpointer data) {
  auto* sender = static_cast<Sender*>(data);
  JSCContext* context = jsc_context_get_current();
  if (!extension || !args || args->len < 2 || !context) return;
  auto* name = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  auto* body = static_cast<JSCValue*>(g_ptr_array_index(args, 1));
  if (!jsc_value_is_string(name)) return;
  char* handler = jsc_value_to_string(name);
  char* json = jsc_value_to_json(body, 0);
  WebKitWebPage* page = webkit_web_process_extension_get_page(extension, sender->pageId);
  if (page && handler && json) {
    std::string href = locationOf(context);
    GVariant* params = g_variant_new("(ssssb)", handler, json, worldName, href.c_str(), sender->mainFrame);
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(messageName, params), nullptr, nullptr,
                                         nullptr);
  }
  g_free(handler);
  g_free(json);
}

void windowCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (!context) return;
  auto* sender = g_new0(Sender, 1);
  sender->pageId = webkit_web_page_get_id(page);
  sender->mainFrame = webkit_frame_is_main_frame(frame);
  JSCValue* function = jsc_value_new_function_variadic(context, "__tolvaPost", G_CALLBACK(post), sender, g_free,
                                                       G_TYPE_NONE);
  jsc_context_set_value(context, "__tolvaPost", function);
  g_object_unref(function);
  g_object_unref(context);
}

// Tells the view which process holds its page, as this process sees itself: the program measures and stops
// a page's process from outside, as a page that never yields cannot answer from inside.
void tellProcess(WebKitWebPage* page) {
  char link[128] = {0};
  ssize_t length = readlink("/proc/self/ns/pid", link, sizeof link - 1);
  if (length <= 0) return;
  link[length] = 0;
  GVariant* params = g_variant_new("(sx)", link, static_cast<gint64>(getpid()));
  webkit_web_page_send_message_to_view(page, webkit_user_message_new("tolva.process", params), nullptr, nullptr,
                                       nullptr);
}

// Answers the view's question for the icon links here, where the page's script engine already runs: a
// script's value sent to the view would start an engine of its own in the program.
gboolean pageMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), iconLinksMessage) != 0) return FALSE;
  static WebKitScriptWorld* world = webkit_script_world_new();
  std::string links = "[]";
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  if (JSCContext* context = frame ? webkit_frame_get_js_context_for_script_world(frame, world) : nullptr) {
    JSCValue* value = jsc_context_evaluate(context, iconLinkScript, -1);
    if (value && jsc_value_is_string(value)) {
      char* text = jsc_value_to_string(value);
      if (text) links = text;
      g_free(text);
    }
    if (value) g_object_unref(value);
    g_object_unref(context);
  }
  webkit_user_message_send_reply(message, webkit_user_message_new(iconLinksMessage, g_variant_new("(s)", links.c_str())));
  return TRUE;
}

// The width the page itself gives the picture under a right click, handed to the view with the menu: a
// picture under 2 px wide (a tracking pixel) keeps the engine's own menu there.
gboolean pageContextMenu(WebKitWebPage*, WebKitContextMenu* menu, WebKitWebHitTestResult* hit, gpointer) {
  if (!webkit_web_hit_test_result_context_is_image(hit)) return FALSE;
  static WebKitScriptWorld* world = webkit_script_world_new();
  JSCValue* node = webkit_web_hit_test_result_get_js_node(hit, world);
  if (!node) return FALSE;
  if (jsc_value_is_object(node) && jsc_value_object_has_property(node, "naturalWidth")) {
    JSCValue* width = jsc_value_object_get_property(node, "naturalWidth");
    if (width && jsc_value_is_number(width)) {
      GVariantDict facts;
      g_variant_dict_init(&facts, nullptr);
      g_variant_dict_insert(&facts, "imageWidth", "d", jsc_value_to_double(width));
      webkit_context_menu_set_user_data(menu, g_variant_dict_end(&facts));
    }
    if (width) g_object_unref(width);
  }
  g_object_unref(node);
  return FALSE;
}

void pageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
  tellProcess(page);
  g_signal_connect(page, "context-menu", G_CALLBACK(pageContextMenu), nullptr);
  g_signal_connect(page, "user-message-received", G_CALLBACK(pageMessage), nullptr);
  g_signal_connect(page, "document-loaded", G_CALLBACK(+[](WebKitWebPage* p, gpointer) { tellProcess(p); }), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(WebKitWebProcessExtension* self,
                                                                                      GVariant* data) {
  extension = self;
  g_signal_connect(self, "page-created", G_CALLBACK(pageCreated), nullptr);
  RequestHook::start(self);
  ExtensionWorlds::start(self, data);
  ExtensionScripts::start(self);
  // The world with this name is the one the program's user scripts run in: worlds are matched by name.
  WebKitScriptWorld* world = webkit_script_world_new_with_name(worldName);
  g_signal_connect(world, "window-object-cleared", G_CALLBACK(windowCleared), nullptr);
}
