#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "ProgramProcesses.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::descendantsNamed;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

namespace {

// A server that takes connections and never answers: a load there stays under way until something ends it.
class SilentServer {
 public:
  SilentServer() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket_, 8);
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(socket_); }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int socket_ = -1;
  unsigned port_ = 0;
};

}  // namespace

// The network process ends while a page loads: the tab tells the load failed, on the address it was
// going to, with Try Again; it does not sit on the earlier page's address without a title.
TEST(NetworkProcess, EndingDuringALoadShowsThatLoadsFailure) {
  TestServer server;
  server.page("/home", "<!doctype html><title>Home</title><p>home");
  server.page("/after", "<!doctype html><title>After</title><p>after");
  SilentServer silent;
  LiveTolva tolva(LiveTolva::probeFor("network-ends"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/home"), "Home");
  ASSERT_FALSE(id.empty());

  tolva.ask({{"do", "go"}, {"id", id}, {"url", silent.url("/never")}});
  ASSERT_TRUE(tolva.until([&] { return LiveTabs::list(tolva)[0]["loading"] == true; }));
  const auto network = descendantsNamed(tolva.run.pid, "WebKitNetwork");
  ASSERT_FALSE(network.empty());
  for (pid_t pid : network) ::kill(pid, SIGKILL);

  json seen;
  ASSERT_TRUE(tolva.until([&] {
    seen = tolva.ask({{"do", "wait"}, {"id", id}, {"seconds", 1}});
    return seen["loading"] == false;
  })) << seen.dump();
  EXPECT_EQ(seen["url"], silent.url("/never")) << seen.dump();
  EXPECT_EQ(seen["failure"], "The page stopped loading") << seen.dump();

  // The engine starts a new network process: the next load works.
  EXPECT_TRUE(LiveTabs::load(tolva, id, server.url("/after"), "After")) << LiveTabs::list(tolva).dump();
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}
