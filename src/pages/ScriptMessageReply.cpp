/*
 * Turns a script message into JSON and keeps its reply open for a later answer.
 */
#include "pages/ScriptMessageReply.h"

#include <jsc/jsc.h>
#include <webkit/webkit.h>

#include "core/JsonText.h"

namespace tolva {

nlohmann::json ScriptMessageReply::body(JSCValue* value) {
  nlohmann::json out;
  if (gchar* text = jsc_value_to_json(value, 0)) {
    out = JsonText::parse(text);
    g_free(text);
  }
  return out;
}

// The lambda holds raw pointers with one reference each, and copies of it share them. The first
// call releases both, so only one call may be made across all copies.
ScriptMessageReply::Answer ScriptMessageReply::keep(JSCValue* value, WebKitScriptMessageReply* reply) {
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  webkit_script_message_reply_ref(reply);
  return [context, reply](const nlohmann::json& result, const std::string& error) {
    if (!error.empty()) {
      webkit_script_message_reply_return_error_message(reply, error.c_str());
    } else {
      // The result travels as JSON text and becomes a script value in the message's own context.
      const std::string text = result.dump();
      JSCValue* out = jsc_value_new_from_json(context, text.c_str());
      webkit_script_message_reply_return_value(reply, out);
      g_object_unref(out);
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  };
}

}  // namespace tolva
