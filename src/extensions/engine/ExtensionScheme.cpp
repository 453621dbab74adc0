/*
 * Serves the extension scheme in the shared WebKit context and opens folders to the sandboxed web
 * processes. install registers handle once; handle splits a request into id, path and requester
 * and offers it to the sources in the order they were added, until one answers. All of this shares
 * one State for the whole browser process. Once a web process has started, no more folders can be
 * added.
 */
#include "extensions/engine/ExtensionScheme.h"

#include <webkit/webkit.h>

#include <algorithm>

#include "pages/WebContext.h"

namespace tolva {

namespace {

struct State {
  bool installed = false;
  bool spawned = false;  // a web process has started: sandbox paths are fixed from then on
  // Not owned: a source has to be taken out with removeSource before it is destroyed, or handle
  // would call a dead object.
  std::vector<ExtensionScheme::Source*> sources;
};

State& state() {
  static State instance;
  return instance;
}

void respond(WebKitURISchemeRequest* request, ExtensionFiles::Answer answer) {
  std::string body;
  if (answer.file.isOpen()) body = answer.file.readAll();
  else if (answer.status != 200) body = std::to_string(answer.status);
  // The bytes are copied and the stream holds its own reference to them, so neither body nor this
  // reference has to outlive the request.
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, answer.status, nullptr);
  if (!answer.mimeType.empty()) webkit_uri_scheme_response_set_content_type(response, answer.mimeType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void handle(WebKitURISchemeRequest* request, gpointer) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string prefix = std::string(ExtensionScheme::name) + "://";
  std::string id, path = "/";
  if (uri.compare(0, prefix.size(), prefix) == 0) {
    const auto rest = uri.substr(prefix.size());
    // After the prefix, "abc/page.html?x=1" gives the id "abc" and the path "/page.html?x=1",
    // query included. "abc?x=1" and plain "abc" keep the path "/".
    const auto slash = rest.find_first_of("/?#");
    id = rest.substr(0, slash);
    if (slash != std::string::npos && rest[slash] == '/') path = rest.substr(slash);
  }
  std::string origin, referer, viewUrl;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* value = soup_message_headers_get_one(headers, "Origin")) origin = value;
    if (const char* value = soup_message_headers_get_one(headers, "Referer")) referer = value;
  }
  if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request))
    if (const char* value = webkit_web_view_get_uri(view)) viewUrl = value;
  const std::string requester = ExtensionScheme::requester(origin, referer, viewUrl);
  for (auto* source : state().sources) {
    // The first answer ends the search, even one with an error status; a source that returns
    // nothing passes the request to the next.
    if (auto answer = source->answer(id, path, requester)) {
      respond(request, std::move(*answer));
      return;
    }
  }
  ExtensionFiles::Answer missing;
  missing.status = 404;
  missing.refusal = ExtensionFiles::Refusal::notFound;
  missing.mimeType = "text/plain";
  respond(request, std::move(missing));
}

void processStarting(WebKitWebContext*, gpointer) { state().spawned = true; }

}  // namespace

// The first of the three that is not empty wins. Origin carries no path while the other two may be
// full addresses, so a source must cope with both forms, and with an empty string when nothing is
// known.
std::string ExtensionScheme::requester(std::string_view origin, std::string_view referer, std::string_view viewUrl) {
  // A sandboxed or opaque origin says "null": that is a web page of unknown address, never the browser.
  if (!origin.empty()) return std::string(origin);
  if (!referer.empty()) return std::string(referer);
  return std::string(viewUrl);
}

// May be called again with more folders: the registration is done once, the folders are handled at
// each call.
bool ExtensionScheme::install(const std::vector<std::filesystem::path>& sandboxFolders) {
  auto& s = state();
  WebKitWebContext* context = WebContext::shared();
  if (!s.installed) {
    s.installed = true;
    webkit_web_context_register_uri_scheme(context, name, handle, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, name);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name);
    // Sets spawned when a web process starts. Processes started before this connection go
    // unnoticed, so the first install has to come before them.
    g_signal_connect(context, "initialize-web-process-extensions", G_CALLBACK(processStarting), nullptr);
  }
  // False tells the caller that its folders came too late; a call without folders has lost nothing
  // and succeeds.
  if (s.spawned) return sandboxFolders.empty();
  for (const auto& folder : sandboxFolders) {
    std::error_code ec;
    // WebKit ignores a sandbox path that does not exist when the processes start, so the folder is
    // made first. TRUE lets the web processes read it but not write.
    if (!std::filesystem::is_directory(folder, ec)) std::filesystem::create_directories(folder, ec);
    if (!ec) webkit_web_context_add_path_to_sandbox(context, folder.c_str(), TRUE);
  }
  return true;
}

bool ExtensionScheme::installed() { return state().installed; }

void ExtensionScheme::addSource(Source* source) {
  auto& sources = state().sources;
  // Adding a source again changes nothing, so it is asked once per request and keeps its place in
  // the order.
  if (std::find(sources.begin(), sources.end(), source) == sources.end()) sources.push_back(source);
}

void ExtensionScheme::removeSource(Source* source) {
  auto& sources = state().sources;
  sources.erase(std::remove(sources.begin(), sources.end(), source), sources.end());
}

}  // namespace tolva
