/*
 * Loads an extension's background into a WebKit view and turns what happens there into a state.
 * start loads the address from pageUrl; for scripts and workers, generated supplies the page found
 * at that address. Script messages, load failures, error statuses and the end of the web process
 * arrive in static callbacks, which report on the context and change the state through setState.
 * These callbacks hold a plain pointer to the host, so the destructor disconnects them before it
 * releases the view and the manager.
 */
#include "extensions/engine/ExtensionBackgroundHost.h"

#include <webkit/webkit.h>

#include <openssl/rand.h>
#include <sys/mman.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/InterfaceLanguage.h"
#include "core/JsonText.h"
#include "extensions/engine/ChromeIdentity.h"
#include "extensions/engine/ContentScriptInjector.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"
#include "pages/PageScripts.h"
#include "pages/PageSetup.h"
#include "pages/WebContext.h"
#include "pages/WebProcessGraphics.h"

namespace tolva {

namespace {

// The same name registers the handler, forms the detail of its signal and unregisters it in the
// destructor.
constexpr const char* kErrorsHandler = "tolvaBackground";

std::string freshNonce() {
  // 18 is a multiple of 3, so the base64 text is 24 characters with no padding.
  unsigned char bytes[18];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  gchar* text = g_base64_encode(bytes, sizeof bytes);
  std::string nonce(text);
  g_free(text);
  return nonce;
}

std::string trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The extension's policy, with the nonce allowed as a script source: importScripts runs what it loaded
// as inline scripts carrying the nonce, so nothing else of the policy is loosened (no 'unsafe-eval').
std::string withNonce(const std::string& policy, const std::string& nonce) {
  // The leading space lets this be appended straight to a directive or to the copied default
  // sources.
  const std::string source = " 'nonce-" + nonce + "'";
  std::vector<std::string> directives;
  std::string defaults;
  bool scripts = false;
  size_t start = 0;
  while (start <= policy.size()) {
    auto end = policy.find(';', start);
    // The last directive needs no semicolon: end falls back to the policy's size, start then
    // passes it and the loop stops.
    if (end == std::string::npos) end = policy.size();
    std::string directive = trimmed(policy.substr(start, end - start));
    start = end + 1;
    if (directive.empty()) continue;
    const std::string name = directive.substr(0, directive.find_first_of(" \t"));
    if (name == "script-src") {
      scripts = true;
      directive += source;
    } else if (name == "default-src") {
      // Keeps the sources without the directive's name but with the space before them, ready to
      // follow "script-src" below.
      defaults = directive.substr(name.size());
    }
    directives.push_back(directive);
  }
  // Without a script-src, scripts fall under default-src, so its sources are copied: "default-src
  // 'self'" stays and "script-src 'self' 'nonce-x'" is added. A policy with neither gets nothing,
  // since a new script-src would restrict scripts it leaves open.
  if (!scripts && !defaults.empty()) directives.push_back("script-src" + defaults + source);
  std::string out;
  for (const auto& directive : directives) out += directive + "; ";
  if (!out.empty()) out.pop_back();
  return out;
}

ExtensionFiles::Answer page(const std::string& html, const std::string& policy) {
  ExtensionFiles::Answer answer;
  answer.mimeType = "text/html";
  answer.headers = {{"Content-Type", "text/html"}, {"Content-Security-Policy", policy}};
  // The answer carries a file: an anonymous one in memory holds the generated text.
  const int fd = memfd_create("extension-page", MFD_CLOEXEC);
  if (fd >= 0) {
    const ssize_t written = write(fd, html.data(), html.size());
    // The descriptor passes to OpenedFile with the number of bytes written, or 0 after an error.
    answer.file = OpenedFile(fd, written < 0 ? 0 : written);
  }
  return answer;
}

}  // namespace

// The two generated addresses use the same path constants that generated compares with, so a
// renamed path stays in step.
std::string ExtensionBackgroundHost::pageUrl(const ExtensionContext& context) {
  const auto& background = context.extension().background();
  switch (background.kind) {
    case ExtensionBackground::Kind::page: return context.url(background.page);
    case ExtensionBackground::Kind::scripts: return context.url(ExtensionBackground::generatedPagePath);
    case ExtensionBackground::Kind::serviceWorker: return context.url(workerPagePath);
    case ExtensionBackground::Kind::none: break;
  }
  return {};
}

std::optional<ExtensionFiles::Answer> ExtensionBackgroundHost::generated(const Extension& extension,
                                                                         std::string_view urlPath) {
  // The query, the fragment and leading slashes are dropped, so
  // "/_generated_service_worker.html?x" matches workerPagePath.
  std::string_view path = urlPath.substr(0, urlPath.find_first_of("?#"));
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const auto& background = extension.background();
  if (background.kind == ExtensionBackground::Kind::scripts && path == ExtensionBackground::generatedPagePath)
    return page(background.generatedPage(), extension.contentSecurityPolicy());
  if (background.kind != ExtensionBackground::Kind::serviceWorker) return std::nullopt;
  if (path == workerPagePath) {
    // Made anew for each answer and placed both in the script element and in the policy header of
    // that answer, where the two must be equal.
    const std::string nonce = freshNonce();
    const std::string worker = "/" + ExtensionBackground::escaped(background.serviceWorker);
    std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n";
    // The worker's global comes first, so it is set up before the worker's own script runs,
    // whether that is classic or a module. It gets the script's path and kind through the data
    // attributes.
    html += "<script nonce=\"" + nonce + "\" data-worker=\"" + worker + "\" data-module=\"" +
            (background.module ? "true" : "false") + "\" src=\"/" + workerGlobalPath + "\"></script>\n";
    html += std::string("<script") + (background.module ? " type=\"module\"" : "") + " src=\"" + worker + "\"></script>\n";
    html += "</body></html>\n";
    return page(html, withNonce(extension.contentSecurityPolicy(), nonce));
  }
  if (path == workerGlobalPath) {
    // Uses page only to put the text in a file; the HTML type and the policy header are replaced
    // below.
    auto answer = page(PageScripts::resource("extensions/worker-global.js"), {});
    answer.mimeType = "text/javascript";
    answer.headers = {{"Content-Type", "text/javascript"}};
    return answer;
  }
  return std::nullopt;
}

ExtensionBackgroundHost::ExtensionBackgroundHost(ExtensionContext& context, WebKitNetworkSession* session)
    : context_(context) {
  PageSetup::prepareProcess();
  manager_ = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(manager_, kErrorsHandler, nullptr);
  g_signal_connect(manager_, (std::string("script-message-received::") + kErrorsHandler).c_str(),
                   G_CALLBACK(messageReceived), this);
  // Injected at document start, ahead of the page's own scripts, so that it is in place when they
  // raise their first errors.
  WebKitUserScript* errors = webkit_user_script_new(PageScripts::resource("extensions/background-errors.js").c_str(),
                                                    WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager_, errors);
  webkit_user_script_unref(errors);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, context.inspectable());
  // The shim tells the worker it runs on Chrome; its requests and WebSockets say the same.
  webkit_settings_set_user_agent(settings, ChromeIdentity::userAgent(webkit_settings_get_user_agent(settings)).c_str());
  WebProcessGraphics::prepareSettings(settings);
  // A page never shown has its timers slowed to about one a second; a background keeps their rate.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    // The feature is looked up by its identifier; where WebKit does not list it, the settings stay
    // as they are.
    if (g_strcmp0(webkit_feature_get_identifier(feature), "HiddenPageDOMTimerThrottling") == 0)
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);

  // The context, session and content manager can only be given at construction. Without a session
  // the property is left out and WebKit uses its default one.
  GObject* object =
      session ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", WebContext::shared(), "network-session",
                                      session, "settings", settings, "user-content-manager", manager_, nullptr))
              : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", WebContext::shared(), "settings", settings,
                                      "user-content-manager", manager_, nullptr));
  g_object_unref(settings);
  // A new widget has a floating reference; sinking it makes the host an owner, matched by the
  // unref in the destructor.
  view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(object));
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(processGone), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(loadFailed), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(loadChanged), this);
  // Needs view_, so it runs after the view is made; the connection then repeats it when
  // permissions change.
  allowHosts();
  permissions_ = context.permissionsChanged().connect([this] { allowHosts(); });
}

