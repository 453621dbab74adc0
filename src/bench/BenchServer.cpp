#include "bench/BenchServer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <glib-unix.h>
#include <glib.h>

#include "core/AtomicFile.h"
#include "core/JsonText.h"

namespace fs = std::filesystem;

namespace tolva {

struct BenchServer::Client {
  int fd = -1;
  std::uint64_t serial = 0;
  std::string bytes;     // read and not yet consumed
  unsigned readSource = 0;
  bool answered = false;
  std::string out;       // reply bytes not yet written
  std::size_t written = 0;
  unsigned writeSource = 0;
  unsigned graceSource = 0;  // gives up on a peer that never finishes its line, or stopped reading
};

namespace {

std::uint64_t nextSerial = 1;

// Answers longer than the socket's usual buffer get a buffer as large as the answer, up to this size.
constexpr std::size_t bigAnswer = 200'000;
constexpr std::size_t answerRoom = 8'000'000;

// The subtype that marks a binary value as an answer's written text.
constexpr std::uint64_t writtenText = 0x4a53;

const nlohmann::json::binary_t* writtenOf(const nlohmann::json& reply) {
  if (!reply.is_binary()) return nullptr;
  const auto& bytes = reply.get_binary();
  return bytes.has_subtype() && bytes.subtype() == writtenText ? &bytes : nullptr;
}

void removeSource(unsigned& id) {
  if (id) g_source_remove(id);
  id = 0;
}

}  // namespace

nlohmann::json BenchServer::written(std::string text) {
  return nlohmann::json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), writtenText);
}

nlohmann::json BenchServer::plain(const nlohmann::json& reply) {
  const auto* bytes = writtenOf(reply);
  if (!bytes) return reply;
  return nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
}

BenchServer::BenchServer(Handler handler) : handler_(std::move(handler)) {}

BenchServer::~BenchServer() { stop(); }

bool BenchServer::admits(std::optional<uid_t> peer, uid_t self) { return peer && *peer == self; }

std::optional<uid_t> BenchServer::peerUser(int fd) {
  struct ucred cred {};
  socklen_t size = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred) return std::nullopt;
  return cred.uid;
}

BenchServer::Framing BenchServer::frame(const std::string& bytes, std::string* line, std::size_t from) {
  // The line feed is looked for first: a complete line within the limit is taken even when more bytes
  // came after it in the same read.
  auto end = bytes.find('\n', std::min(from, bytes.size()));
  if (end != std::string::npos && end + 1 <= requestLimit) {
    if (line) *line = bytes.substr(0, end);
    return Framing::line;
  }
  if (bytes.size() > requestLimit || end != std::string::npos) return Framing::tooLong;
  return Framing::incomplete;
}

bool BenchServer::start(const fs::path& socketPath) {
  if (running()) return true;
  problem_.clear();
  const std::string text = socketPath.string();
  if (text.size() > pathLimit) {
    problem_ = "The automation socket path is " + std::to_string(text.size()) + " bytes long; a Unix socket path " +
               "holds at most " + std::to_string(pathLimit) + ": " + text;
    return false;
  }
  // The socket is only as private as its folder: it must be ours and closed to everyone else, so
  // nobody can reach the socket between bind and chmod.
  const fs::path folder = socketPath.parent_path();
  AtomicFile::ensureFolder(folder);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    problem_ = "The automation socket's folder is missing or not ours: " + folder.string();
    return false;
  }
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    problem_ = "The automation socket's folder could not be made private: " + folder.string();
    return false;
  }
  ::unlink(text.c_str());  // a socket left by an earlier run

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    problem_ = std::string("The automation socket could not be made: ") + std::strerror(errno);
    return false;
  }
  // It listens under a name of its own first and then takes the real one, so whoever sees the socket
  // can connect to it at once.
  std::string bound = (folder / (".bench-" + std::to_string(::getpid()))).string();
  if (bound.size() > pathLimit) bound = text;
  ::unlink(bound.c_str());
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, bound.c_str(), bound.size() + 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(bound.c_str(), 0600) != 0 ||
      ::listen(fd, 8) != 0 || (bound != text && ::rename(bound.c_str(), text.c_str()) != 0)) {
    problem_ = std::string("The automation socket could not listen: ") + std::strerror(errno);
    ::close(fd);
    ::unlink(bound.c_str());
    return false;
  }
  listener_ = fd;
  path_ = socketPath;
  acceptSource_ = g_unix_fd_add(fd, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(&BenchServer::onAccept), this);
  return true;
}

