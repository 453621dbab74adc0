#include "passwords/FormRelay.h"

#include <jsc/jsc.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include "core/JsonText.h"
#include "pages/PageSetup.h"
#include "pages/PageView.h"

namespace tolva {

namespace {

const char* const handlerName = "brennoForms";

std::string text(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

void onMessage(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  static_cast<FormRelay*>(data)->receive(value);
}

std::string originOf(const std::string& address) {
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return "";
  std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  int port = g_uri_get_port(uri);
  g_uri_unref(uri);
  gchar* s = g_ascii_strdown(scheme.c_str(), -1);
  gchar* h = g_ascii_strdown(host.c_str(), -1);
  std::string out = std::string(s) + "://" + h;
  g_free(s);
  g_free(h);
  bool defaultPort = (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
  if (port > 0 && !defaultPort) out += ":" + std::to_string(port);
  return out;
}

}  // namespace

FormRelay::~FormRelay() { detach(); }

void FormRelay::attach(WebKitUserContentManager* manager) {
  detach();
  manager_ = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager));
  webkit_user_content_manager_register_script_message_handler(manager_, handlerName, PageSetup::world);
  handler_ = g_signal_connect(manager_, "script-message-received::brennoForms", G_CALLBACK(onMessage), this);
}

void FormRelay::attach(PageView& page) {
  detach();
  reports_ = page.reported.connect([this](const PageReport& report) { receive(report); });
}

bool FormRelay::receive(const PageReport& report) {
  if (report.handler != handlerName || report.world != PageSetup::world || !report.mainFrame) return false;
  if (!report.body.is_object()) return false;
  nlohmann::json body = report.body;
  body["origin"] = report.href;
  return receive(body);
}

void FormRelay::detach() {
  reports_.disconnect();
  if (!manager_) return;
  g_signal_handler_disconnect(manager_, handler_);
  webkit_user_content_manager_unregister_script_message_handler(manager_, handlerName, PageSetup::world);
  g_object_unref(manager_);
  manager_ = nullptr;
  handler_ = 0;
}

bool FormRelay::receive(JSCValue* value) {
  if (!value || !jsc_value_is_object(value)) return false;
  char* json = jsc_value_to_json(value, 0);
  if (!json) return false;
  auto body = JsonText::parse(json);
  g_free(json);
  return receive(body);
}

bool FormRelay::receive(const nlohmann::json& body) {
  if (!body.is_object()) return false;
  auto kind = body.find("kind");
  if (kind == body.end() || !kind->is_string()) return false;
  const std::string k = kind->get<std::string>();
  if (k == "form") {
    signedIn.emit();
  } else if (k == "submit") {
    submitted.emit(text(body, "user"), text(body, "password"), text(body, "origin"));
  } else if (k == "settled") {
    settled.emit();
  } else if (k == "focus") {
    std::optional<Rect> rect;
    auto r = body.find("rect");
    if (r != body.end() && r->is_object()) {
      bool whole = true;
      double v[4] = {0, 0, 0, 0};
      const char* keys[4] = {"x", "y", "w", "h"};
      for (int i = 0; i < 4; ++i) {
        auto it = r->find(keys[i]);
        if (it == r->end() || !it->is_number()) {
          whole = false;
          break;
        }
        v[i] = it->get<double>();
      }
      if (whole) rect = Rect{v[0], v[1], v[2], v[3]};
    }
    focused.emit(flag(body, "typing"), rect, text(body, "origin"));
  } else if (k == "fullscreen") {
    fullscreen.emit(flag(body, "on"));
  } else {
    return false;
  }
  return true;
}

bool FormRelay::sameOrigin(const std::string& origin, const std::string& pageAddress) {
  if (origin.empty()) return false;
  std::string page = originOf(pageAddress);
  return !page.empty() && originOf(origin) == page;
}

}  // namespace tolva
