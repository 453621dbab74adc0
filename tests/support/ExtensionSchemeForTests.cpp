#include "ExtensionSchemeForTests.h"

#include <webkit/webkit.h>

#include <map>

#include "pages/WebContext.h"

namespace tolva::test {

namespace {

std::map<std::string, std::filesystem::path>& folders() {
  static std::map<std::string, std::filesystem::path> map;
  return map;
}

const char* typeOf(const std::string& path) {
  auto ends = [&](const char* suffix) {
    std::string s(suffix);
    return path.size() >= s.size() && path.compare(path.size() - s.size(), s.size(), s) == 0;
  };
  if (ends(".html")) return "text/html";
  if (ends(".js")) return "text/javascript";
  if (ends(".json")) return "application/json";
  if (ends(".css")) return "text/css";
  return "application/octet-stream";
}

void answer(WebKitURISchemeRequest* request, gpointer) {
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  std::string host = uri && g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  std::string path = uri ? g_uri_get_path(uri) : "";
  if (uri) g_uri_unref(uri);
  auto found = folders().find(host);
  gchar* contents = nullptr;
  gsize length = 0;
  // Fixture folders only, and no way out of them.
  if (found == folders().end() || path.find("..") != std::string::npos ||
      !g_file_get_contents((found->second / path.substr(path.empty() ? 0 : 1)).c_str(), &contents, &length, nullptr)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_content_type(response, typeOf(path));
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

void ExtensionSchemeForTests::serve(const std::string& extensionId, const std::filesystem::path& folder) {
  static const bool registered = [] {
    WebKitWebContext* context = WebContext::shared();
    webkit_web_context_register_uri_scheme(context, "chrome-extension", answer, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "chrome-extension");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "chrome-extension");
    return true;
  }();
  (void)registered;
  folders()[extensionId] = folder;
}

}  // namespace tolva::test
