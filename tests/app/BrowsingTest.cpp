#include <gtest/gtest.h>
#include "TolvaPaths.h"

#include <glib.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "ProgramRun.h"
#include "TempDir.h"
#include "TestLoop.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::TempDir;
using tolva::test::TestLoop;
using tolva::test::TestServer;

namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One request line on its own connection; the reply is read to the end on a thread of its own so the
// main loop keeps serving the test pages meanwhile.
json ask(const std::filesystem::path& socket, const json& request) {
  auto pending = std::async(std::launch::async, [socket, line = request.dump() + "\n"] {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
      char buffer[4096];
      ssize_t got;
      while ((got = ::read(fd, buffer, sizeof(buffer))) > 0) reply.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return reply;
  });
  TestLoop::runUntil([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 90);
  if (pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return json();
  std::string text = pending.get();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  json parsed = json::parse(text, nullptr, false);
  return parsed.is_discarded() ? json() : parsed;
}

// The real program in a test run of its own: private folders, the automation setting stored on; a fresh
// profile compiles the bundled block list unless told it was compiled before.
struct Program : tolva::test::ProgramRun {
  explicit Program(bool compiledBefore = true)
      : ProgramRun(TOLVA_TOLVA_EXE, "browse" + std::to_string(::getpid()), true, false) {
    rulesCompiled = compiledBefore;
    start();
  }
  json ask(const json& request) { return ::ask(socket, request); }
};

// The bundled rules block whole hosts. The listed host stands in the address's user part, so the rule
// matches the address while the request, when it is made at all, reaches the local server.
const char* page = R"(<!doctype html><title>Harbour notes</title>
<body><p>The tide comes in at noon.</p>
<img id=plain src="/plain.png">
<img id=listed src="http://111101111.ru:x@127.0.0.1:PORT/listed.png">
<img id=unlisted src="http://unlisted.example:x@127.0.0.1:PORT/unlisted.png">
</body>)";

TEST(Browsing, ThePageLoadsIsRememberedAndItsListedRequestsAreBlocked) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  TestServer server;
  std::string html = page;
  for (std::size_t at; (at = html.find("PORT")) != std::string::npos;) html.replace(at, 4, std::to_string(server.port()));
  server.page("/harbour", html);
  for (const char* image : {"/plain.png", "/listed.png", "/unlisted.png"}) server.file(image, "image/png", "none");

  Program program(false);
  ASSERT_TRUE(program.ready()) << "no socket at " << program.socket;

  // The bundled list is compiled once into the rules store; pages get it when it is ready.
  const auto rules = program.support / "Shield" / "Rules";
  ASSERT_TRUE(TestLoop::runUntil([&] {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(rules, error))
      if (entry.path().filename().string().rfind("ContentRuleList", 0) == 0 && entry.file_size(error) > 0) return true;
    TestLoop::spin(0.2);
    return false;
  }, 120)) << "the bundled list was not compiled";

  // The restored blank tab is an ordinary one: its visits go into the history.
  json tabs = program.ask({{"do", "tabs"}});
  ASSERT_TRUE(tabs["tabs"].is_array() && !tabs["tabs"].empty()) << tabs.dump();
  const std::string id = tabs["tabs"][0]["id"];
  ASSERT_EQ(tabs["tabs"][0]["bench"], false) << tabs.dump();

  json went = program.ask({{"do", "go"}, {"id", id}, {"url", server.url("/harbour")}});
  ASSERT_FALSE(went.contains("error")) << went.dump();
  json waited = program.ask({{"do", "wait"}, {"id", id}, {"seconds", 30}});
  EXPECT_EQ(waited["title"], "Harbour notes") << waited.dump();

  json text = program.ask({{"do", "text"}, {"id", id}});
  EXPECT_NE(text["text"].get<std::string>().find("The tide comes in at noon."), std::string::npos) << text.dump();

  ASSERT_TRUE(TestLoop::runUntil([&] {
    json done = program.ask({{"do", "eval"}, {"id", id}, {"js", "[...document.images].every(i => i.complete)"}});
    if (done["value"] == true) return true;
    TestLoop::spin(0.2);
    return false;
  }, 30));
  EXPECT_GT(server.hits("/plain.png"), 0);
  EXPECT_GT(server.hits("/unlisted.png"), 0) << "an address of this shape is not fetched at all";
  EXPECT_EQ(server.hits("/listed.png"), 0) << "a request to a listed host went out";

  // History is written shortly after the visit.
  const auto historyFile = program.support / "history.json";
  bool remembered = TestLoop::runUntil([&] {
    if (readFile(historyFile).find(server.url("/harbour")) != std::string::npos) return true;
    TestLoop::spin(0.2);
    return false;
  }, 20);
  EXPECT_TRUE(remembered) << readFile(historyFile);
  EXPECT_NE(readFile(historyFile).find("Harbour notes"), std::string::npos);
  EXPECT_TRUE(program.alive());
}

}  // namespace

namespace {

// A page's window.open becomes a tab of its own, right after its opener, shown and loaded.
TEST(Browsing, APageOpeningAWindowGetsATabAfterItsOpener) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  TestServer server;
  server.page("/opener", R"html(<!doctype html><title>Opener</title>
<button id=open style="width:300px;height:200px" onclick="window.open('/child')">Open</button>)html");
  server.page("/child", "<!doctype html><title>Child page</title><p>child</p>");

  Program program;
  ASSERT_TRUE(program.ready()) << "no socket at " << program.socket;
  json tabs = program.ask({{"do", "tabs"}});
  ASSERT_TRUE(tabs["tabs"].is_array() && !tabs["tabs"].empty()) << tabs.dump();
  const std::string opener = tabs["tabs"][0]["id"];
  program.ask({{"do", "go"}, {"id", opener}, {"url", server.url("/opener")}});
  json waited = program.ask({{"do", "wait"}, {"id", opener}, {"seconds", 30}});
  ASSERT_EQ(waited["title"], "Opener") << waited.dump();

  // A real click, so the page may open a window.
  json tapped = program.ask({{"do", "tap"}, {"id", opener}, {"selector", "#open"}});
  ASSERT_EQ(tapped["ok"], true) << tapped.dump();
  json now;
  ASSERT_TRUE(TestLoop::runUntil([&] {
    now = program.ask({{"do", "tabs"}});
    if (now["tabs"].size() == 2 && now["tabs"][1]["title"] == "Child page") return true;
    TestLoop::spin(0.2);
    return false;
  }, 30)) << now.dump();
  EXPECT_EQ(now["tabs"][0]["id"], opener);
  EXPECT_EQ(now["tabs"][1]["active"], true);
  EXPECT_EQ(now["tabs"][1]["url"], server.url("/child"));
  EXPECT_EQ(server.hits("/child"), 1);
}

}  // namespace
