#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "ProgramProcesses.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::descendantsNamed;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

namespace failure_pages_test {

// A server that takes connections and never answers: a load there stays under way until something ends it.
class Unanswering {
 public:
  Unanswering() {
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
  ~Unanswering() { ::close(socket_); }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int socket_ = -1;
  unsigned port_ = 0;
};

// The load-failure page as drawn: its texts, top to bottom; empty while none is shown.
json failurePage(LiveTolva& tolva) {
  const json seen = tolva.probe();
  return seen.contains("failurePage") ? seen["failurePage"] : json::array();
}

bool shows(const json& labels, const std::string& text) {
  for (const auto& label : labels)
    if (label.is_string() && label.get<std::string>().find(text) != std::string::npos) return true;
  return false;
}

// Tolva started with these settings on top of the test's own.
void startWith(LiveTolva& tolva, const json& settings) {
  std::filesystem::create_directories(tolva.run.settingsFile().parent_path());
  json stored = json::object();
  if (std::ifstream in(tolva.run.settingsFile()); in) stored = json::parse(in, nullptr, false);
  stored.update(settings);
  std::ofstream(tolva.run.settingsFile()) << stored.dump();
  tolva.start();
}

// What a person reads, in each language.
struct Words {
  const char* tongue;
  const char* cutOffTitle;
  const char* memoryTitle;
  const char* restrictedTitle;
  const char* tryAgain;
  const char* shots;
};

class FailureWords : public ::testing::TestWithParam<Words> {};

}  // namespace failure_pages_test

using namespace failure_pages_test;

// An address on a port kept for other services, typed into the field or followed from a link: the tab
// shows its failure page, says so in its title, and the field opens on the address for correction.
TEST_P(FailureWords, ARestrictedPortTypedOrFollowedShowsItsFailureAndTheField) {
  const Words& words = GetParam();
  TestServer server;
  server.page("/links", "<!doctype html><title>Links</title>"
                        "<a id=nine href='http://127.0.0.1:9/' style='font-size:40px'>port nine</a>");
  LiveTolva tolva(LiveTolva::probeFor(std::string("restricted-port-") + words.tongue), false);
  startWith(tolva, {{"tongue", words.tongue}});
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/links"), "Links");
  ASSERT_FALSE(id.empty());
  const std::string nine = "http://127.0.0.1:9/";
  const std::string title = words.restrictedTitle;

  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+l"));
  ASSERT_TRUE(tolva.until([&] { return tolva.probe()["address"]["focused"] == true; }));
  ASSERT_TRUE(tolva.hands.type("127.0.0.1:9"));
  ASSERT_TRUE(tolva.hands.key("Return"));
  json labels;
  ASSERT_TRUE(tolva.until([&] { return !(labels = failurePage(tolva)).empty(); })) << tolva.probe().dump();
  EXPECT_EQ(labels[0], title) << labels.dump();
  json field;
  EXPECT_TRUE(tolva.until([&] {
    field = tolva.probe()["address"];
    return field["text"] == nine && field["focused"] == true;
  })) << field.dump();
  EXPECT_EQ(tolva.ask({{"do", "wait"}, {"id", id}, {"seconds", 10}})["failure"], title);
  tolva.shot(std::string("pages-failure-restricted-port-") + words.shots);

  ASSERT_TRUE(tolva.hands.key("Escape"));
  ASSERT_TRUE(LiveTabs::load(tolva, id, server.url("/links"), "Links"));
  ASSERT_TRUE(failurePage(tolva).empty());
  ASSERT_TRUE(LiveTabs::clickElement(tolva, id, "nine"));
  ASSERT_TRUE(tolva.until([&] { return !(labels = failurePage(tolva)).empty(); })) << tolva.probe().dump();
  EXPECT_EQ(labels[0], title) << labels.dump();
  EXPECT_TRUE(tolva.until([&] {
    field = tolva.probe()["address"];
    return field["text"] == nine && field["focused"] == true;
  })) << field.dump();
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

// The network process ends while a page loads: the failure page says the load was cut off and what to
// do, in the person's language, and the tab is named by it; the engine's number only follows.
TEST_P(FailureWords, ALoadCutOffSaysWhatHappenedAndWhatToDo) {
  const Words& words = GetParam();
  TestServer server;
  server.page("/home", "<!doctype html><title>Home</title><p>home");
  Unanswering silent;
  LiveTolva tolva(LiveTolva::probeFor(std::string("cut-off-") + words.tongue), false);
  startWith(tolva, {{"tongue", words.tongue}});
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/home"), "Home");
  ASSERT_FALSE(id.empty());

  tolva.ask({{"do", "go"}, {"id", id}, {"url", silent.url("/never")}});
  ASSERT_TRUE(tolva.until([&] { return LiveTabs::list(tolva)[0]["loading"] == true; }));
  const auto network = descendantsNamed(tolva.run.pid, "WebKitNetwork");
  ASSERT_FALSE(network.empty());
  for (pid_t pid : network) ::kill(pid, SIGKILL);

  json labels;
  ASSERT_TRUE(tolva.until([&] { return !(labels = failurePage(tolva)).empty(); })) << tolva.probe().dump();
  EXPECT_EQ(labels[0], std::string(words.cutOffTitle)) << labels.dump();
  EXPECT_TRUE(labels.size() > 1 && shows(json::array({labels[1]}), words.tryAgain)) << labels.dump();
  EXPECT_EQ(LiveTabs::list(tolva)[0]["title"], std::string(words.cutOffTitle));
  tolva.shot(std::string("pages-failure-cut-off-") + words.shots);
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

// A page stopped for its memory says what happened and what to do, with no number of the program's own.
TEST_P(FailureWords, APageStoppedForItsMemorySaysWhatToDo) {
  const Words& words = GetParam();
  TestServer server;
  server.page("/page", "<!doctype html><title>Page</title><p>page");
  LiveTolva tolva(LiveTolva::probeFor(std::string("memory-words-") + words.tongue), false);
  // Every page is over a limit of one megabyte.
  startWith(tolva, {{"tongue", words.tongue}, {"pages.memory", 1}});
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::first(tolva);
  ASSERT_FALSE(id.empty());
  tolva.ask({{"do", "go"}, {"id", id}, {"url", server.url("/page")}});
  json labels;
  ASSERT_TRUE(tolva.until([&] { return !(labels = failurePage(tolva)).empty(); })) << tolva.probe().dump();
  EXPECT_EQ(labels[0], std::string(words.memoryTitle)) << labels.dump();
  EXPECT_TRUE(labels.size() > 1 && shows(json::array({labels[1]}), words.tryAgain)) << labels.dump();
  // Nowhere in the window, the card under the address field included.
  const json everyLabel = tolva.ask({{"do", "probe"}, {"labels", true}})["labels"];
  ASSERT_TRUE(shows(everyLabel, words.memoryTitle)) << everyLabel.dump();
  EXPECT_FALSE(shows(everyLabel, "1300")) << everyLabel.dump();
  tolva.shot(std::string("pages-failure-memory-") + words.shots);
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

INSTANTIATE_TEST_SUITE_P(Languages, FailureWords,
                         ::testing::Values(Words{"en", "The page stopped loading", "This page used too much memory",
                                                 "This address can't be opened", "Try Again", "en"},
                                           Words{"ru", "Страница перестала загружаться",
                                                 "Страница заняла слишком много памяти", "Этот адрес открыть нельзя",
                                                 "Повторить", "ru"}),
                         [](const auto& info) { return std::string(info.param.shots); });
