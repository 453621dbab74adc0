/*
 * Loads the forms script from the program's resources, adds it to a content manager and puts
 * questions to the copy running in a page. The three calls into the page go through run(), which
 * hands WebKit a heap-allocated callback; finished() passes the outcome to that callback and frees
 * it. Answers therefore come after the call has returned, and a call that failed reads as "no".
 */
#include "passwords/FormsScript.h"
#include "TolvaPaths.h"

#include <webkit/webkit.h>

#include <fstream>
#include <sstream>

#include "core/ProgramFiles.h"
#include "pages/PageSetup.h"

namespace tolva {

namespace {

struct Call {
  std::function<void(JSCValue*)> done;
};

// Ends the life of both the Call and the value: a callback that wants the value for longer needs
// its own reference. On an error the value is null and done still hears, so a waiting caller is
// not left hanging.
void finished(GObject* source, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<Call*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (error) g_error_free(error);
  if (call->done) call->done(value);
  if (value) g_object_unref(value);
  delete call;
}

void run(WebKitWebView* view, const char* body, GVariant* arguments, std::function<void(JSCValue*)> done) {
  webkit_web_view_call_async_javascript_function(view, body, -1, arguments, PageSetup::world, nullptr, nullptr, finished,
                                                 new Call{std::move(done)});
}

// Null from a failed call, or another type such as the number 1, counts as false.
bool isTrue(JSCValue* value) { return value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value); }

}  // namespace

const std::string& FormsScript::source() {
  static const std::string text = [] {
    // Read once per process; a file that cannot be opened leaves an empty text for the whole run.
    std::ifstream in(ProgramFiles::resources() / "forms.js", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  return text;
}

void FormsScript::install(WebKitUserContentManager* manager) {
  WebKitUserScript* script = webkit_user_script_new_for_world(
      source().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, PageSetup::world,
      nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void FormsScript::fill(WebKitWebView* view, const std::string& user, const std::string& password,
                       const std::string& host, bool clear, std::function<void(Filled)> done) {
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert(&dict, "user", "s", user.c_str());
  g_variant_dict_insert(&dict, "password", "s", password.c_str());
  g_variant_dict_insert(&dict, "host", "s", host.c_str());
  // Booleans do not cross as call arguments: the scheme goes as text.
  g_variant_dict_insert(&dict, "scheme", "s", clear ? "http" : "https");
  // A page without the script answers false, which becomes Filled::no, instead of throwing.
  run(view, "return window.__tolvaForms ? window.__tolvaForms.fill(user, password, host, scheme) : false;",
      g_variant_dict_end(&dict), [done = std::move(done)](JSCValue* value) {
        if (!done) return;
        // Strings come first because isTrue() takes any string for false: "elsewhere" would end up
        // as Filled::no.
        if (value && jsc_value_is_string(value)) {
          char* s = jsc_value_to_string(value);
          bool elsewhere = s && std::string(s) == "elsewhere";
          g_free(s);
          done(elsewhere ? Filled::elsewhere : Filled::no);
          return;
        }
        done(isTrue(value) ? Filled::yes : Filled::no);
      });
}

void FormsScript::hasPassword(WebKitWebView* view, std::function<void(bool)> done) {
  run(view, "return !!(window.__tolvaForms && window.__tolvaForms.hasPassword());", nullptr,
      [done = std::move(done)](JSCValue* value) {
        if (done) done(isTrue(value));
      });
}

void FormsScript::unsaved(WebKitWebView* view, std::function<void(bool)> done) {
  // Looks for the function before calling it, so a page object without it gives false and no
  // exception.
  run(view, "return !!(window.__tolvaForms && window.__tolvaForms.unsaved && window.__tolvaForms.unsaved());",
      nullptr, [done = std::move(done)](JSCValue* value) {
        if (done) done(isTrue(value));
      });
}

}  // namespace tolva
