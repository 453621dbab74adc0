#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "extensions/engine/ExtensionCall.h"
#include "extensions/engine/ExtensionEndpoint.h"

namespace tolva {

class ExtensionDelivery;
class ExtensionNativeMessaging;
class ExtensionNativePort;

// One-shot messages and long-lived ports between an extension's pages and content scripts. Every end is
// an endpoint the web process reported, so an end can only speak for itself; a message or port of one
// extension never reaches another.
class ExtensionMessaging {
 public:
  static constexpr const char* noReceiver = "Could not establish connection. Receiving end does not exist.";
  static constexpr const char* noResponse = "The message port closed before a response was received.";
  // A view that has not yet heard this many one-shot messages gets no more until it catches up: a sender
  // that outruns a page (a loop, a page on a loaded machine) loses the excess there instead of the page
  // hearing it minutes late.
  static constexpr size_t mostUnheard = 1000;
  // A one-shot message that a receiving end has not even taken after this many seconds (a worker busy in a
  // loop, or hung) gets this answer then, unless another end answered: the sender is never left waiting for
  // minutes. A listener that took it and promised an answer is waited for as long as it lives.
  static constexpr unsigned takeLimit = 20;
  static constexpr const char* notTaken = "The receiving end did not take the message in time.";

  explicit ExtensionMessaging(ExtensionDelivery& delivery);
  ~ExtensionMessaging();

  // runtime.sendMessage: every extension page but the sender's own frame hears it; the first answer wins.
  // `sender` is the MessageSender the listeners get; `sentAt` when the sender sent it (ExtensionSender::sentAt):
  // a listener added after that does not hear it, however late the browser takes the call.
  void sendMessage(const ExtensionEndpoint& from, const std::string& extensionId, const nlohmann::json& message,
                   const nlohmann::json& sender, ExtensionReply reply, int64_t sentAt = 0);
  // tabs.sendMessage: the content scripts of one view hear it, and the extension's own pages framed in
  // that view's page; `target` narrows it to a frame ({"frame": "<id>"} or {"mainFrame": true}).
  void sendMessageToView(const ExtensionEndpoint& from, const std::string& extensionId, const void* view,
                         nlohmann::json target, const nlohmann::json& message, const nlohmann::json& sender,
                         ExtensionReply reply, int64_t sentAt = 0);
  void connectToView(const ExtensionEndpoint& from, const std::string& extensionId, const std::string& portId,
                     const std::string& name, const nlohmann::json& sender, const void* view, nlohmann::json target,
                     ExtensionReply reply, int64_t sentAt = 0);
  // A listener's sendResponse.
  void respond(const std::string& extensionId, const std::string& messageId, const nlohmann::json& value,
               std::optional<std::string> error);

  // runtime.connect: `portId` is the opener's name for the port. The reply comes once the other side is
  // known: an error when nobody listens.
  void connect(const ExtensionEndpoint& from, const std::string& extensionId, const std::string& portId,
               const std::string& name, const nlohmann::json& sender, ExtensionReply reply, int64_t sentAt = 0);
  // runtime.connectNative: a port whose other end is a program outside the browser (or one of the
  // browser's own applications); the reply says whether it was taken.
  void connectNative(const ExtensionEndpoint& from, const std::string& extensionId, const std::string& portId,
                     const std::string& application, ExtensionReply reply);
  // Who serves native ports; none refuses them.
  void setNative(ExtensionNativeMessaging* native) { native_ = native; }
  void post(const ExtensionEndpoint& from, const std::string& extensionId, const std::string& portId,
            const nlohmann::json& message);
  void disconnect(const ExtensionEndpoint& from, const std::string& extensionId, const std::string& portId);

  // A document went away, a view closed, an extension was unloaded: their ports close, their answers are
  // no longer awaited.
  void gone(const ExtensionEndpoint& endpoint);
  void viewGone(const void* view);
  // The ends living in a view, with their extension.
  std::map<ExtensionEndpoint, std::string> endpointsIn(const void* view) const;
  void extensionGone(const std::string& extensionId);

  size_t openPorts() const { return ports_.size() + nativePorts_.size(); }
  size_t pendingMessages() const { return messages_.size(); }
  // One-shot messages on their way to the view that it has not yet said it heard.
  size_t unheardBy(const void* view) const;

 private:
  struct Pending {
    std::string extensionId;
    ExtensionReply reply;
    size_t outstanding = 0;  // views that have not said who listens
    int listeners = 0;
    std::set<ExtensionEndpoint> waiting;  // listeners that promised an answer
    int64_t startedAt = 0;                // µs of the monotonic clock
  };
  struct Port {
    std::string extensionId;
    ExtensionEndpoint opener;
    std::set<ExtensionEndpoint> receivers;
    size_t outstanding = 0;
    bool connecting = true;
    ExtensionReply reply;
    std::vector<nlohmann::json> queued;  // the opener's messages before the other side is known
  };

  using Targets = std::vector<std::pair<const void*, nlohmann::json>>;
  // Every extension page but the sender's own frame.
  Targets pagesBut(const ExtensionEndpoint& from, const std::string& extensionId) const;
  void startMessage(const std::string& extensionId, Targets targets, const nlohmann::json& message,
                    const nlohmann::json& sender, ExtensionReply reply, int64_t sentAt);
  void startConnect(const ExtensionEndpoint& from, const std::string& extensionId, const std::string& portId,
                    const std::string& name, const nlohmann::json& sender, Targets targets, ExtensionReply reply,
                    int64_t sentAt);
  void heard(const std::string& messageId, const void* view, const nlohmann::json& summaries);
  void settle(const std::string& messageId);
  void notTakenInTime(const std::string& messageId);
  void watchTakeLimit();
  void connected(const std::string& portId, const void* view, const nlohmann::json& summaries);
  void settleConnect(const std::string& portId);
  struct NativeEnd {
    ExtensionEndpoint opener;
    std::shared_ptr<ExtensionNativePort> port;
  };

  void close(const std::string& portId, const ExtensionEndpoint& from);
  void closeNative(const std::string& portId);
  void send(const ExtensionEndpoint& to, const std::string& extensionId, const nlohmann::json& payload);

  ExtensionDelivery& delivery_;
  std::map<std::string, Pending> messages_;
  std::map<std::string, Port> ports_;
  std::map<const void*, size_t> unheard_;
  std::map<std::string, NativeEnd> nativePorts_;
  ExtensionNativeMessaging* native_ = nullptr;
  unsigned long lastMessage_ = 0;
  unsigned takeWatch_ = 0;  // the timer that answers messages not taken in time
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolva
