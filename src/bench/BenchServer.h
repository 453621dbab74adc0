#pragma once
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tolva {

// The automation socket: a Unix stream socket served on the main loop, one newline-terminated JSON
// object in and one compact JSON reply out per connection. Only peers of our own user are served.
// Nothing here ever blocks the main loop: reads and writes are non-blocking, and a peer that stops
// reading is dropped after a bounded wait.
class BenchServer {
 public:
  using Reply = std::function<void(const nlohmann::json&)>;
  using Handler = std::function<void(const nlohmann::json& request, Reply reply)>;

  static constexpr std::size_t requestLimit = 4'000'000;
  static constexpr std::size_t readChunk = 65'536;
  static constexpr std::size_t pathLimit = 107;  // sun_path holds 108 bytes with its NUL
  static constexpr double writeGrace = 10.0;     // seconds a peer may read nothing of its reply
  static constexpr double readGrace = 30.0;      // seconds a peer has to send its whole request line

  explicit BenchServer(Handler handler);
  ~BenchServer();
  BenchServer(const BenchServer&) = delete;
  BenchServer& operator=(const BenchServer&) = delete;

  // Listens at the path; false (with problem() set) when it cannot. A no-op while running.
  bool start(const std::filesystem::path& socketPath);
  // Closes the socket and every connection (their replies are dropped) and removes the socket file.
  void stop();
  bool running() const { return listener_ >= 0; }
  const std::filesystem::path& path() const { return path_; }
  const std::string& problem() const { return problem_; }
  // How long a connection may take to send its request line before it is dropped unanswered.
  void setReadGrace(double seconds) { readGrace_ = seconds; }
  // How long a peer may take nothing of its reply before it is dropped; while it reads, it gets it whole.
  void setWriteGrace(double seconds) { writeGrace_ = seconds; }
  std::size_t clients() const { return clients_.size(); }

  // Whether a peer may be served: its user id must be known and equal ours.
  static bool admits(std::optional<uid_t> peer, uid_t self);
  // The peer's user id from the kernel (SO_PEERCRED); nullopt when it cannot be read.
  static std::optional<uid_t> peerUser(int fd);

  // What a buffer holds so far: a complete request line, too many bytes, or not enough yet.
  enum class Framing { incomplete, line, tooLong };
  // `from`: the bytes before it are known to hold no line feed (an earlier call looked at them), so a peer
  // sending a byte at a time costs a look at each byte once, not at the whole buffer every time.
  static Framing frame(const std::string& bytes, std::string* line, std::size_t from = 0);

  // An answer already written as JSON text (a list of thousands of records is written straight to text,
  // not built as a tree of values first) travels to the socket as a value of this kind and goes out as
  // it stands. plain() reads it back for a caller that takes the reply itself (a test).
  static nlohmann::json written(std::string text);
  static nlohmann::json plain(const nlohmann::json& reply);

 private:
  struct Client;
  static int onAccept(int fd, unsigned condition, void* self);
  void accept();
  void readFrom(int fd);
  void answer(int fd, const nlohmann::json& reply);
  void flush(int fd);
  // The grace ran out: drops the connection unless its peer is taking its reply.
  void expire(int fd);
  void drop(int fd);
  // Drops the connection after `seconds` unless cancelled first (the client's graceSource).
  void dropAfter(int fd, double seconds);

  Handler handler_;
  std::filesystem::path path_;
  std::string problem_;
  double readGrace_ = readGrace;
  double writeGrace_ = writeGrace;
  int listener_ = -1;
  unsigned acceptSource_ = 0;
  std::map<int, std::unique_ptr<Client>> clients_;
  // Late replies hold this weakly: once the server is gone or restarted they are dropped.
  std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

}  // namespace tolva