void BenchServer::stop() {
  if (!running()) return;
  removeSource(acceptSource_);
  ::close(listener_);
  listener_ = -1;
  ::unlink(path_.c_str());
  std::vector<int> open;
  for (auto& [fd, client] : clients_) open.push_back(fd);
  for (int fd : open) drop(fd);
  generation_ = std::make_shared<int>(0);  // replies still on their way are dropped
}

int BenchServer::onAccept(int, unsigned, void* self) {
  static_cast<BenchServer*>(self)->accept();
  return G_SOURCE_CONTINUE;
}

void BenchServer::accept() {
  for (;;) {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;  // EAGAIN: nothing more waiting; other errors: try on the next event
    if (!admits(peerUser(fd), ::geteuid())) {
      ::close(fd);
      continue;
    }
    auto client = std::make_unique<Client>();
    client->fd = fd;
    client->serial = nextSerial++;
    struct Ctx {
      BenchServer* server;
      int fd;
    };
    client->readSource = g_unix_fd_add_full(
        G_PRIORITY_DEFAULT, fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](int, GIOCondition, gpointer data) -> gboolean {
          auto* ctx = static_cast<Ctx*>(data);
          ctx->server->readFrom(ctx->fd);
          return G_SOURCE_CONTINUE;  // readFrom removes the source when it is done
        },
        new Ctx{this, fd}, [](gpointer data) { delete static_cast<Ctx*>(data); });
    clients_[fd] = std::move(client);
    // A peer that connects and never ends its line would otherwise hold the connection for good.
    dropAfter(fd, readGrace_);
    // The request has often come with the connection: read it now rather than on the loop's next turn,
    // which on a busy machine is a wait in the queue for a processor.
    readFrom(fd);
  }
}

void BenchServer::readFrom(int fd) {
  auto it = clients_.find(fd);
  if (it == clients_.end()) return;
  Client& client = *it->second;
  char buffer[readChunk];
  ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (got <= 0) {  // the peer left before its line was complete: no reply
    drop(fd);
    return;
  }
  const std::size_t seen = client.bytes.size();
  client.bytes.append(buffer, static_cast<std::size_t>(got));
  std::string line;
  switch (frame(client.bytes, &line, seen)) {
    case Framing::incomplete: return;
    case Framing::tooLong:
      client.bytes.clear();
      answer(fd, {{"error", "request too long"}});
      return;
    case Framing::line: break;
  }
  client.bytes.clear();
  client.bytes.shrink_to_fit();
  removeSource(client.readSource);  // nothing more is read from this connection
  removeSource(client.graceSource);  // the request is in: a command may take its time

  nlohmann::json request = JsonText::parse(line);
  if (request.is_discarded() || !request.is_object()) {
    answer(fd, {{"error", "not a JSON object"}});
    return;
  }
  std::weak_ptr<int> alive = generation_;
  const std::uint64_t serial = client.serial;
  handler_(request, [this, alive, fd, serial](const nlohmann::json& reply) {
    if (alive.expired()) return;
    auto found = clients_.find(fd);
    if (found == clients_.end() || found->second->serial != serial) return;  // that connection is gone
    answer(fd, reply);
  });
}

void BenchServer::answer(int fd, const nlohmann::json& reply) {
  auto it = clients_.find(fd);
  if (it == clients_.end()) return;
  Client& client = *it->second;
  if (client.answered) return;
  client.answered = true;
  removeSource(client.readSource);
  try {
    if (const auto* bytes = writtenOf(reply)) client.out.assign(bytes->begin(), bytes->end());
    else client.out = reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    client.out = R"({"error":"unwritable answer"})";
  }
  client.out += '\n';
  // A large answer (every tab's record) goes out in as few writes as the system allows: on a busy machine
  // each wait for the peer to make room costs the main loop a turn in the queue for a processor.
  if (client.out.size() > bigAnswer) {
    int room = static_cast<int>(std::min<std::size_t>(client.out.size(), answerRoom));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  }
  removeSource(client.graceSource);
  dropAfter(fd, writeGrace_);
  flush(fd);
}

void BenchServer::flush(int fd) {
  auto it = clients_.find(fd);
  if (it == clients_.end()) return;
  Client& client = *it->second;
  const std::size_t before = client.written;
  while (client.written < client.out.size()) {
    // MSG_NOSIGNAL: a peer that has gone must not raise SIGPIPE and end the browser.
    ssize_t n = ::send(fd, client.out.data() + client.written, client.out.size() - client.written, MSG_NOSIGNAL);
    if (n > 0) {
      client.written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A peer that takes its reply, however slowly (a large answer while the loop is busy), gets it whole:
      // only one that takes nothing for the whole grace is dropped.
      if (client.written > before) {
        removeSource(client.graceSource);
        dropAfter(fd, writeGrace_);
      }
      if (!client.writeSource) {
        struct Ctx {
          BenchServer* server;
          int fd;
        };
        client.writeSource = g_unix_fd_add_full(
            G_PRIORITY_DEFAULT, fd, static_cast<GIOCondition>(G_IO_OUT | G_IO_HUP | G_IO_ERR),
            [](int, GIOCondition, gpointer data) -> gboolean {
              auto* ctx = static_cast<Ctx*>(data);
              auto found = ctx->server->clients_.find(ctx->fd);
              if (found == ctx->server->clients_.end()) return G_SOURCE_REMOVE;
              found->second->writeSource = 0;
              ctx->server->flush(ctx->fd);
              return G_SOURCE_REMOVE;
            },
            new Ctx{this, fd}, [](gpointer data) { delete static_cast<Ctx*>(data); });
      }
      return;
    }
    break;  // the peer went away: stop writing
  }
  drop(fd);
}

void BenchServer::dropAfter(int fd, double seconds) {
  auto it = clients_.find(fd);
  if (it == clients_.end()) return;
  struct Ctx {
    BenchServer* server;
    int fd;
  };
  it->second->graceSource = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max(seconds, 0.0) * 1000),
      [](gpointer data) -> gboolean {
        auto* ctx = static_cast<Ctx*>(data);
        auto found = ctx->server->clients_.find(ctx->fd);
        if (found != ctx->server->clients_.end()) found->second->graceSource = 0;
        ctx->server->expire(ctx->fd);
        return G_SOURCE_REMOVE;
      },
      new Ctx{this, fd}, [](gpointer data) { delete static_cast<Ctx*>(data); });
}

void BenchServer::expire(int fd) {
  auto it = clients_.find(fd);
  if (it == clients_.end()) return;
  Client& client = *it->second;
  // After a long stall of the loop the grace may run out before the peer's readiness to read is seen:
  // a write is tried first, and only a peer that still takes nothing is dropped.
  if (client.answered && client.written < client.out.size()) {
    const std::size_t before = client.written;
    flush(fd);
    auto again = clients_.find(fd);
    if (again == clients_.end() || again->second->written > before) return;
  }
  drop(fd);
}

void BenchServer::drop(int fd) {
  auto it = clients_.find(fd);
  if (it == clients_.end()) return;
  Client& client = *it->second;
  removeSource(client.readSource);
  removeSource(client.writeSource);
  removeSource(client.graceSource);
  ::close(fd);
  clients_.erase(it);
}

}  // namespace tolva
