#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "DisplayConnections.h"
#include "DisplayCrowd.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "ProgramProcesses.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::DisplayConnections;
using tolva::test::DisplayCrowd;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

namespace page_limits_test {

// Starts the program with these settings stored beside its own.
void startWith(LiveTolva& tolva, const json& settings) {
  std::filesystem::create_directories(tolva.run.settingsFile().parent_path());
  json stored = json::object();
  if (std::ifstream in(tolva.run.settingsFile()); in) stored = json::parse(in, nullptr, false);
  stored.update(settings);
  std::ofstream(tolva.run.settingsFile()) << stored.dump();
  tolva.start();
}

json tabWith(LiveTolva& tolva, const std::string& id) {
  for (const auto& tab : LiveTabs::list(tolva))
    if (tab["id"] == id) return tab;
  return json();
}

// With more live pages than the bound, the least recently used tabs sleep and the newest stay awake.
TEST(PageLimits, TabsBeyondTheBoundSleepOldestFirst) {
  TestServer server;
  for (const char* name : {"One", "Two", "Three", "Four"})
    server.page(std::string("/") + name, std::string("<!doctype html><title>") + name + "</title><p>" + name);
  LiveTolva tolva(LiveTolva::probeFor("page-bound"), false);
  startWith(tolva, {{"tabs.awake", 2}});
  ASSERT_TRUE(tolva.ready());
  std::vector<std::string> ids{LiveTabs::loadFirst(tolva, server.url("/One"), "One")};
  for (const char* name : {"Two", "Three", "Four"})
    ids.push_back(LiveTabs::openLoaded(tolva, server.url(std::string("/") + name), name));
  for (const auto& id : ids) ASSERT_FALSE(id.empty());

  json tabs;
  ASSERT_TRUE(tolva.until([&] {
    tabs = LiveTabs::list(tolva);
    return tabWith(tolva, ids[0])["asleep"] == true && tabWith(tolva, ids[1])["asleep"] == true;
  })) << tabs.dump();
  EXPECT_EQ(tabWith(tolva, ids[2])["asleep"], false);
  EXPECT_EQ(tabWith(tolva, ids[3])["asleep"], false);

  // The oldest comes back when chosen, and the one left longest goes instead.
  ASSERT_TRUE(tolva.hands.key("ctrl+1"));
  ASSERT_TRUE(tolva.until([&] { return tabWith(tolva, ids[0])["asleep"] == false; }));
  EXPECT_TRUE(tolva.until([&] { return tabWith(tolva, ids[1])["asleep"] == true && tabWith(tolva, ids[2])["asleep"] == true; }));
  EXPECT_EQ(tabWith(tolva, ids[3])["asleep"], false);
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

// A page that allocates without end is stopped at the limit and shows its failure, the window still takes
// keys, and a reload brings the page back.
TEST(PageLimits, APageOverTheMemoryLimitIsStoppedAndReloads) {
  TestServer server;
  std::atomic<int> visits = 0;
  server.handle("/hungry", [&](const TestServer::Request&) {
    TestServer::Reply reply;
    // The first visit eats memory, yet stops by itself well above the limit, so that a run without a
    // limit tells so rather than taking the machine's memory.
    reply.body = ++visits > 1 ? "<!doctype html><title>Calm</title><p>calm"
                              : "<!doctype html><title>Hungry</title><script>"
                                "const kept = []; let eaten = 0;"
                                "function eat() {"
                                "  for (let i = 0; i < 2; i++) { kept.push(new Uint8Array(8 << 20).fill(7)); eaten += 8; }"
                                "  if (eaten >= 2000) { document.title = 'Full'; return; }"
                                "  setTimeout(eat, 50);"
                                "}"
                                "eat();</script>";
    return reply;
  });
  LiveTolva tolva(LiveTolva::probeFor("page-memory"), false);
  startWith(tolva, {{"pages.memory", 400}});
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/hungry"), "Hungry");
  ASSERT_FALSE(id.empty());

  json seen;
  ASSERT_TRUE(tolva.until([&] {
    seen = tolva.ask({{"do", "wait"}, {"id", id}, {"seconds", 1}});
    return seen.contains("failure") || seen["title"] == "Full";
  })) << seen.dump();
  ASSERT_EQ(seen["failure"], "This page used too much memory") << seen.dump();

  // The person reloads with the keyboard.
  ASSERT_TRUE(tolva.hands.key("ctrl+r"));
  EXPECT_TRUE(tolva.until([&] { return tabWith(tolva, id)["title"] == "Calm"; })) << LiveTabs::list(tolva).dump();
  EXPECT_EQ(visits.load(), 2);
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

// The program's web processes now.
std::vector<pid_t> webProcessesOf(pid_t program) { return tolva::test::descendantsNamed(program, "WebKitWebProces"); }
int webProcesses(pid_t program) { return static_cast<int>(webProcessesOf(program).size()); }

// The most web processes the program had at once while it is watched, counted every 50 ms.
class ProcessPeak {
 public:
  explicit ProcessPeak(pid_t program)
      : thread_([this, program] {
          while (watching_) {
            peak_ = std::max(peak_.load(), webProcesses(program));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        }) {}
  ~ProcessPeak() { stop(); }
  int stop() {
    watching_ = false;
    if (thread_.joinable()) thread_.join();
    return peak_;
  }

 private:
  std::atomic<bool> watching_ = true;
  std::atomic<int> peak_ = 0;
  std::thread thread_;
};

// The private bytes (resident anonymous and swapped) of the program's largest web process now.
double largestWebProcess(pid_t program) {
  double most = 0;
  for (pid_t pid : webProcessesOf(program)) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    double bytes = 0;
    while (std::getline(status, line))
      if (line.rfind("RssAnon:", 0) == 0 || line.rfind("VmSwap:", 0) == 0)
        bytes += std::stod(line.substr(line.find(':') + 1)) * 1024;
    most = std::max(most, bytes);
  }
  return most;
}

// A page that allocates without ever giving its thread back is stopped from outside at the limit: it
// shows its failure with its address in the field, and the window answers meanwhile.
TEST(PageLimits, APageThatNeverYieldsIsStoppedAtTheLimit) {
  TestServer server;
  // It never yields, yet stops by itself at 3 GB, so that a run where nothing stops it tells so rather than
  // taking the machine's memory.
  server.page("/runaway",
              "<!doctype html><title>Runaway</title><script>"
              "setTimeout(() => { const a = []; let eaten = 0;"
              "  while (eaten < 3000) { const b = new ArrayBuffer(10 << 20); const u = new Uint8Array(b);"
              "    for (let j = 0; j < u.length; j += 4096) u[j] = 7; a.push(b); eaten += 10; }"
              "  document.title = 'Full'; }, 300);</script>");
  LiveTolva tolva(LiveTolva::probeFor("page-runaway"), false);
  startWith(tolva, {{"pages.memory", 600}});
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/runaway"), "Runaway");
  ASSERT_FALSE(id.empty());

  std::atomic<bool> watching = true;
  std::atomic<double> peak = 0;
  std::thread sampler([&] {
    while (watching) {
      peak = std::max(peak.load(), largestWebProcess(tolva.run.pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  double slowest = 0;
  json seen;
  const bool ended = tolva.until([&] {
    const auto asked = std::chrono::steady_clock::now();
    tolva.ask({{"do", "probe"}}, 30);
    slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
    seen = tolva.ask({{"do", "wait"}, {"id", id}, {"seconds", 1}});
    return seen.contains("failure") || seen["title"] == "Full";
  });
  watching = false;
  sampler.join();
  std::cout << "runaway page: peak " << peak / (1024 * 1024) << " MB, slowest answer " << slowest << " s\n";
  ASSERT_TRUE(ended) << seen.dump();
  ASSERT_EQ(seen["failure"], "This page used too much memory") << seen.dump();
  // The failure page says the address stays in the field: it does.
  EXPECT_TRUE(tolva.until([&] {
    seen = tolva.ask({{"do", "probe"}}, 30);
    return seen["address"]["text"] == server.url("/runaway");
  })) << seen["address"].dump();
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

// Tabs opened by the dozen through the automation come under the bound as well: the pages alive stay
// few, and the window still takes a new tab and an address typed by hand, its strip naming its tabs.
TEST(PageLimits, ManyTabsOpenedThroughTheAutomationStayUnderTheBound) {
  // The fault showed from the first tab the automation opened; a few more than the bound show the bound.
  constexpr int bound = 4, opened = 16;
  TestServer server;
  for (int i = 0; i < opened; ++i)
    server.page("/p" + std::to_string(i), "<!doctype html><title>Page " + std::to_string(i) + "</title><p>" +
                                             std::to_string(i));
  server.page("/typed", "<!doctype html><title>Typed</title><p>typed");
  LiveTolva tolva(LiveTolva::probeFor("page-many"), false);
  startWith(tolva, {{"tabs.awake", bound}});
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::first(tolva).empty());
  for (int i = 0; i < opened; ++i)
    ASSERT_TRUE(tolva.ask({{"do", "open"}, {"url", server.url("/p" + std::to_string(i))}}).contains("id")) << i;

  // The active tab, the engine's spare process and the bound's own: a few beside the bound at most.
  int processes = 0;
  EXPECT_TRUE(tolva.until([&] { return (processes = webProcesses(tolva.run.pid)) <= bound + 2; }))
      << processes << " web processes";

  ASSERT_TRUE(tolva.hands.key("ctrl+t"));
  ASSERT_TRUE(tolva.until([&] { return tolva.ask({{"do", "probe"}}, 10)["address"]["focused"] == true; }, 20));
  ASSERT_TRUE(tolva.hands.type(server.url("/typed")));
  ASSERT_TRUE(tolva.hands.key("Return"));
  json tabs;
  ASSERT_TRUE(tolva.until([&] {
    tabs = LiveTabs::list(tolva);
    for (const auto& tab : tabs)
      if (tab["active"] == true) return tab["title"] == "Typed";
    return false;
  })) << tolva.ask({{"do", "probe"}}, 10)["address"].dump();

  // The strip names the tabs it shows by their titles, or by their addresses while they have none; narrowed
  // to the compact face by their number, a pill shows its title's first letter instead, or a dot while it has
  // none (never a digit of the address 127.0.0.1).
  std::set<std::string> titles;
  std::vector<std::string> untitled;
  for (const auto& tab : LiveTabs::list(tolva)) {
    const std::string title = tab["title"], url = tab["url"];
    if (!title.empty()) titles.insert(title);
    else if (!url.empty()) untitled.push_back(url.substr(url.rfind('/')));
  }
  auto named = [&](const std::string& text) {
    if (titles.count(text)) return true;
    for (const auto& path : untitled)
      if (text.size() > path.size() && text.compare(text.size() - path.size(), path.size(), path) == 0) return true;
    return false;
  };
  auto shownRight = [&](const json& item) {
    if (item["frame"][2].get<int>() >= 80) return named(item["text"]);
    const std::string letter = item["text"];
    if (letter == "\u2022") return true;
    for (const auto& title : titles)
      if (title.rfind(letter, 0) == 0) return true;
    return false;
  };
  json seen;
  EXPECT_TRUE(tolva.until([&] {
    seen = tolva.ask({{"do", "probe"}}, 10);
    int pills = 0;
    for (const auto& item : seen["list"]) {
      if (item["kind"] != "pill") continue;
      ++pills;
      if (!shownRight(item)) return false;
    }
    return pills > 0;
  }, 20)) << seen["list"].dump();
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

// A person opens a hundred tabs as fast as they type, waiting for none: every Ctrl+T makes its tab, every
// address comes out as typed, the pages alive and the web processes never pass the bound (the least
// recently used sleep before another process starts, and give up their process at once), and the tab on
// screen loads.
TEST(PageLimits, AHundredTabsOpenedQuicklyAllExistAndTheShownOneLoads) {
  constexpr int opened = 100;
  TestServer server;
  for (int i = 0; i < opened; ++i)
    server.page("/n" + std::to_string(i), "<!doctype html><title>Page " + std::to_string(i) + "</title><p>" +
                                             std::to_string(i));
  LiveTolva tolva(LiveTolva::probeFor("page-hundred"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::first(tolva).empty());
  const int bound = 50;  // "tabs.awake" unset

  // The web processes, counted all along: the engine's spare beside the bound at most.
  ProcessPeak processes(tolva.run.pid);
  int most = 0;
  for (int i = 0; i < opened; ++i) {
    ASSERT_TRUE(tolva.hands.key("ctrl+t"));
    // Without the host: the field makes it http, as a person would leave it out.
    ASSERT_TRUE(tolva.hands.run({"type", "--delay", "15", server.url("/n" + std::to_string(i)).substr(7)}));
    ASSERT_TRUE(tolva.hands.key("Return"));
    // A tab whose page waits its turn to start holds no page yet.
    int awake = 0;
    for (const auto& tab : LiveTabs::list(tolva))
      awake += tab["asleep"] == false && tab["waiting"] == false && !tab["url"].get<std::string>().empty();
    most = std::max(most, awake);
  }

  // The first Ctrl+T keeps to the blank tab of the start. The last tab is there from its Ctrl+T on; its
  // address comes once the window has taken the Return typed after it, which a busy machine may hold back.
  json tabs;
  std::set<std::string> addresses;
  auto allThere = [&] {
    for (int i = 0; i < opened; ++i)
      if (!addresses.count(server.url("/n" + std::to_string(i)))) return false;
    return true;
  };
  EXPECT_TRUE(tolva.until([&] {
    tabs = LiveTabs::list(tolva);
    addresses.clear();
    for (const auto& tab : tabs) addresses.insert(tab["url"].get<std::string>());
    return tabs.size() == opened && allThere();
  })) << tabs.size() << " tabs";
  for (int i = 0; i < opened; ++i) EXPECT_TRUE(addresses.count(server.url("/n" + std::to_string(i)))) << i;
  EXPECT_TRUE(tolva.until([&] {
    for (const auto& tab : LiveTabs::list(tolva))
      if (tab["active"] == true) return tab["title"] == "Page " + std::to_string(opened - 1);
    return false;
  })) << LiveTabs::list(tolva).dump();
  EXPECT_LE(most, bound) << "pages alive at once";
  EXPECT_LE(processes.stop(), bound + 1) << "web processes at once";
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

// A page whose process the display has no room for fails alone, with its failure page, and the program
// goes on; once the display has room again, a reload brings the page.
TEST(PageLimits, APageTheDisplayHasNoRoomForFailsAlone) {
  TestServer server;
  server.page("/late", "<!doctype html><title>Late</title><p>late");
  LiveTolva tolva(LiveTolva::probeFor("page-crowd"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::first(tolva).empty());
  ASSERT_TRUE(tolva.hands.key("ctrl+t"));
  ASSERT_TRUE(tolva.until([&] { return tolva.ask({{"do", "probe"}}, 10)["address"]["focused"] == true; }, 20));
  ASSERT_TRUE(tolva.hands.type(server.url("/late")));

  DisplayCrowd crowd(tolva.screen.name());
  ASSERT_GT(crowd.size(), 0u);
  ASSERT_TRUE(crowd.press("Return"));
  json seen;
  std::string id;
  ASSERT_TRUE(tolva.until([&] {
    for (const auto& tab : LiveTabs::list(tolva))
      if (tab["active"] == true) id = tab["id"];
    if (id.empty()) return false;
    seen = tolva.ask({{"do", "wait"}, {"id", id}, {"seconds", 1}});
    return seen.contains("failure");
  })) << seen.dump() << tolva.crashLog();
  EXPECT_EQ(seen["failure"], "This page couldn't start") << seen.dump();

  crowd.leave();
  ASSERT_TRUE(tolva.hands.key("ctrl+r"));
  EXPECT_TRUE(tolva.until([&] { return tabWith(tolva, id)["title"] == "Late"; })) << LiveTabs::list(tolva).dump();
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

// Loads in a tab whose page lives open no connection to the display: whether it has room for a page's
// process is asked over the window's own.
TEST(PageLimits, LoadsOpenNoDisplayConnection) {
  constexpr int loads = 10;
  TestServer server;
  for (int i = 0; i <= loads; ++i)
    server.page("/l" + std::to_string(i), "<!doctype html><title>Load " + std::to_string(i) + "</title><p>" +
                                             std::to_string(i));
  LiveTolva tolva(LiveTolva::probeFor("page-slots"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/l0"), "Load 0");
  ASSERT_FALSE(id.empty());

  DisplayConnections connections(tolva.screen.name());
  ASSERT_TRUE(connections.watching());
  for (int i = 1; i <= loads; ++i) ASSERT_TRUE(LiveTabs::load(tolva, id, server.url("/l" + std::to_string(i)), "Load " + std::to_string(i))) << i;
  EXPECT_EQ(connections.opened(), 0);
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

// A busy machine around the program: its threads and the web processes it starts run on the cores this test
// may use but the first (all of them when there is one), beside three shell loops that never rest on each
// of those cores, at its own priority; the display and the keys stay where they were, as a person's keyboard
// does not wait for the browser. The loops end with the object.
class BusyCores {
 public:
  explicit BusyCores(pid_t program) {
    cpu_set_t mine, used;
    CPU_ZERO(&used);
    if (::sched_getaffinity(0, sizeof(mine), &mine) != 0) return;
    std::vector<int> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &mine)) cores.push_back(cpu);
    if (cores.size() > 1) cores.erase(cores.begin());
    for (int cpu : cores) CPU_SET(cpu, &used);
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(program) + "/task", ec))
      ::sched_setaffinity(std::atoi(task.path().filename().c_str()), sizeof(used), &used);
    for (int cpu : cores)
      for (int i = 0; i < 3; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
          cpu_set_t one;
          CPU_ZERO(&one);
          CPU_SET(cpu, &one);
          ::sched_setaffinity(0, sizeof(one), &one);
          ::execlp("sh", "sh", "-c", "while :; do :; done", static_cast<char*>(nullptr));
          ::_exit(127);
        }
        if (pid > 0) loops_.push_back(pid);
      }
  }
  ~BusyCores() {
    for (pid_t pid : loops_) ::kill(pid, SIGKILL);
    for (pid_t pid : loops_) ::waitpid(pid, nullptr, 0);
  }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;
  std::size_t size() const { return loops_.size(); }

 private:
  std::vector<pid_t> loops_;
};

// Three hundred tabs typed as fast as a person types, pausing now and then, on a busy machine: every key
// lands where it was typed (each Ctrl+T makes its tab, each address comes out whole), the web processes
// stay within the bound at every moment (counted every 50 ms, the engine's spare beside it) and none outlives
// its page, the tab on screen loads, and the window still takes keys afterwards: a new tab with a typed
// address, and Ctrl+Shift+S moving the tabs into the sidebar.
TEST(PageLimits, ThreeHundredTabsTypedBesideBusyWorkAllExistAndTheWindowStillTakesKeys) {
  constexpr int opened = 300;
  const int bound = 50;  // "tabs.awake" unset
  TestServer server;
  for (int i = 0; i < opened; ++i)
    server.page("/n" + std::to_string(i), "<!doctype html><title>Page " + std::to_string(i) + "</title><p>" +
                                             std::to_string(i));
  server.page("/after", "<!doctype html><title>After</title><p>after");
  LiveTolva tolva(LiveTolva::probeFor("page-busy"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::first(tolva).empty());

  BusyCores busy(tolva.run.pid);
  ASSERT_GT(busy.size(), 0u);
  std::atomic<int> over = 0;
  std::atomic<bool> watching = true;
  std::atomic<int> peak = 0;
  std::thread sampler([&] {
    while (watching) {
      const int now = webProcesses(tolva.run.pid);
      peak = std::max(peak.load(), now);
      if (now > bound + 1) ++over;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  for (int i = 0; i < opened; ++i) {
    ASSERT_TRUE(tolva.hands.key("ctrl+t"));
    ASSERT_TRUE(tolva.hands.run({"type", "--delay", "12", server.url("/n" + std::to_string(i)).substr(7)}));
    ASSERT_TRUE(tolva.hands.key("Return"));
    // Now and then a pause, as a person takes one and as keys come on a busy machine: starts run between.
    if (i % 5 == 4) std::this_thread::sleep_for(std::chrono::seconds(1));
  }

  // The first Ctrl+T keeps to the blank tab of the start. The last tabs' addresses come once the window
  // has taken the Returns typed after them, which the busy loops may hold back.
  json tabs;
  std::set<std::string> addresses;
  std::string missing;
  EXPECT_TRUE(tolva.until([&] {
    tabs = LiveTabs::list(tolva);
    addresses.clear();
    for (const auto& tab : tabs) addresses.insert(tab["url"].get<std::string>());
    missing.clear();
    for (int i = 0; i < opened; ++i)
      if (!addresses.count(server.url("/n" + std::to_string(i)))) missing += " /n" + std::to_string(i);
    return tabs.size() == opened && missing.empty();
  })) << tabs.size() << " tabs";
  std::string typed;
  for (const auto& address : addresses)
    if (address.rfind(server.url("/n"), 0) != 0) typed += " " + address;
  EXPECT_EQ(missing, "") << "addresses not typed whole; came out instead:" << typed;
  EXPECT_TRUE(tolva.until([&] {
    for (const auto& tab : LiveTabs::list(tolva))
      if (tab["active"] == true) return tab["title"] == "Page " + std::to_string(opened - 1);
    return false;
  })) << LiveTabs::list(tolva).dump().substr(0, 2000);

  // The keys still work: a new tab takes a typed address, and Ctrl+Shift+S puts the tabs in the sidebar.
  ASSERT_TRUE(tolva.hands.key("ctrl+t"));
  ASSERT_TRUE(tolva.hands.run({"type", "--delay", "12", server.url("/after").substr(7)}));
  ASSERT_TRUE(tolva.hands.key("Return"));
  EXPECT_TRUE(tolva.until([&] { return server.hits("/after") > 0; })) << "the address typed afterwards";
  ASSERT_TRUE(tolva.hands.key("ctrl+shift+s"));
  EXPECT_TRUE(tolva.until([&] {
    for (const auto& item : tolva.probe().value("list", json::array()))
      if (item["kind"] == "row") return true;
    return false;
  })) << "Ctrl+Shift+S afterwards";
  watching = false;
  sampler.join();
  // Once the pages have settled, every web process holds a page alive: none lives on for a page that went
  // (the engine's spare beside them).
  int alive = 0, processes = 0;
  EXPECT_TRUE(tolva.until([&] {
    alive = 0;
    for (const auto& tab : LiveTabs::list(tolva))
      alive += tab["asleep"] == false && tab["waiting"] == false && !tab["url"].get<std::string>().empty();
    processes = webProcesses(tolva.run.pid);
    return processes <= alive + 1;
  })) << processes << " web processes for " << alive << " pages alive";
  std::fprintf(stderr, "web processes at most %d; %d for %d pages alive at the end\n", peak.load(), processes, alive);
  EXPECT_EQ(over.load(), 0) << "samples over the bound; most web processes at once: " << peak.load();
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

}  // namespace page_limits_test