ExtensionBackgroundHost::~ExtensionBackgroundHost() {
  permissions_.disconnect();
  // Disconnected before loading is stopped, because stopping can emit load signals that would
  // reach a host being destroyed.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(manager_, this);
  webkit_web_view_stop_loading(view_);
  webkit_user_content_manager_unregister_script_message_handler(manager_, kErrorsHandler, nullptr);
  g_object_unref(view_);
  g_object_unref(manager_);
}

void ExtensionBackgroundHost::allowHosts() {
  // The hosts the extension may reach answer its background's requests as if they allowed them.
  std::vector<std::string> texts;
  for (const auto& pattern : context_.grantedPatterns())
    for (auto& text : ContentScriptInjector::webkitPatterns(pattern.text())) texts.push_back(std::move(text));
  // Holds pointers into the strings of texts, so it is filled only after texts has stopped
  // growing. WebKit expects a null entry at the end.
  std::vector<const char*> list;
  for (const auto& text : texts) list.push_back(text.c_str());
  list.push_back(nullptr);
  // With no patterns null is passed, which clears a list set earlier when the extension had more
  // hosts.
  webkit_web_view_set_cors_allowlist(view_, texts.empty() ? nullptr : list.data());
}

void ExtensionBackgroundHost::start() {
  const std::string url = pageUrl(context_);
  if (url.empty()) return;
  // After a failure this moves the state back to starting and emits changed. On the first start
  // the state is already starting, so nothing is emitted.
  setState(State::starting);
  webkit_web_view_load_uri(view_, url.c_str());
}

