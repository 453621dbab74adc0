/*
 * Routes an extension's one-shot messages and ports to the browser itself, to a WebSocket bridge
 * or to a spawned host process. One-shots, hosts and sockets sit in maps keyed by the object's own
 * address. Whichever ending comes first takes the entry out of its map, so a later one finds
 * nothing and returns. An ending may run inside a signal of the very object it ends, so
 * destruction is left to the main loop.
 */
#include "extensions/NativeMessagingService.h"

#include <libsoup/soup.h>

#include "core/Clock.h"
#include "extensions/BrowserMessages.h"
#include "extensions/ExtensionSocketConnection.h"
#include "extensions/NativeHostProcess.h"
#include "extensions/engine/ExtensionNativePort.h"

namespace tolva {

namespace {

// Drops an object on the next turn of the main loop: it may be the one whose signal is running now.
template <typename T>
void dropLater(std::unique_ptr<T> object) {
  // Default priority puts the deletion level with ordinary events; at idle priority a busy loop
  // could keep postponing it.
  g_idle_add_full(
      G_PRIORITY_DEFAULT, +[](gpointer data) -> gboolean {
        delete static_cast<T*>(data);
        return G_SOURCE_REMOVE;
      },
      object.release(), nullptr);
}

}  // namespace

// One message waiting for its single answer. A reply, the host's exit, the deadline and a failed
// send all lead to finishOneShot. The host stays null until a manifest is found.
struct NativeMessagingService::OneShot {
  std::string extensionId;
  std::string application;
  std::function<void(nlohmann::json, std::optional<std::string>)> done;
  std::unique_ptr<NativeHostProcess> host;
  Timer deadline;
};

// A host process tied to a port. The handlers in connections hold a raw pointer to this entry, and
// the port is shared and may outlive it, so they must be cut before the entry is destroyed.
struct NativeMessagingService::HostPort {
  std::shared_ptr<ExtensionNativePort> port;
  std::unique_ptr<NativeHostProcess> host;
  Timer keepAlive;
  std::vector<sigc::connection> connections;
};

NativeMessagingService::NativeMessagingService(NativeHostManifests manifests, Clock& clock, double oneShotWait)
    : manifests_(std::move(manifests)), clock_(clock), oneShotWait_(oneShotWait) {
  session_ = soup_session_new_with_options("timeout", 60u, nullptr);
}

// alive_ turns false first, so port and socket callbacks that check it return without touching the
// service. The session goes last because the socket connections were given it.
NativeMessagingService::~NativeMessagingService() {
  *alive_ = false;
  for (auto& [key, host] : hosts_)
    for (auto& connection : host->connections) connection.disconnect();
  hosts_.clear();
  oneShots_.clear();
  sockets_.clear();
  g_object_unref(session_);
}

void NativeMessagingService::sendMessage(const std::string& application, const nlohmann::json& message,
                                         const ExtensionSender& sender,
                                         std::function<void(nlohmann::json, std::optional<std::string>)> done) {
  // Without a browser_ both names fall through to the manifest search, where an empty one is
  // refused as invalid.
  if (browser_ && (application == browserApplication || application.empty())) {
    browser_->answer(message, sender, [done = std::move(done)](nlohmann::json reply) { done(std::move(reply), std::nullopt); });
    return;
  }
  const std::string& extensionId = sender.extensionId;
  auto shot = std::make_unique<OneShot>();
  OneShot* key = shot.get();
  shot->extensionId = extensionId;
  shot->application = application;
  shot->done = std::move(done);
  // Registered before anything can fail, since finishOneShot acts only on a key it finds in the
  // map; an early error would otherwise go unanswered.
  oneShots_[key] = std::move(shot);
  auto found = manifests_.find(application, extensionId);
  if (!found.error.empty()) {
    finishOneShot(key, nullptr, found.error);
    return;
  }
  key->host = std::make_unique<NativeHostProcess>();
  if (auto error = key->host->start(found.program, found.folder, NativeHostManifests::originOf(extensionId))) {
    finishOneShot(key, nullptr, *error);
    return;
  }
  // The answer is listened for before the question goes out: a host may answer at once.
  key->host->received().connect([this, key](const nlohmann::json& reply) { finishOneShot(key, reply, std::nullopt); });
  key->host->exited().connect([this, key] { finishOneShot(key, nullptr, std::string(NativeHostProcess::exitedText)); });
  // Armed before the send, because a failed send finishes the shot and that is where the timer is
  // cancelled.
  key->deadline = clock_.after(oneShotWait_, [this, key] { finishOneShot(key, nullptr, std::string(noAnswerText)); });
  if (auto error = key->host->send(message)) finishOneShot(key, nullptr, *error);
}

void NativeMessagingService::finishOneShot(OneShot* key, nlohmann::json reply, std::optional<std::string> error) {
  auto found = oneShots_.find(key);
  if (found == oneShots_.end()) return;
  std::unique_ptr<OneShot> shot = std::move(found->second);
  oneShots_.erase(found);
  shot->deadline.cancel();
  // A host still running after its answer is ended.
  if (shot->host) shot->host->stop();
  auto done = std::move(shot->done);
  if (!error) {
    // The shot is already out of the map and queued for deletion, so done may send another message
    // from inside this call.
    dropLater(std::move(shot));
    done(std::move(reply), std::nullopt);
    return;
  }
  // Only failures are counted. The id and the application are read before the next line gives the
  // shot away.
  const double wait = throttle_.failed(shot->extensionId, shot->application, clock_.now());
  dropLater(std::move(shot));
  if (wait <= 0) {
    done(nullptr, error);
    return;
  }
  const int id = ++lastThrottled_;
  throttled_[id] = clock_.after(wait, [this, id, done = std::move(done), error] {
    // Frees the slot in throttled_ at once, while held keeps the timer object until done has
    // returned.
    auto held = throttled_.extract(id);
    done(nullptr, error);
  });
}

// A returned text refuses the port; nothing means it was taken. The two built-in names are
// compared first, so a manifest of either name is not consulted here.
std::optional<std::string> NativeMessagingService::connect(const std::shared_ptr<ExtensionNativePort>& port) {
  const std::string& application = port->application();
  if (application == socketApplication) {
    connectSocket(port);
    return std::nullopt;
  }
  if (application == browserApplication) {
    // Taken and left silent: nothing answers there, and the browser never closes it.
    browserPorts_.insert(port);
    // The handler is stored in the port's own signal, so a strong pointer would keep the port
    // alive through itself. The port may also outlive the service, hence the alive check.
    std::weak_ptr<ExtensionNativePort> weak = port;
    std::weak_ptr<bool> alive = alive_;
    port->closed().connect([this, weak, alive] {
      auto living = alive.lock();
      if (!living || !*living) return;
      if (auto held = weak.lock()) browserPorts_.erase(held);
    });
    return std::nullopt;
  }
  if (application.empty()) return std::string(noHostNamed);
  auto found = manifests_.find(application, port->extensionId());
  if (!found.error.empty()) return found.error;
  sweep();
  auto entry = std::make_unique<HostPort>();
  HostPort* key = entry.get();
  entry->port = port;
  entry->host = std::make_unique<NativeHostProcess>();
  if (auto error = entry->host->start(found.program, found.folder, NativeHostManifests::originOf(port->extensionId())))
    return error;
  // Entered only once the host runs, so a failed start simply destroys the entry. Connecting the
  // handlers after the start loses no output, as the host is read from the main loop.
  hosts_[key] = std::move(entry);
  key->connections.push_back(key->host->received().connect([key](const nlohmann::json& message) {
    key->port->post(message);
  }));
  key->connections.push_back(key->host->exited().connect([this, key] {
    // Releasing first cuts the port's handlers too, so whatever the disconnect below sets off
    // cannot come back into this entry.
    std::unique_ptr<HostPort> ended = release(key);
    if (!ended) return;
    ended->port->disconnect(std::string(NativeHostProcess::exitedText));
    dropLater(std::move(ended));
  }));
  key->connections.push_back(port->received().connect([this, key](const nlohmann::json& message) {
    if (message.is_object() && message.contains(handshakeKey)) {
      // The page-side layer's probe; never passed to the host.
      if (message[handshakeKey] == "here?") {
        key->port->post({{handshakeKey, "here"}});
        // A repeated probe is answered again but starts no second timer.
        if (!key->keepAlive.pending()) keepAlive(key);
      }
      return;
    }
    // What cannot be written (too long, the host gone) is dropped; the host's end is reported by itself.
    key->host->send(message);
  }));
  key->connections.push_back(port->closed().connect([this, key] {
    std::unique_ptr<HostPort> ended = release(key);
    if (!ended) return;
    ended->host->stop();
    dropLater(std::move(ended));
  }));
  return std::nullopt;
}

std::vector<int> NativeMessagingService::hostProcesses() const {
  std::vector<int> out;
  for (const auto& [key, host] : hosts_)
    if (host->host->running()) out.push_back(int(host->host->pid()));
  return out;
}

// Ownership passes to the caller, which may be running inside one of the entry's signals and
// therefore ends with dropLater.
std::unique_ptr<NativeMessagingService::HostPort> NativeMessagingService::release(HostPort* host) {
  auto found = hosts_.find(host);
  if (found == hosts_.end()) return nullptr;
  std::unique_ptr<HostPort> ended = std::move(found->second);
  hosts_.erase(found);
  ended->keepAlive.cancel();
  for (auto& connection : ended->connections) connection.disconnect();
  return ended;
}

void NativeMessagingService::keepAlive(HostPort* key) {
  key->keepAlive = clock_.after(keepAliveInterval, [this, key] {
    // The lookup comes first, so key is followed only while its entry exists. Each run arms the
    // next: 25, 50, 75 seconds after the first probe.
    if (!hosts_.count(key) || key->port->disconnected()) return;
    key->port->post({{handshakeKey, "alive"}});
    keepAlive(key);
  });
}

// Hosts whose ports are gone without a word are stopped.
void NativeMessagingService::sweep() {
  // Collected first, because erasing inside the loop would invalidate its iterator.
  std::vector<HostPort*> gone;
  for (auto& [key, host] : hosts_)
    if (host->port->disconnected()) gone.push_back(key);
  for (HostPort* key : gone) {
    auto ended = std::move(hosts_[key]);
    hosts_.erase(key);
    for (auto& connection : ended->connections) connection.disconnect();
    ended->host->stop();
  }
}

void NativeMessagingService::connectSocket(const std::shared_ptr<ExtensionNativePort>& port) {
  std::weak_ptr<bool> alive = alive_;
  // A box for the connection's address: the callback needs it as the map key, but it is known only
  // after construction.
  auto self = std::make_shared<ExtensionSocketConnection*>(nullptr);
  auto connection = std::make_shared<ExtensionSocketConnection>(port, session_, [this, alive, self] {
    auto held = alive.lock();
    if (!held || !*held) return;
    auto found = sockets_.find(*self);
    if (found == sockets_.end()) return;
    // The connection may be the caller; it goes on the next turn of the loop.
    auto ending = std::move(found->second);
    sockets_.erase(found);
    g_idle_add_full(
        G_PRIORITY_DEFAULT, +[](gpointer data) -> gboolean {
          delete static_cast<std::shared_ptr<ExtensionSocketConnection>*>(data);
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<ExtensionSocketConnection>(std::move(ending)), nullptr);
  });
  *self = connection.get();
  // Stored before begin, so that an ending reported during begin finds its entry.
  sockets_[connection.get()] = connection;
  connection->begin();
}

}  // namespace tolva
