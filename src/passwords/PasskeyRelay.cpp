/*
 * Takes what the bridge script posts and routes it three ways: a parent's grant goes into grants_,
 * a cancel to passkeys_.withdraw(), and a request to passkeys_.handle() once the sender's rights
 * are settled. Messages arrive between attach() and detach(). A body that fits none of these is
 * answered with an error text.
 */
#include "passwords/PasskeyRelay.h"

#include <jsc/jsc.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include "pages/PageSetup.h"
#include "pages/ScriptMessageReply.h"
#include "passwords/PasskeyCaller.h"
#include "passwords/Passkeys.h"

namespace tolva {

namespace {

using nlohmann::json;

gboolean onMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  // data is the relay itself, not owned here. TRUE tells WebKit the message is taken, so the kept
  // reply can be answered later.
  static_cast<PasskeyRelay*>(data)->receive(ScriptMessageReply::body(value), ScriptMessageReply::keep(value, reply));
  return TRUE;
}

}  // namespace

PasskeyRelay::PasskeyRelay(Passkeys& passkeys, Page page) : passkeys_(passkeys), page_(std::move(page)) {}

PasskeyRelay::~PasskeyRelay() { detach(); }

void PasskeyRelay::detach() {
  if (!manager_) return;
  // The signal holds a raw pointer to this relay, so it has to be cut before the relay goes. The
  // manager is released last because both calls need it.
  g_signal_handler_disconnect(manager_, handler_);
  webkit_user_content_manager_unregister_script_message_handler(manager_, handlerName, PageSetup::world);
  g_object_unref(manager_);
  manager_ = nullptr;
}

bool PasskeyRelay::attach(WebKitUserContentManager* manager) {
  if (manager_ || !manager) return false;
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, handlerName, PageSetup::world))
    return false;
  // The reference keeps the manager alive until detach(). The name after "::" in the signal must
  // equal handlerName, or no message gets here.
  manager_ = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager));
  handler_ = g_signal_connect(manager_, "script-message-with-reply-received::brennoPasskeys", G_CALLBACK(onMessage), this);
  return true;
}

std::optional<PasskeyCaller> PasskeyRelay::caller(const json& body, bool focused) {
  // Indexing a const json with a missing key is undefined, hence contains() before each lookup.
  if (!body.is_object() || !body.contains("frame") || !body["frame"].is_object()) return std::nullopt;
  const json& frame = body["frame"];
  if (!frame.contains("protocol") || !frame["protocol"].is_string() || !frame.contains("host") ||
      !frame["host"].is_string())
    return std::nullopt;
  PasskeyCaller out;
  out.protocol = frame["protocol"].get<std::string>();
  out.host = frame["host"].get<std::string>();
  const json& port = frame.contains("port") ? frame["port"] : json();
  // 8443 is kept; -1, 70000, the text "443" and a missing port all become 0.
  out.port = port.is_number_integer() && port.get<long long>() > 0 && port.get<long long>() < 65536 ? port.get<int>() : 0;
  out.mainFrame = frame.contains("top") && frame["top"].is_boolean() && frame["top"].get<bool>();
  out.sandboxed = frame.contains("opaque") && frame["opaque"].is_boolean() && frame["opaque"].get<bool>();
  out.focused = focused;
  return out;
}

namespace {

std::optional<std::string> stringMember(const json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return std::nullopt;
  return object[key].get<std::string>();
}

}  // namespace

void PasskeyRelay::receive(const json& body, Answer answer) {
  auto from = caller(body, page_.focused && page_.focused());
  // Tested before the message, so a body with both members counts as a grant. Features that are
  // not strings are dropped, and give() decides on the rest.
  if (from && body.contains("grant") && body["grant"].is_object()) {
    const json& grant = body["grant"];
    auto ticket = stringMember(grant, "ticket");
    auto origin = stringMember(grant, "origin");
    std::vector<std::string> features;
    if (grant.contains("features") && grant["features"].is_array())
      for (const auto& feature : grant["features"])
        if (feature.is_string()) features.push_back(feature.get<std::string>());
    if (!ticket || !origin) return answer(json(), "Not a request");
    return answer(grants_.give(*from, stringMember(grant, "held"), *ticket, *origin, features), "");
  }
  const json* message = body.is_object() && body.contains("message") ? &body["message"] : nullptr;
  if (!from || !message || !message->is_object()) return answer(json(), "Not a request");
  // Returns before settle(), so a cancel does not spend the frame's ticket. A token that is not a
  // string is passed on as none.
  if (message->contains("kind") && (*message)["kind"] == "cancel") {
    const json& token = (*message).contains("token") ? (*message)["token"] : json();
    passkeys_.withdraw(token.is_string() ? std::optional<std::string>(token.get<std::string>()) : std::nullopt);
    return answer(true, "");
  }
  // caller() succeeded, so body["frame"] is known to be an object here.
  grants_.settle(*from, stringMember(body["frame"], "ticket"));
  if (page_.address) from->page = page_.address();
  // The callback owns a copy of answer, so it can still be used after receive() has returned.
  passkeys_.handle(*message, *from, [answer](json reply) { answer(reply, ""); });
}

}  // namespace tolva
