/*
 * Turns WebKit's asynchronous script call into a blocking one: the call is started, the test's
 * loop runs until the callback has filled a shared result, and that result is returned.
 */
#include "PageCall.h"

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <memory>

#include "TestLoop.h"

namespace tolva::test {

nlohmann::json callInPage(WebKitWebView* view, const std::string& body, const char* world) {
  struct Out {
    bool done = false;
    nlohmann::json value;
  };
  // Shared because the wait can give up before the callback runs; the callback then still writes
  // into a live object through its own reference, which it frees.
  auto out = std::make_shared<Out>();
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, world, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Out>> out(static_cast<std::shared_ptr<Out>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error) {
          (*out)->value = {{"thrown", error->message}};
          g_error_free(error);
        } else {
          // Undefined comes back as null, and text that does not parse becomes a discarded value
          // rather than an exception.
          char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          (*out)->value = json ? nlohmann::json::parse(json, nullptr, false) : nlohmann::json();
          g_free(json);
          g_object_unref(value);
        }
        (*out)->done = true;
      },
      new std::shared_ptr<Out>(out));
  EXPECT_TRUE(TestLoop::runUntil([&] { return out->done; })) << body;
  return out->value;
}

}  // namespace tolva::test
