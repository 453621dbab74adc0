/*
 * Answers page scripts that ask which segments of a video to skip. attach() registers a message
 * handler on a content manager, onMessage() passes each message to answer(), and the segments
 * found go back as JSON. The set of managers lets the destructor undo each registration, and a
 * weak reference drops those that go away earlier.
 */
#include "shield/SponsorRelay.h"

#include <jsc/jsc.h>
#include <webkit/webkit.h>

#include "pages/ScriptMessageReply.h"
#include "shield/SponsorSegments.h"

namespace tolva {

namespace {

// Registering and unregistering must name the same script world.
const char* const world = "Tolva";

gboolean onMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto answer = ScriptMessageReply::keep(value, reply);
  static_cast<SponsorRelay*>(data)->answer(ScriptMessageReply::body(value),
                                           [answer](nlohmann::json result) { answer(result, {}); });
  // TRUE tells WebKit the message is handled, so the reply may come later.
  return TRUE;
}

}  // namespace

SponsorRelay::SponsorRelay(SponsorSegments& segments, Categories categories)
    : segments_(segments), categories_(std::move(categories)) {}

SponsorRelay::~SponsorRelay() {
  lifetime_.end();
  // Managers already gone were erased by detached(), so those left can still be called.
  for (WebKitUserContentManager* manager : managers_) {
    g_object_weak_unref(G_OBJECT(manager), reinterpret_cast<GWeakNotify>(&SponsorRelay::detached), this);
    g_signal_handlers_disconnect_by_data(manager, this);
    webkit_user_content_manager_unregister_script_message_handler(manager, handlerName, world);
  }
}

void SponsorRelay::detached(void* data, void* manager) {
  static_cast<SponsorRelay*>(data)->managers_.erase(static_cast<WebKitUserContentManager*>(manager));
}

void SponsorRelay::attach(WebKitUserContentManager* manager) {
  if (!manager || managers_.count(manager)) return;
  // A refused registration is not recorded, so attach() can be tried again.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, handlerName, world)) return;
  managers_.insert(manager);
  g_object_weak_ref(G_OBJECT(manager), reinterpret_cast<GWeakNotify>(&SponsorRelay::detached), this);
  // The part after "::" has to match the registered handler name, or no message arrives.
  g_signal_connect(manager, "script-message-with-reply-received::brennoSponsor", G_CALLBACK(onMessage), this);
}

void SponsorRelay::answer(const nlohmann::json& body, std::function<void(nlohmann::json)> reply) {
  auto id = body.is_object() ? body.find("videoID") : body.end();
  // A malformed request gets an empty array, so the script is not left waiting.
  if (!body.is_object() || id == body.end() || !id->is_string()) return reply(nlohmann::json::array());
  auto alive = lifetime_.token();
  segments_.segments(id->get<std::string>(), categories_ ? categories_() : std::set<std::string>{},
                     [reply](const std::vector<SponsorSegments::Segment>& found) {
                       nlohmann::json out = nlohmann::json::array();
                       // A segment from 12.5 to 30.5 becomes {"start":12.5,"end":30.5}.
                       for (const auto& segment : found) out.push_back({{"start", segment.start}, {"end", segment.end}});
                       reply(std::move(out));
                     });
}

}  // namespace tolva
