/*
 * Carries one-off messages and long-lived ports between an extension's pages, its content scripts
 * and native applications. A message or connect is recorded first, then delivered to its target
 * views, and their summaries count down the outstanding deliveries until the sender's reply can be
 * given. Messages, ports and native ports each live in a map by id, and an entry is removed when
 * its exchange is over, so late summaries and second answers find nothing and are ignored. Replies
 * and sends may lead back into this class, so the code takes what it needs out of an entry and
 * erases it before calling out. Callbacks hold alive_ weakly and check it before using the object.
 */
#include "extensions/engine/ExtensionMessaging.h"

#include <glib.h>

#include <cctype>

#include "core/JsonText.h"
#include "extensions/engine/ExtensionDelivery.h"
#include "extensions/engine/ExtensionNativeMessaging.h"
#include "extensions/engine/ExtensionNativePort.h"

namespace tolva {

namespace {

// The entry must be a JSON object, which callers check first, since value() throws on other kinds.
// Missing fields become empty strings.
ExtensionEndpoint endpointOf(const void* view, const nlohmann::json& entry) {
  return {view, entry.value("frame", std::string()), entry.value("world", std::string()),
          entry.value("context", std::string())};
}

// A missing or malformed count reads as 0, which makes the view look as if it had no listener.
int listenersIn(const nlohmann::json& entry) {
  const auto& summary = entry.contains("summary") ? entry["summary"] : nlohmann::json();
  if (!summary.is_object()) return 0;
  const auto& count = summary.contains("listeners") ? summary["listeners"] : nlohmann::json();
  return count.is_number_integer() ? count.get<int>() : 0;
}

// {"answer": {"value": "<JSON text>", "error": null | "text"}}: what a listener gave sendResponse while it
// ran; the value travels as the text it was when given.
std::optional<std::pair<nlohmann::json, std::optional<std::string>>> answerIn(const nlohmann::json& summary) {
  // Nothing returned means no answer was given, which is different from an answer whose value is
  // null: the latter ends the message.
  if (!summary.contains("answer") || !summary["answer"].is_object()) return std::nullopt;
  const auto& answer = summary["answer"];
  std::optional<std::string> error;
  if (answer.contains("error") && answer["error"].is_string()) error = answer["error"].get<std::string>();
  nlohmann::json value;
  if (answer.contains("value") && answer["value"].is_string()) {
    value = JsonText::parse(answer["value"].get<std::string>());
    // Text that is not valid JSON is passed on as null, so the sender still gets its reply.
    if (value.is_discarded()) value = nullptr;
  }
  return std::make_pair(std::move(value), std::move(error));
}

// The web process tells each listener apart by when it was added.
void stamp(std::vector<std::pair<const void*, nlohmann::json>>& targets, int64_t sentAt) {
  // Zero or less means the time of sending is not known, and the targets then go out without the
  // field.
  if (sentAt <= 0) return;
  for (auto& [view, target] : targets) target["sentAt"] = sentAt;
}

// Port names come from the page: a bounded run of hexadecimal digits, nothing else.
bool validPortId(const std::string& id) {
  // The id is chosen by the side that opens the port and becomes a map key, so its length is held
  // to 16 to 64 characters: 15 digits are refused, 16 are accepted.
  if (id.size() < 16 || id.size() > 64) return false;
  for (char c : id)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

ExtensionMessaging::ExtensionMessaging(ExtensionDelivery& delivery) : delivery_(delivery) {}

ExtensionMessaging::~ExtensionMessaging() {
  *alive_ = false;
  // Removing the source also frees its Watch, through the destroy function given when the timer
  // was made.
  if (takeWatch_) g_source_remove(takeWatch_);
  // Whoever serves native ports hears that their extensions' side is gone.
  auto native = std::move(nativePorts_);
  // alive_ is already false here, so a port that calls back while it is being closed does nothing
  // to this object. The map was emptied beforehand and is not the one being walked.
  for (auto& [id, end] : native) end.port->extensionClosed();
}

// Reaches one endpoint by its view, frame and world, and ignores the summary. These deliveries are
// not counted in unheard_, which is for messages only.
void ExtensionMessaging::send(const ExtensionEndpoint& to, const std::string& extensionId,
                              const nlohmann::json& payload) {
  delivery_.deliver(to.view, extensionId, {{"frame", to.frameId}, {"world", to.world}}, payload,
                    [](const nlohmann::json&) {});
}

// The sender's own view stays among the targets with just its frame and world excepted, because
// other pages of the extension may live in the same view. The sender thus does not receive its own
// message.
ExtensionMessaging::Targets ExtensionMessaging::pagesBut(const ExtensionEndpoint& from,
                                                         const std::string& extensionId) const {
  Targets targets;
  for (const void* view : delivery_.pageViews(extensionId)) {
    nlohmann::json target = {{"pages", true}, {"contentScripts", false}};
    if (view == from.view) {
      target["exceptFrame"] = from.frameId;
      target["exceptWorld"] = from.world;
    }
    targets.emplace_back(view, std::move(target));
  }
  return targets;
}

void ExtensionMessaging::sendMessage(const ExtensionEndpoint& from, const std::string& extensionId,
                                     const nlohmann::json& message, const nlohmann::json& sender,
                                     ExtensionReply reply, int64_t sentAt) {
  startMessage(extensionId, pagesBut(from, extensionId), message, sender, std::move(reply), sentAt);
}

// Sets these three flags over whatever the caller's target held and keeps its other fields, such
// as a chosen frame. The sender's endpoint plays no part, as there is a single view to reach.
void ExtensionMessaging::sendMessageToView(const ExtensionEndpoint&, const std::string& extensionId, const void* view,
                                           nlohmann::json target, const nlohmann::json& message,
                                           const nlohmann::json& sender, ExtensionReply reply, int64_t sentAt) {
  target["pages"] = false;
  target["framedPages"] = true;
  target["contentScripts"] = true;
  startMessage(extensionId, {{view, std::move(target)}}, message, sender, std::move(reply), sentAt);
}

// Sends one message to its targets and arranges for exactly one of these to end it: an answer, the
// last summary without one, the time limit, or the extension going away.
void ExtensionMessaging::startMessage(const std::string& extensionId, Targets targets, const nlohmann::json& message,
                                      const nlohmann::json& sender, ExtensionReply reply, int64_t sentAt) {
  stamp(targets, sentAt);
  const std::string id = "m" + std::to_string(++lastMessage_);
  Pending& pending = messages_[id];
  pending.extensionId = extensionId;
  pending.reply = std::move(reply);
  // Set to the full number before the first delivery, so that a summary arriving early cannot make
  // the message look finished while other views are still to be told. With three targets and one
  // skipped below, it goes from 3 to 2.
  pending.outstanding = targets.size();
  pending.startedAt = g_get_monotonic_time();
  const nlohmann::json payload = {{"kind", "message"}, {"messageId", id}, {"message", message}, {"sender", sender}};
  for (const auto& [view, target] : targets) {
    // Counts the deliveries of messages this view has not yet reported on. Once it reaches the
    // limit the view gets no more until it reports, so a hung page does not pile up messages
    // without bound.
    size_t& unheard = unheard_[view];
    if (unheard >= mostUnheard) {
      // Not sent: to the sender it is as if that view did not listen.
      --messages_[id].outstanding;
      continue;
    }
    ++unheard;
    std::weak_ptr<bool> alive = alive_;
    const void* to = view;
    delivery_.deliver(view, extensionId, target, payload, [this, alive, id, to](const nlohmann::json& summaries) {
      auto held = alive.lock();
      if (!held || !*held) return;
      // Lowered even when the message itself is long answered or given up, because the count is
      // about the view and not the message. Entries at zero are dropped, so the map does not grow
      // with views that owe nothing.
      if (auto count = unheard_.find(to); count != unheard_.end() && --count->second == 0) unheard_.erase(count);
      heard(id, to, summaries);
    });
  }
  // Ends the message at once when there was no target or each one was skipped. Otherwise it does
  // nothing until the summaries are in.
  settle(id);
  if (messages_.count(id)) watchTakeLimit();
}

// One timer for all messages on their way, while there are any: a sender in a loop has thousands.
void ExtensionMessaging::watchTakeLimit() {
  // A nonzero takeWatch_ means the timer is running and will see the new message too.
  if (takeWatch_) return;
  // Owned by the timer source, whose destroy function deletes it. It carries alive next to the
  // bare pointer so that a tick can tell whether the pointer may still be used.
  struct Watch {
    ExtensionMessaging* messaging;
    std::weak_ptr<bool> alive;
  };
  takeWatch_ = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, 1,
      [](void* data) -> gboolean {
        auto* watch = static_cast<Watch*>(data);
        auto held = watch->alive.lock();
        if (!held || !*held) return G_SOURCE_REMOVE;
        ExtensionMessaging& messaging = *watch->messaging;
        const int64_t now = g_get_monotonic_time();
        std::vector<std::string> late;
        // The clock counts microseconds, so takeLimit is in seconds, and with one tick a second a
        // message can outlast it by about a second. Ids are gathered first because
        // notTakenInTime() erases from the map being walked.
        for (const auto& [id, pending] : messaging.messages_)
          if (pending.outstanding && now - pending.startedAt >= int64_t(takeLimit) * 1000000) late.push_back(id);
        for (const auto& id : late) messaging.notTakenInTime(id);
        if (!messaging.messages_.empty()) return G_SOURCE_CONTINUE;
        // Cleared so that the next message starts a new timer and the destructor does not remove a
        // source that has already ended. While a message is still waiting for a promised answer
        // the timer goes on.
        messaging.takeWatch_ = 0;
        return G_SOURCE_REMOVE;
      },
      new Watch{this, alive_}, [](void* data) { delete static_cast<Watch*>(data); });
}

void ExtensionMessaging::notTakenInTime(const std::string& messageId) {
  auto found = messages_.find(messageId);
  if (found == messages_.end() || !found->second.outstanding) return;
  Pending& pending = found->second;
  // Taken by an end that promised an answer: that end is heard out.
  if (!pending.waiting.empty()) {
    // Views that have not reported no longer hold the message up. It now lasts until a waiting end
    // answers or, through gone(), until the last of them has left.
    pending.outstanding = 0;
    return;
  }
  // Taken out and erased before the call, since the reply may start another message and change the
  // map. The same order is kept wherever a reply is given in this file.
  ExtensionReply reply = std::move(pending.reply);
  messages_.erase(found);
  reply(nullptr, std::string(notTaken));
}

size_t ExtensionMessaging::unheardBy(const void* view) const {
  auto found = unheard_.find(view);
  return found == unheard_.end() ? 0 : found->second;
}

// Takes in one view's report, which may hold an entry for several frames and worlds. A message
// already answered or timed out is no longer in the map, and its report is dropped.
void ExtensionMessaging::heard(const std::string& messageId, const void* view, const nlohmann::json& summaries) {
  auto found = messages_.find(messageId);
  if (found == messages_.end()) return;
  Pending& pending = found->second;
  if (summaries.is_array()) {
    for (const auto& entry : summaries) {
      if (!entry.is_object()) continue;
      pending.listeners += listenersIn(entry);
      const auto& summary = entry.contains("summary") ? entry["summary"] : nlohmann::json();
      if (!summary.is_object()) continue;
      // A listener that answered while it was being told sent the answer back with the delivery.
      if (auto answer = answerIn(summary)) {
        respond(pending.extensionId, messageId, answer->first, answer->second);
        // respond() has erased the message, so pending must not be touched after it. The first
        // answer counts and the remaining entries are not read.
        return;
      }
      // This listener promised to answer later, so its endpoint is remembered: the message stays
      // open for it, and gone() can release it if that page disappears.
      if (summary.value("waiting", false)) pending.waiting.insert(endpointOf(view, entry));
    }
  }
  // The count may already be zero after notTakenInTime() cleared it. Without the test a late
  // summary would wrap the unsigned number round and the message would never settle.
  if (pending.outstanding) --pending.outstanding;
  settle(messageId);
}

// Ends a message when no view has still to report and no endpoint has promised an answer. Two
// listeners that ran and stayed silent give noResponse, while a total of 0 listeners gives
// noReceiver.
void ExtensionMessaging::settle(const std::string& messageId) {
  auto found = messages_.find(messageId);
  if (found == messages_.end()) return;
  Pending& pending = found->second;
  if (pending.outstanding || !pending.waiting.empty()) return;
  ExtensionReply reply = std::move(pending.reply);
  const bool heardByNobody = pending.listeners == 0;
  messages_.erase(found);
  reply(nullptr, std::string(heardByNobody ? noReceiver : noResponse));
}

void ExtensionMessaging::respond(const std::string& extensionId, const std::string& messageId,
                                 const nlohmann::json& value, std::optional<std::string> error) {
  auto found = messages_.find(messageId);
  // Message ids are a plain running count, so the extension is compared as well: one extension
  // cannot answer another's "m7". A second answer finds no entry and is dropped.
  if (found == messages_.end() || found->second.extensionId != extensionId) return;
  ExtensionReply reply = std::move(found->second.reply);
  messages_.erase(found);
  if (error) reply(nullptr, error);
  else reply(value, std::nullopt);
}

void ExtensionMessaging::connect(const ExtensionEndpoint& from, const std::string& extensionId,
                                 const std::string& portId, const std::string& name, const nlohmann::json& sender,
                                 ExtensionReply reply, int64_t sentAt) {
  startConnect(from, extensionId, portId, name, sender, pagesBut(from, extensionId), std::move(reply), sentAt);
}

// Sets these two flags over the caller's target. Unlike sendMessageToView() it does not ask for
// framed pages.
void ExtensionMessaging::connectToView(const ExtensionEndpoint& from, const std::string& extensionId,
                                       const std::string& portId, const std::string& name, const nlohmann::json& sender,
                                       const void* view, nlohmann::json target, ExtensionReply reply,
                                       int64_t sentAt) {
  target["pages"] = false;
  target["contentScripts"] = true;
  startConnect(from, extensionId, portId, name, sender, {{view, std::move(target)}}, std::move(reply), sentAt);
}

// Opens a port in two stages: it is recorded and announced to the targets here, and
// settleConnect() replies to the opener once their summaries are in.
void ExtensionMessaging::startConnect(const ExtensionEndpoint& from, const std::string& extensionId,
                                      const std::string& portId, const std::string& name, const nlohmann::json& sender,
                                      Targets targets, ExtensionReply reply, int64_t sentAt) {
  if (!validPortId(portId) || ports_.count(portId)) {
    reply(nullptr, std::string("Invalid port."));
    return;
  }
  // Recorded before anything is delivered, because a listener can post on the port from inside
  // onConnect, ahead of its view's summary, and post() must find it.
  Port& port = ports_[portId];
  port.extensionId = extensionId;
  port.opener = from;
  port.reply = std::move(reply);
  port.outstanding = targets.size();
  stamp(targets, sentAt);
  const nlohmann::json payload = {{"kind", "connect"}, {"portId", portId}, {"name", name}, {"sender", sender}};
  for (const auto& [view, target] : targets) {
    std::weak_ptr<bool> alive = alive_;
    const void* to = view;
    delivery_.deliver(view, extensionId, target, payload, [this, alive, portId, to](const nlohmann::json& summaries) {
      if (alive.lock() && *alive.lock()) connected(portId, to, summaries);
    });
  }
  // Needed when there are no targets, where no summary would ever come to settle the port.
  settleConnect(portId);
}

// Opens a port to a native application. There are no views to wait for, so the reply follows
// directly from what native_ answers.
void ExtensionMessaging::connectNative(const ExtensionEndpoint& from, const std::string& extensionId,
                                       const std::string& portId, const std::string& application,
                                       ExtensionReply reply) {
  if (!validPortId(portId) || ports_.count(portId) || nativePorts_.count(portId)) {
    reply(nullptr, std::string("Invalid port."));
    return;
  }
  if (!native_) {
    reply(nullptr, std::string("Specified native messaging host not found."));
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  // The first callback carries messages to the opener, the second tells it that the serving side
  // has closed. The other direction, where the extension leaves, is closeNative().
  auto port = std::make_shared<ExtensionNativePort>(
      extensionId, application,
      [this, alive, from, extensionId, portId](const nlohmann::json& message) {
        if (auto held = alive.lock(); held && *held)
          send(from, extensionId, {{"kind", "portMessage"}, {"portId", portId}, {"message", message}});
      },
      [this, alive, from, extensionId, portId](const std::optional<std::string>& error) {
        auto held = alive.lock();
        if (!held || !*held) return;
        nlohmann::json payload = {{"kind", "portDisconnect"}, {"portId", portId}};
        if (error) payload["error"] = *error;
        nativePorts_.erase(portId);
        send(from, extensionId, payload);
      });
  // Known before the other end is asked, so that what the extension posts meanwhile is not lost.
  nativePorts_[portId] = {from, port};
  // Gives the reason for a refusal, or nothing when the port was taken on.
  std::optional<std::string> refused = native_->connect(port);
  if (refused) {
    auto found = nativePorts_.find(portId);
    // connect() may already have closed the port and removed the entry through the callback above,
    // so only an entry still holding this very port is erased.
    if (found != nativePorts_.end() && found->second.port == port) nativePorts_.erase(found);
    reply(nullptr, refused);
    return;
  }
  reply(nullptr, std::nullopt);
}

// The extension's side of a native port went away; whoever serves it hears so.
void ExtensionMessaging::closeNative(const std::string& portId) {
  auto found = nativePorts_.find(portId);
  if (found == nativePorts_.end()) return;
  // The copy keeps the port alive after its entry is erased, and with the entry gone first, a
  // lookup made while it closes no longer finds it.
  auto port = found->second.port;
  nativePorts_.erase(found);
  port->extensionClosed();
}

void ExtensionMessaging::connected(const std::string& portId, const void* view, const nlohmann::json& summaries) {
  auto found = ports_.find(portId);
  // A summary that comes after the port is settled or closed changes nothing.
  if (found == ports_.end() || !found->second.connecting) return;
  if (summaries.is_array())
    for (const auto& entry : summaries)
      if (entry.is_object() && listenersIn(entry) > 0) found->second.receivers.insert(endpointOf(view, entry));
  if (found->second.outstanding) --found->second.outstanding;
  settleConnect(portId);
}

// Decides the port's fate when the last summary is in: with no receivers it is removed and the
// opener gets noReceiver, otherwise it opens and the queued messages go out.
void ExtensionMessaging::settleConnect(const std::string& portId) {
  auto found = ports_.find(portId);
  if (found == ports_.end() || !found->second.connecting || found->second.outstanding) return;
  Port& port = found->second;
  // Cleared before the reply, so a message the opener posts from then on goes straight to the
  // receivers and does not join the queue.
  port.connecting = false;
  ExtensionReply reply = std::move(port.reply);
  if (port.receivers.empty()) {
    ports_.erase(found);
    reply(nullptr, std::string(noReceiver));
    return;
  }
  // Queue, receivers and extension id are taken out of the port because the reply may close it.
  // The reply comes first, so the opener knows the port is open before the queued messages are
  // sent in the order they were posted.
  auto queued = std::move(port.queued);
  const std::string extensionId = port.extensionId;
  auto receivers = port.receivers;
  reply(nullptr, std::nullopt);
  for (const auto& message : queued)
    for (const auto& receiver : receivers)
      send(receiver, extensionId, {{"kind", "portMessage"}, {"portId", portId}, {"message", message}});
}

// Passes a message along a port: from the opener to all its receivers, from a receiver to the
// opener alone. Receivers do not hear one another.
void ExtensionMessaging::post(const ExtensionEndpoint& from, const std::string& extensionId, const std::string& portId,
                              const nlohmann::json& message) {
  if (auto native = nativePorts_.find(portId); native != nativePorts_.end()) {
    // A native port takes messages only from the endpoint that opened it, under the same
    // extension. Others are dropped and do not fall through to the ordinary ports.
    if (native->second.opener == from && native->second.port->extensionId() == extensionId) {
      // Held here so that the port outlives the call even if handling the message closes it.
      auto port = native->second.port;
      port->fromExtension(message);
    }
    return;
  }
  auto found = ports_.find(portId);
  if (found == ports_.end() || found->second.extensionId != extensionId) return;
  Port& port = found->second;
  const nlohmann::json payload = {{"kind", "portMessage"}, {"portId", portId}, {"message", message}};
  if (from == port.opener) {
    // Until all summaries are in the set of receivers is incomplete, so the message waits for
    // settleConnect().
    if (port.connecting) {
      port.queued.push_back(message);
      return;
    }
    auto receivers = port.receivers;
    for (const auto& receiver : receivers) send(receiver, extensionId, payload);
    return;
  }
  // Once the port is open, an endpoint that is not a receiver is ignored.
  if (!port.receivers.count(from)) {
    // A listener may answer inside onConnect, before its view has said it listens.
    if (!port.connecting) return;
    // Counts as a receiver from now on, so the port is not turned down for want of one. The set
    // keeps it single when the view's summary names it again.
    port.receivers.insert(from);
  }
  send(port.opener, extensionId, payload);
}

void ExtensionMessaging::disconnect(const ExtensionEndpoint& from, const std::string& extensionId,
                                    const std::string& portId) {
  if (auto native = nativePorts_.find(portId); native != nativePorts_.end()) {
    // The same test as in post(): knowing the id is not enough, the endpoint and the extension
    // must match.
    if (native->second.opener == from && native->second.port->extensionId() == extensionId) closeNative(portId);
    return;
  }
  auto found = ports_.find(portId);
  if (found == ports_.end() || found->second.extensionId != extensionId) return;
  close(portId, from);
}

// One end leaves. The opener leaving closes the port for everyone; the opener hears of it when its last
// receiver has left.
void ExtensionMessaging::close(const std::string& portId, const ExtensionEndpoint& from) {
  auto found = ports_.find(portId);
  if (found == ports_.end()) return;
  Port& port = found->second;
  const std::string extensionId = port.extensionId;
  const nlohmann::json payload = {{"kind", "portDisconnect"}, {"portId", portId}};
  if (from == port.opener) {
    auto receivers = port.receivers;
    // A port closed while still connecting has not answered its opener yet, so that reply is given
    // here. Its late summaries find no port.
    ExtensionReply reply = std::move(port.reply);
    ports_.erase(found);
    if (reply) reply(nullptr, std::string(noReceiver));
    for (const auto& receiver : receivers) send(receiver, extensionId, payload);
    return;
  }
  if (!port.receivers.erase(from)) return;
  // While connecting, another view may still report a listener, so an empty set does not close the
  // port yet and settleConnect() decides. On an open port with two receivers, the first to leave
  // goes unannounced and the second brings the opener its portDisconnect.
  if (!port.receivers.empty() || port.connecting) return;
  // Copied because erasing the entry destroys the port it belongs to.
  const ExtensionEndpoint opener = port.opener;
  ports_.erase(found);
  send(opener, extensionId, payload);
}

// Clears up after one endpoint: its ports are closed as if it had disconnected, its native ports
// are shut and its promised answers withdrawn. Ids are collected before acting, since close(),
// closeNative() and settle() erase from the maps being walked.
void ExtensionMessaging::gone(const ExtensionEndpoint& endpoint) {
  std::vector<std::string> portIds;
  for (const auto& [id, port] : ports_)
    if (port.opener == endpoint || port.receivers.count(endpoint)) portIds.push_back(id);
  for (const auto& id : portIds) close(id, endpoint);
  std::vector<std::string> nativeIds;
  for (const auto& [id, end] : nativePorts_)
    if (end.opener == endpoint) nativeIds.push_back(id);
  for (const auto& id : nativeIds) closeNative(id);
  std::vector<std::string> messageIds;
  for (auto& [id, pending] : messages_)
    if (pending.waiting.erase(endpoint)) messageIds.push_back(id);
  // A message with no other promise and no report outstanding now ends with noResponse. Otherwise
  // it goes on waiting for the rest.
  for (const auto& id : messageIds) settle(id);
}

// Lists the endpoints of a view that have a port open or owe an answer, each once with its
// extension, however many ports it holds. A page that merely listens is not in it.
std::map<ExtensionEndpoint, std::string> ExtensionMessaging::endpointsIn(const void* view) const {
  std::map<ExtensionEndpoint, std::string> out;
  for (const auto& [id, port] : ports_) {
    if (port.opener.view == view) out[port.opener] = port.extensionId;
    for (const auto& receiver : port.receivers)
      if (receiver.view == view) out[receiver] = port.extensionId;
  }
  for (const auto& [id, end] : nativePorts_)
    if (end.opener.view == view) out[end.opener] = end.port->extensionId();
  for (const auto& [id, pending] : messages_)
    for (const auto& waiter : pending.waiting)
      if (waiter.view == view) out[waiter] = pending.extensionId;
  return out;
}

void ExtensionMessaging::viewGone(const void* view) {
  // A set, because one endpoint can hold several ports and promises, and a single gone() deals
  // with all of them.
  std::set<ExtensionEndpoint> endpoints;
  for (const auto& [id, port] : ports_) {
    if (port.opener.view == view) endpoints.insert(port.opener);
    for (const auto& receiver : port.receivers)
      if (receiver.view == view) endpoints.insert(receiver);
  }
  for (const auto& [id, end] : nativePorts_)
    if (end.opener.view == view) endpoints.insert(end.opener);
  for (const auto& [id, pending] : messages_)
    for (const auto& waiter : pending.waiting)
      if (waiter.view == view) endpoints.insert(waiter);
  for (const auto& endpoint : endpoints) gone(endpoint);
}

// Ends whatever the extension still has under way: ports, native ports and messages, whose senders
// get an error.
void ExtensionMessaging::extensionGone(const std::string& extensionId) {
  std::vector<std::string> portIds;
  for (const auto& [id, port] : ports_)
    if (port.extensionId == extensionId) portIds.push_back(id);
  for (const auto& id : portIds) {
    auto found = ports_.find(id);
    // Closed in the opener's name, which ends the port for all receivers at once. Looked up again
    // because closing an earlier port may have removed this one.
    if (found != ports_.end()) close(id, found->second.opener);
  }
  std::vector<std::string> nativeIds;
  for (const auto& [id, end] : nativePorts_)
    if (end.port->extensionId() == extensionId) nativeIds.push_back(id);
  for (const auto& id : nativeIds) closeNative(id);
  std::vector<std::string> messageIds;
  for (const auto& [id, pending] : messages_)
    if (pending.extensionId == extensionId) messageIds.push_back(id);
  for (const auto& id : messageIds) {
    auto found = messages_.find(id);
    if (found == messages_.end()) continue;
    ExtensionReply reply = std::move(found->second.reply);
    messages_.erase(found);
    reply(nullptr, std::string("Extension context invalidated."));
  }
}

}  // namespace tolva
