#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "BenchClient.h"
#include "TempDir.h"
#include "TestLoop.h"
#include "bench/BenchServer.h"

using nlohmann::json;
using tolva::BenchServer;
using tolva::test::BenchClient;
using tolva::test::TempDir;
using tolva::test::TestLoop;

namespace {

// A server whose handler echoes the request's "do" at once, or keeps the reply for the test.
struct EchoServer {
  TempDir dir;
  std::filesystem::path socket = dir / "s" / "bench.sock";
  int handled = 0;
  bool keep = false;
  BenchServer::Reply kept;
  BenchServer server{[this](const json& request, BenchServer::Reply reply) {
    ++handled;
    if (keep) kept = reply;
    else reply({{"did", request.value("do", "")}});
  }};
  EchoServer() { EXPECT_TRUE(server.start(socket)) << server.problem(); }
};

}  // namespace

TEST(BenchServerFraming, FindsTheLineBeforeCheckingTheLimit) {
  struct Case {
    std::string bytes;
    BenchServer::Framing framing;
    std::string line;
  };
  const std::size_t limit = BenchServer::requestLimit;
  const Case cases[] = {
      {"", BenchServer::Framing::incomplete, ""},
      {"{\"do\":", BenchServer::Framing::incomplete, ""},
      {"{}\n", BenchServer::Framing::line, "{}"},
      {"\n", BenchServer::Framing::line, ""},
      {"{\"a\":1}\n{\"b\":2}\n", BenchServer::Framing::line, "{\"a\":1}"},
      // A complete line followed by many more bytes is still taken.
      {"{}\n" + std::string(limit + 10, 'x'), BenchServer::Framing::line, "{}"},
      {std::string(limit - 1, 'x') + "\n", BenchServer::Framing::line, std::string(limit - 1, 'x')},
      {std::string(limit, 'x'), BenchServer::Framing::incomplete, ""},
      {std::string(limit + 1, 'x'), BenchServer::Framing::tooLong, ""},
      {std::string(limit, 'x') + "\n", BenchServer::Framing::tooLong, ""},
  };
  for (const auto& c : cases) {
    std::string line = "(untouched)";
    EXPECT_EQ(BenchServer::frame(c.bytes, &line), c.framing) << c.bytes.size();
    if (c.framing == BenchServer::Framing::line) EXPECT_EQ(line, c.line);
    // Fed a byte at a time, each look only at the new byte, it comes to the same.
    std::string buffer, fed;
    BenchServer::Framing framing = BenchServer::Framing::incomplete;
    for (char byte : c.bytes) {
      const std::size_t seen = buffer.size();
      buffer += byte;
      framing = BenchServer::frame(buffer, &fed, seen);
      if (framing != BenchServer::Framing::incomplete) break;
    }
    EXPECT_EQ(framing, c.framing) << c.bytes.size();
    if (c.framing == BenchServer::Framing::line) EXPECT_EQ(fed, c.line);
  }
}

TEST(BenchServerPeer, OnlyOurOwnUserIsAdmitted) {
  EXPECT_TRUE(BenchServer::admits(1000, 1000));
  EXPECT_FALSE(BenchServer::admits(1001, 1000));
  EXPECT_FALSE(BenchServer::admits(0, 1000));
  EXPECT_FALSE(BenchServer::admits(std::nullopt, 1000));
}

TEST(BenchServer, AnswersARequestSplitOverManyWrites) {
  EchoServer s;
  struct stat info {};
  ASSERT_EQ(::stat(s.socket.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(s.socket.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  auto pending = BenchClient::exchange(s.socket, {"{\"d", "o\": \"ta", "bs\"", "}", "\n"});
  EXPECT_EQ(BenchClient::wait(pending), "{\"did\":\"tabs\"}\n");
  EXPECT_EQ(s.handled, 1);
  EXPECT_TRUE(TestLoop::runUntil([&] { return s.server.clients() == 0; }, 5));
}

TEST(BenchServer, ServesOneRequestPerConnection) {
  EchoServer s;
  auto pending = BenchClient::exchange(s.socket, {"{\"do\":\"one\"}\n{\"do\":\"two\"}\n"});
  EXPECT_EQ(BenchClient::wait(pending), "{\"did\":\"one\"}\n");
  EXPECT_EQ(s.handled, 1);
}

TEST(BenchServer, RefusesWhatIsNotAJsonObject) {
  EchoServer s;
  for (std::string line : {"", "[1,2]", "\"tabs\"", "tabs", "{\"do\":", "42"}) {
    auto pending = BenchClient::exchange(s.socket, {line + "\n"});
    EXPECT_EQ(BenchClient::wait(pending), "{\"error\":\"not a JSON object\"}\n") << line;
  }
  EXPECT_EQ(s.handled, 0);
}

TEST(BenchServer, RefusesARequestOverTheLimitAndTakesOneJustUnder) {
  EchoServer s;
  auto over = BenchClient::exchange(s.socket, {std::string(BenchServer::requestLimit + 1, ' ')});
  EXPECT_EQ(BenchClient::wait(over), "{\"error\":\"request too long\"}\n");
  EXPECT_EQ(s.handled, 0);

  // 3,999,999 bytes of line and its line feed: handled.
  std::string line = "{\"do\":\"big\"}";
  line += std::string(BenchServer::requestLimit - 1 - line.size(), ' ');
  auto under = BenchClient::exchange(s.socket, {line + "\n"});
  EXPECT_EQ(BenchClient::wait(under), "{\"did\":\"big\"}\n");
  EXPECT_EQ(s.handled, 1);
}

TEST(BenchServer, APeerThatLeavesEarlyGetsNothingAndIsForgotten) {
  EchoServer s;
  auto pending = BenchClient::exchange(s.socket, {"{\"do\":\"half"}, /*shutWrite=*/true);
  EXPECT_EQ(BenchClient::wait(pending), "");
  EXPECT_TRUE(TestLoop::runUntil([&] { return s.server.clients() == 0; }, 5));
  EXPECT_EQ(s.handled, 0);
}

TEST(BenchServer, APeerGoneBeforeTheReplyLeavesTheBrowserRunning) {
  EchoServer s;
  s.keep = true;
  int fd = BenchClient::connectTo(s.socket);
  ASSERT_GE(fd, 0);
  const std::string request = "{\"do\":\"slow\"}\n";
  ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  ASSERT_TRUE(TestLoop::runUntil([&] { return static_cast<bool>(s.kept); }, 5));
  ::close(fd);
  TestLoop::spin(0.05);
  // A large reply to a closed peer: the write fails (no SIGPIPE) and the connection is dropped.
  s.kept({{"text", std::string(1 << 20, 'x')}});
  EXPECT_TRUE(TestLoop::runUntil([&] { return s.server.clients() == 0; }, 5));
  s.kept({{"again", true}});  // a second reply for the same request is dropped
  s.keep = false;
  auto next = BenchClient::exchange(s.socket, {"{\"do\":\"after\"}\n"});
  EXPECT_EQ(BenchClient::wait(next), "{\"did\":\"after\"}\n");
}

// A peer that connects and never ends its line is dropped unanswered once its time is up; one whose line
// is in may wait as long as its command takes.
TEST(BenchServer, APeerThatNeverEndsItsLineIsDropped) {
  EchoServer s;
  s.server.setReadGrace(0.3);
  int fd = BenchClient::connectTo(s.socket);
  ASSERT_GE(fd, 0);
  const std::string half = "{\"do\":\"never";
  ASSERT_EQ(::write(fd, half.data(), half.size()), static_cast<ssize_t>(half.size()));
  ASSERT_TRUE(TestLoop::runUntil([&] { return s.server.clients() == 1; }, 5));  // taken in
  // Then closed from the server's side, nothing said.
  ssize_t got = -1;
  EXPECT_TRUE(TestLoop::runUntil([&] {
    char byte = 0;
    got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return got >= 0;
  }, 10));
  EXPECT_EQ(got, 0);
  EXPECT_EQ(s.server.clients(), 0u);
  ::close(fd);
  EXPECT_EQ(s.handled, 0);

  s.keep = true;
  int slow = BenchClient::connectTo(s.socket);
  ASSERT_GE(slow, 0);
  const std::string whole = "{\"do\":\"slow\"}\n";
  ASSERT_EQ(::write(slow, whole.data(), whole.size()), static_cast<ssize_t>(whole.size()));
  ASSERT_TRUE(TestLoop::runUntil([&] { return static_cast<bool>(s.kept); }, 5));
  TestLoop::spin(1.0);  // well past the grace
  ASSERT_EQ(s.server.clients(), 1u);
  s.kept({{"late", true}});
  std::string answer;
  EXPECT_TRUE(TestLoop::runUntil([&] {
    char buffer[64];
    ssize_t n = ::recv(slow, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) answer.append(buffer, static_cast<std::size_t>(n));
    return answer.find('\n') != std::string::npos;
  }, 5));
  EXPECT_EQ(answer, "{\"late\":true}\n");
  ::close(slow);
}

TEST(BenchServer, APeerThatStopsReadingDoesNotHoldTheLoop) {
  EchoServer s;
  s.keep = true;
  int fd = BenchClient::connectTo(s.socket);
  ASSERT_GE(fd, 0);
  const std::string request = "{\"do\":\"stall\"}\n";
  ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  ASSERT_TRUE(TestLoop::runUntil([&] { return static_cast<bool>(s.kept); }, 5));
  // Far more than the socket buffers hold; the peer never reads.
  s.kept({{"text", std::string(8 << 20, 'x')}});
  s.keep = false;
  // The loop goes on serving others meanwhile.
  auto other = BenchClient::exchange(s.socket, {"{\"do\":\"other\"}\n"});
  EXPECT_EQ(BenchClient::wait(other), "{\"did\":\"other\"}\n");
  EXPECT_EQ(s.server.clients(), 1u);
  ::close(fd);
  EXPECT_TRUE(TestLoop::runUntil([&] { return s.server.clients() == 0; }, 5));
}

// A peer that reads its large reply slowly (the loop busy with many tabs) gets it whole, however long that
// takes; one that stops taking it is dropped once it has taken nothing for the grace.
TEST(BenchServer, AReplyReadSlowlyArrivesWholeAndAStalledOneIsDropped) {
  EchoServer s;
  s.server.setWriteGrace(1.0);
  s.keep = true;
  const std::string text(2 << 20, 'x');  // read in 64 KB steps, it takes well over the grace
  auto slowRead = [&](double pause, std::size_t stopAfter) {
    int fd = BenchClient::connectTo(s.socket);
    EXPECT_GE(fd, 0);
    const std::string request = "{\"do\":\"big\"}\n";
    EXPECT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    s.kept = nullptr;
    EXPECT_TRUE(TestLoop::runUntil([&] { return static_cast<bool>(s.kept); }, 5));
    s.kept({{"text", text}});
    std::string answer;
    TestLoop::runUntil([&] {
      char buffer[65536];
      ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) answer.append(buffer, static_cast<std::size_t>(n));
      if (n == 0 || answer.find('\n') != std::string::npos || answer.size() >= stopAfter) return true;
      TestLoop::spin(pause);
      return false;
    }, 30);
    return std::pair{fd, answer};
  };

  auto [whole, answer] = slowRead(0.05, std::string::npos);
  ASSERT_EQ(answer, json({{"text", text}}).dump() + "\n") << answer.size() << " bytes";
  ::close(whole);

  auto [stalled, part] = slowRead(0.05, 256 << 10);
  EXPECT_LT(part.size(), text.size());
  EXPECT_TRUE(TestLoop::runUntil([&] { return s.server.clients() == 0; }, 5)) << "a stalled peer is dropped";
  ::close(stalled);
}

// The loop stalls longer than the grace (a long start, ten thousand tabs) while the peer reads all it is
// given: once the loop runs again the reply goes on and arrives whole.
TEST(BenchServer, AReplyOutlivesAStallOfTheLoopWhileItsPeerReads) {
  EchoServer s;
  s.server.setWriteGrace(0.3);
  s.keep = true;
  int fd = BenchClient::connectTo(s.socket);
  ASSERT_GE(fd, 0);
  const std::string request = "{\"do\":\"big\"}\n";
  ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  ASSERT_TRUE(TestLoop::runUntil([&] { return static_cast<bool>(s.kept); }, 5));
  const std::string text(4 << 20, 'x');
  s.kept({{"text", text}});  // more than the socket holds: the rest waits for the loop
  std::string answer;
  std::thread reader([&] {
    char buffer[65536];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the stall
  TestLoop::runUntil([&] { return s.server.clients() == 0; }, 10);
  reader.join();
  ::close(fd);
  EXPECT_EQ(answer.size(), json({{"text", text}}).dump().size() + 1);
}

TEST(BenchServer, StopRemovesTheSocketAndDropsLateReplies) {
  EchoServer s;
  s.keep = true;
  auto pending = BenchClient::exchange(s.socket, {"{\"do\":\"held\"}\n"});
  ASSERT_TRUE(TestLoop::runUntil([&] { return static_cast<bool>(s.kept); }, 5));
  s.server.stop();
  EXPECT_FALSE(std::filesystem::exists(s.socket));
  EXPECT_EQ(BenchClient::wait(pending), "");
  s.kept({{"late", true}});  // nothing to write to, nothing breaks
  s.server.stop();           // stopping twice changes nothing
  EXPECT_FALSE(s.server.running());
  EXPECT_TRUE(s.server.start(s.socket));
  EXPECT_TRUE(s.server.start(s.socket));  // starting while running changes nothing
  s.keep = false;
  auto again = BenchClient::exchange(s.socket, {"{\"do\":\"back\"}\n"});
  EXPECT_EQ(BenchClient::wait(again), "{\"did\":\"back\"}\n");
}

TEST(BenchServer, RefusesASocketPathTooLongForTheAddress) {
  TempDir dir;
  std::filesystem::path deep = dir.path();
  while (deep.string().size() < 120) deep /= "folder";
  std::filesystem::path socket = deep / "bench.sock";
  BenchServer server{[](const json&, BenchServer::Reply) {}};
  EXPECT_FALSE(server.start(socket));
  EXPECT_NE(server.problem().find("at most 107"), std::string::npos) << server.problem();
  EXPECT_FALSE(std::filesystem::exists(socket));
  EXPECT_FALSE(server.running());
}

TEST(BenchServer, MakesAnOpenFolderPrivateBeforeListening) {
  TempDir dir;
  std::filesystem::create_directories(dir / "open");
  ::chmod((dir / "open").c_str(), 0755);
  BenchServer server{[](const json&, BenchServer::Reply) {}};
  ASSERT_TRUE(server.start(dir / "open" / "bench.sock"));
  struct stat info {};
  ASSERT_EQ(::stat((dir / "open").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(BenchServer, ClosesOnAPeerOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user id needs root; the check itself is tested above";
  EchoServer s;
  // Let the other user reach the socket at all, so that only the peer check stands in its way.
  ::chmod(s.socket.parent_path().c_str(), 0755);
  ::chmod(s.dir.path().c_str(), 0755);
  ::chmod(s.socket.c_str(), 0666);
  int pipes[2];
  ASSERT_EQ(::pipe(pipes), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipes[0]);
    char result = 'x';
    if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
      int fd = BenchClient::connectTo(s.socket);
      if (fd < 0) result = 'c';
      else {
        const char request[] = "{\"do\":\"tabs\"}\n";
        ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
        char buffer[64];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        result = n == 0 || (n < 0 && errno == ECONNRESET) ? 'e' : 'r';  // end of file: refused without a byte
      }
    }
    ::write(pipes[1], &result, 1);
    ::_exit(0);
  }
  ::close(pipes[1]);
  char result = 0;
  // The child's connect is accepted and closed by the main loop.
  auto done = [&] {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(pipes[0], &set);
    timeval none{0, 0};
    return ::select(pipes[0] + 1, &set, nullptr, nullptr, &none) > 0;
  };
  ASSERT_TRUE(TestLoop::runUntil(done, 20));
  ASSERT_EQ(::read(pipes[0], &result, 1), 1);
  ::close(pipes[0]);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(result, 'e');
  EXPECT_EQ(s.handled, 0);
}
