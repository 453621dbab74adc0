#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Timer.h"
#include "extensions/NativeHostManifests.h"
#include "extensions/NativeMessageThrottle.h"
#include "extensions/engine/ExtensionNativeMessaging.h"

typedef struct _SoupSession SoupSession;

namespace tolva {

class BrowserMessages;
class Clock;
class ExtensionSocketConnection;
class NativeHostProcess;

// Serves runtime.sendNativeMessage and runtime.connectNative. The application "tolva.socket" is the
// WebSocket bridge; "tolva" is the browser itself: its one-shot messages (and those naming no
// application) go to the browser's answerer, a port to it stays open and silent; every other name is a
// native host found through its manifest and run for one message or for as long as its port lives.
class NativeMessagingService : public ExtensionNativeMessaging {
 public:
  static constexpr const char* socketApplication = "tolva.socket";
  static constexpr const char* browserApplication = "tolva";
  static constexpr const char* handshakeKey = "__varnelNative";
  static constexpr double keepAliveInterval = 25.0;
  static constexpr const char* noAnswerText = "Native host did not answer in time.";
  static constexpr const char* noHostNamed = "No host named";

  // `oneShotWait`: seconds a one-shot message waits for its host's answer.
  NativeMessagingService(NativeHostManifests manifests, Clock& clock, double oneShotWait = 120.0);
  ~NativeMessagingService() override;
  NativeMessagingService(const NativeMessagingService&) = delete;
  NativeMessagingService& operator=(const NativeMessagingService&) = delete;

  void sendMessage(const std::string& application, const nlohmann::json& message, const ExtensionSender& sender,
                   std::function<void(nlohmann::json reply, std::optional<std::string> error)> done) override;
  // Who answers the browser's own one-shot messages; without one they are looked for as hosts.
  void useBrowser(BrowserMessages* browser) { browser_ = browser; }
  std::optional<std::string> connect(const std::shared_ptr<ExtensionNativePort>& port) override;

  // Hosts and sockets running for ports now.
  size_t liveHosts() const { return hosts_.size(); }
  size_t liveSockets() const { return sockets_.size(); }
  // The process ids of the hosts running for ports.
  std::vector<int> hostProcesses() const;

 private:
  struct OneShot;
  struct HostPort;

  void connectSocket(const std::shared_ptr<ExtensionNativePort>& port);
  void finishOneShot(OneShot* shot, nlohmann::json reply, std::optional<std::string> error);
  void sweep();
  void keepAlive(HostPort* host);
  // Takes the host and its port out of the live ones, their timer and handlers stopped; nullptr when gone.
  std::unique_ptr<HostPort> release(HostPort* host);

  NativeHostManifests manifests_;
  BrowserMessages* browser_ = nullptr;
  Clock& clock_;
  double oneShotWait_;
  NativeMessageThrottle throttle_;
  SoupSession* session_ = nullptr;
  std::map<OneShot*, std::unique_ptr<OneShot>> oneShots_;
  std::map<HostPort*, std::unique_ptr<HostPort>> hosts_;
  std::map<ExtensionSocketConnection*, std::shared_ptr<ExtensionSocketConnection>> sockets_;
  std::set<std::shared_ptr<ExtensionNativePort>> browserPorts_;
  std::map<int, Timer> throttled_;  // answers held back a second
  int lastThrottled_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolva
