/*
 * Serves HTTP over plain sockets: one thread accepts, and each connection gets a thread that reads
 * the request head, looks up the path and writes the route's answer. Waits are polls of at most
 * 100 ms with a look at stop_ in between, so the destructor can end even an endless answer. Routes
 * and counters are shared with the test under lock_, while answering_ belongs to the accepting
 * thread until that is joined.
 */
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tolva::test {

// A bare HTTP/1.1 server on 127.0.0.1 serving from threads of its own, for servers that misbehave: a body
// that never ends (chunked, or under a stated length far past what any file is), beside plain answers.
// Unlike TestServer it keeps answering while the test waits without running a main loop, and a client that
// reads nothing never holds up the others.
class FloodServer {
 public:
  enum class Kind { plain, endlessChunked, endlessUnderLength };
  struct Route {
    Kind kind = Kind::plain;
    std::string body;             // plain
    std::int64_t statedLength = 0;  // endlessUnderLength: the Content-Length sent
  };

  FloodServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    // The address was bound with port 0, so the kernel chose one; it is read back here in network
    // byte order.
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept(); });
  }
  ~FloodServer() {
    stop_ = true;
    // The acceptor goes first: once it has ended, no thread can be added to answering_ while the
    // loop walks it. The listener is closed last, when nobody polls it any more.
    acceptor_.join();
    for (auto& t : answering_) t.join();
    ::close(listener_);
  }
  FloodServer(const FloodServer&) = delete;
  FloodServer& operator=(const FloodServer&) = delete;

  void route(const std::string& path, Route route) {
    // A route can be replaced while the server runs; a request already being answered goes on with
    // its own copy.
    std::lock_guard<std::mutex> hold(lock_);
    routes_[path] = std::move(route);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int hits(const std::string& path) {
    std::lock_guard<std::mutex> hold(lock_);
    // An unseen path gets an entry of 0, which is why this method is not const.
    return hits_[path];
  }
  // Body bytes sent for that path, all requests together.
  std::int64_t sent(const std::string& path) {
    std::lock_guard<std::mutex> hold(lock_);
    return sent_[path];
  }

 private:
  void accept() {
    while (!stop_) {
      pollfd ready{listener_, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // Finished threads stay in the vector until the destructor joins them. The socket is closed
      // here, however answer() returns.
      answering_.emplace_back([this, client] {
        answer(client);
        ::close(client);
      });
    }
  }

  // Writes all the bytes, or returns false when the server stops or the client is gone. If the
  // socket takes 40000 of 65536 bytes, the next round offers the remaining 25536. A client that
  // reads nothing just keeps its own thread polling.
  bool send(int client, const std::string& path, const std::string& bytes, bool body) {
    size_t done = 0;
    while (done < bytes.size()) {
      if (stop_) return false;
      pollfd writable{client, POLLOUT, 0};
      if (::poll(&writable, 1, 100) <= 0) continue;
      // Without MSG_NOSIGNAL, writing to a client that hung up would raise SIGPIPE and by default
      // end the test process.
      const ssize_t n = ::send(client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += size_t(n);
      // Headers and chunk framing are sent with body false, so sent() counts payload only.
      if (body) {
        std::lock_guard<std::mutex> hold(lock_);
        sent_[path] += n;
      }
    }
    return true;
  }

  void answer(int client) {
    std::string request;
    char buffer[4096];
    // The head may come in pieces, so the whole text so far is searched for the blank line.
    while (request.find("\r\n\r\n") == std::string::npos && !stop_) {
      pollfd readable{client, POLLIN, 0};
      if (::poll(&readable, 1, 100) <= 0) continue;
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, size_t(n));
    }
    // For "GET /a HTTP/1.1" from is 4 and to is 6, which gives "/a". A query string stays part of
    // the path.
    const size_t from = request.find(' ') + 1, to = request.find(' ', from);
    const std::string path = request.substr(from, to - from);
    Route route;
    bool known = false;
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Counted before the lookup, so hits() also tells of paths that have no route.
      ++hits_[path];
      // The route is copied so the lock can be released before sending: send() takes the same
      // lock, which is not recursive.
      if (auto it = routes_.find(path); it != routes_.end()) route = it->second, known = true;
    }
    if (!known) {
      send(client, path, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", false);
      return;
    }
    const std::string piece(1 << 16, 'x');
    switch (route.kind) {
      case Kind::plain:
        if (send(client, path,
                 "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\nContent-Length: " +
                     std::to_string(route.body.size()) + "\r\n\r\n",
                 false))
          send(client, path, route.body, true);
        return;
      case Kind::endlessChunked: {
        if (!send(client, path,
                  "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                  "Transfer-Encoding: chunked\r\n\r\n",
                  false))
          return;
        char size[32];
        // The size line is hexadecimal: 65536 bytes give "10000". The zero-size chunk that would
        // end the body is never sent.
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        while (send(client, path, size, false) && send(client, path, piece, true) && send(client, path, "\r\n", false)) {
        }
        return;
      }
      case Kind::endlessUnderLength:
        if (!send(client, path,
                  "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\nContent-Length: " +
                      std::to_string(route.statedLength) + "\r\n\r\n",
                  false))
          return;
        while (send(client, path, piece, true)) {
        }
        return;
    }
  }

  int listener_ = -1;
  unsigned port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::vector<std::thread> answering_;
  std::mutex lock_;
  std::map<std::string, Route> routes_;
  std::map<std::string, int> hits_;
  std::map<std::string, std::int64_t> sent_;
};

}  // namespace tolva::test
