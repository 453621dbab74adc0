/*
 * Talks to a Unix stream socket from a worker thread while the calling thread keeps running
 * TestLoop. The exchange sends its pieces and collects bytes until the peer closes, and the wait
 * polls its future up to a time limit. Asking joins the two for one JSON line each way. A failed
 * connection or a timeout comes back as a text in parentheses, which asking turns into a discarded
 * value because it lacks the final newline.
 */
#include "BenchClient.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "TestLoop.h"

namespace tolva::test {

int BenchClient::connectTo(const std::filesystem::path& socket) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying one byte less than the zeroed array holds keeps the path terminated.
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::future<std::string> BenchClient::exchange(const std::filesystem::path& socket, std::vector<std::string> pieces,
                                               bool shutWrite) {
  // Captured by value, since the thread outlives this call.
  return std::async(std::launch::async, [socket, pieces = std::move(pieces), shutWrite] {
    int fd = connectTo(socket);
    if (fd < 0) return std::string("(no connection)");
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const std::string& piece = pieces[i];
      std::size_t done = 0;
      while (done < piece.size()) {
        // A send may take only part of the piece; MSG_NOSIGNAL turns a closed peer into an error
        // instead of a SIGPIPE.
        ssize_t n = ::send(fd, piece.data() + done, piece.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      // The pause lets the peer read the pieces apart; none follows the last.
      if (i + 1 < pieces.size()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Ends the peer's input while the reply can still be read.
    if (shutWrite) ::shutdown(fd, SHUT_WR);
    std::string got;
    char buffer[65536];
    for (;;) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return got;
  });
}

std::string BenchClient::wait(std::future<std::string>& pending, double seconds) {
  // A zero wait only polls, so the loop is not blocked.
  TestLoop::runUntil([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, seconds);
  if (pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return "(no end)";
  return pending.get();
}

nlohmann::json BenchClient::ask(const std::filesystem::path& socket, const nlohmann::json& request, double seconds) {
  auto pending = exchange(socket, {request.dump() + "\n"});
  std::string got = wait(pending, seconds);
  if (got.empty() || got.back() != '\n') return nlohmann::json::value_t::discarded;
  // With exceptions off, malformed text also gives a discarded value.
  return nlohmann::json::parse(got.substr(0, got.size() - 1), nullptr, false);
}

}  // namespace tolva::test
