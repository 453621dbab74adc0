#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolva {

class BenchHost;
class BenchRoom;
class BenchServer;

// The automation harness: the socket server, and the interpreter that answers each request on the
// main loop. One per process (shared()); tests may make their own.
class Bench {
 public:
  using Reply = std::function<void(const nlohmann::json&)>;

  Bench();
  ~Bench();
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  static Bench& shared();

  // Serves the browser at "bench.sock" in the support folder (or at the given path). A no-op while
  // running; false with problem() set when the socket cannot be opened.
  bool start(BenchHost& host);
  bool start(BenchHost& host, const std::filesystem::path& socket);
  // Closes the socket and its connections, removes the socket file and closes the bench tabs.
  void stop();
  bool running() const;
  const std::string& problem() const;
  std::filesystem::path socketPath() const;
  // The browser is going away: later requests answer "no browser".
  void forget(BenchHost& host);
  BenchHost* host() const { return host_; }

  // The one entry point for a request; `reply` is called at most once, now or later.
  void handle(const nlohmann::json& request, Reply reply);

  // Names listed in the unknown-command reply, in order.
  static const std::vector<std::string>& listedCommands();
  // The request's time limit in seconds (clamped), and the reply given when it passes.
  static double watchdogLimit(const nlohmann::json& request);
  static nlohmann::json answerLate(double limit);
  static double maxWait() { return 3600.0; }

  // The tab "id" names: a case-insensitive prefix of a tab's identity; outside a test run only bench
  // tabs are found.
  std::optional<std::string> tabFor(const nlohmann::json& request) const;
  static nlohmann::json noTab(const nlohmann::json& request);
  nlohmann::json tabRecord(const std::string& id) const;
  // The same record appended to `out` as JSON text; `active`: whether it is the active tab.
  void writeTabRecord(std::string& out, const std::string& id, bool active) const;

  // Gives a bench tab's page a window to render in: the off-screen room.
  void makeRoom(const std::string& id);
  // makeRoom, then the tab's page; without one, answers "no tab" for the request and gives null.
  struct _WebKitWebView* roomedPage(const std::string& id, const nlohmann::json& request, const Reply& reply);
  BenchRoom& room();
  bool hasRoom() const { return room_ != nullptr; }
  // Calls back with the tab's page once it has a place on a screen and a size there, which WebKit needs
  // to draw it: a window hosts its current tab's page on its next idle turn, any other page goes to the
  // room. Null when the tab is gone; after a few seconds without a size, the page as it is.
  void whenSized(const std::string& id, std::function<void(struct _WebKitWebView*)> then);

  // Request readers: the value when it has the type, else nothing.
  static std::optional<std::string> text(const nlohmann::json& request, const char* key);
  static std::optional<double> number(const nlohmann::json& request, const char* key);
  static std::optional<bool> boolean(const nlohmann::json& request, const char* key);

  // Held weakly by delayed work so it does nothing once the bench is gone.
  std::weak_ptr<int> token() const { return alive_; }
  // Runs work after a delay unless the bench is gone by then.
  void later(unsigned ms, std::function<void()> work);
  // Calls back with the milliseconds since `start` once the main loop next has nothing else to do.
  void whenIdle(double start, std::function<void(double)> then);
  // The monotonic clock the latency reports read, in seconds.
  static double now();

 private:
  void consent(const nlohmann::json& request, const Reply& reply);

  std::unique_ptr<BenchServer> server_;
  BenchHost* host_ = nullptr;
  std::unique_ptr<BenchRoom> room_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tolva