void ExtensionBackgroundHost::setState(State state) {
  // Signals real changes only: a second failure while already failed is reported on the context
  // but not emitted.
  if (state_ == state) return;
  state_ = state;
  changed_.emit(state);
}

void ExtensionBackgroundHost::report(const std::string& error) { context_.reportError(error); }

void ExtensionBackgroundHost::messageReceived(WebKitUserContentManager*, void* value, ExtensionBackgroundHost* self) {
  char* text = jsc_value_to_json(static_cast<JSCValue*>(value), 0);
  // The conversion can return null, for example for undefined; "null" is parsed instead and the
  // object check below ends the call.
  const auto message = JsonText::parse(text ? text : "null");
  g_free(text);
  if (!message.is_object()) return;
  if (message.value("started", false)) {
    // Only a starting background becomes running, so a started message that comes after a failure
    // does not hide it.
    if (self->state_ == State::starting) self->setState(State::running);
    return;
  }
  std::string error = message.value("message", std::string());
  const std::string source = message.value("source", std::string());
  if (!source.empty()) error += " (" + source + ":" + std::to_string(message.value("line", 0)) + ")";
  const bool starting = message.value("starting", false);
  // A worker that throws while it starts does not run at all; a page may go on after an error.
  if (starting && self->context_.extension().background().kind == ExtensionBackground::Kind::serviceWorker) {
    self->report(tr("Background failed: %@", {error}));
    self->setState(State::failed);
  } else {
    self->report(error);
  }
}

void ExtensionBackgroundHost::processGone(WebKitWebView*, int, ExtensionBackgroundHost* self) {
  self->report(tr("Background failed: its web process ended."));
  // The view is kept, so a later start can load the background in it again.
  self->setState(State::failed);
}

int ExtensionBackgroundHost::loadFailed(WebKitWebView*, int, const char* uri, void* error, ExtensionBackgroundHost* self) {
  auto* gerror = static_cast<GError*>(error);
  // A new load replacing this one is no failure.
  if (g_error_matches(gerror, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
  self->report(tr("Background failed: %@ did not load (%@).", {uri ? uri : "", gerror ? gerror->message : ""}));
  self->setState(State::failed);
  // FALSE lets WebKit go on with its own handling of the failed load.
  return FALSE;
}

void ExtensionBackgroundHost::loadChanged(WebKitWebView* view, int event, ExtensionBackgroundHost* self) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    // The scheme answers a missing or refused file with an error status, which still loads as a page.
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    // No response counts as status 0 and passes; 400 and above, such as 404, is a failure.
    const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
    if (status >= 400) {
      const char* uri = webkit_web_view_get_uri(view);
      self->report(tr("Background failed: %@ did not load (%@).", {uri ? uri : "", std::to_string(status)}));
      self->setState(State::failed);
    }
  }
}

}  // namespace tolva
