#include <gtest/gtest.h>
#include "TolvaPaths.h"

#include <gio/gio.h>
#include <glibmm.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "TestLoop.h"
#include "TestServer.h"

namespace tolva {
namespace {

// The real program under a probe name of its own, started with one link and watched until it ends.
struct Program {
  std::string probe;
  std::string id;
  std::string path;
  Glib::Pid pid = 0;
  bool exited = false;
  int status = -1;
  GDBusConnection* bus = nullptr;

  Program(const std::string& name, const std::string& link)
      : probe(name + std::to_string(getpid())),
        id("app.tolva.browser.probe.p" + probe),
        path("/app/tolva/browser/probe/p" + probe) {
    std::vector<std::string> envp;
    for (const auto& variable : Glib::listenv())
      if (variable != "TOLVA_PROBE") envp.push_back(variable + "=" + Glib::getenv(variable));
    envp.push_back("TOLVA_PROBE=" + probe);
    Glib::spawn_async("", {TOLVA_TOLVA_EXE, link}, envp, Glib::SpawnFlags::DO_NOT_REAP_CHILD, {}, &pid);
    Glib::signal_child_watch().connect([this](Glib::Pid, int s) {
      exited = true;
      status = s;
    }, pid);
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  }
  ~Program() {
    if (!exited) kill(pid, SIGKILL);
    test::TestLoop::runUntil([&] { return exited; }, 10);
    if (bus) g_object_unref(bus);
  }

  // Whether the named menu action is enabled now (false while the program is not on the bus yet).
  bool enabled(const char* action) const {
    GVariant* reply = g_dbus_connection_call_sync(bus, id.c_str(), path.c_str(), "org.gtk.Actions", "Describe",
                                                  g_variant_new("(s)", action), nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
    gboolean on = false;
    if (reply) {
      g_variant_get(reply, "((bg@av))", &on, nullptr, nullptr);
      g_variant_unref(reply);
    }
    return on;
  }
  // Waits until the action is enabled; false when the program ended first or it never was.
  bool awaitEnabled(const char* action) {
    test::TestLoop::runUntil([&] {
      if (exited || enabled(action)) return true;
      test::TestLoop::spin(0.2);
      return false;
    }, 60);
    return !exited && enabled(action);
  }

  std::string stored(const std::string& file) const {
    std::ifstream in(Glib::getenv("XDG_DATA_HOME") + "/Tolva (" + probe + ")/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// Asked to quit over its bus name, the program leaves the session on disk.
TEST(TolvaProgram, QuittingWritesTheSessionWithTheOpenedLink) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  Program program("quit", "https://quit.example.test/page");
  ASSERT_NE(program.bus, nullptr);
  // Printing is enabled once the current tab holds a page: the link has been opened.
  ASSERT_TRUE(program.awaitEnabled("print"));
  bool asked = false;
  ASSERT_TRUE(test::TestLoop::runUntil([&] {
    if (program.exited) return true;
    GVariant* reply = g_dbus_connection_call_sync(
        program.bus, program.id.c_str(), program.path.c_str(), "org.gtk.Actions", "Activate",
        g_variant_new("(sava{sv})", "quit", nullptr, nullptr), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000,
        nullptr, nullptr);
    if (reply) {
      g_variant_unref(reply);
      asked = true;
      return true;
    }
    test::TestLoop::spin(0.2);
    return false;
  }, 60));
  ASSERT_TRUE(asked) << "the program ended before it could be asked to quit";
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return program.exited; }, 30));
  EXPECT_EQ(program.status, 0);
  std::string session = program.stored("session.json");
  EXPECT_NE(session.find("https://quit.example.test/page"), std::string::npos) << session;
}

// The signals a desktop session or a terminal sends end the program the way its Quit item does: it exits
// normally and what was still waiting to be written (the session, the history) is on disk.
TEST(TolvaProgram, TerminationSignalsQuitAndWriteWhatIsPending) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    test::TestServer server;
    // The first page moves on by itself. The engine asks the program about the move only after it has
    // reported the first page finished, so once the second page is asked for, that visit is recorded.
    server.page("/", "<title>First</title><script>onload = () => setTimeout(() => location = '/second', 0)</script>");
    server.page("/second", "<title>Second</title><p>second");
    Program program("signal" + std::to_string(number) + "at", server.url("/"));
    ASSERT_NE(program.bus, nullptr);
    ASSERT_TRUE(test::TestLoop::runUntil([&] { return program.exited || server.hits("/second") > 0; }, 60));
    ASSERT_FALSE(program.exited) << number;
    kill(program.pid, number);
    ASSERT_TRUE(test::TestLoop::runUntil([&] { return program.exited; }, 30)) << number;
    EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0)
        << "signal " << number << ", wait status " << program.status;
    std::string session = program.stored("session.json");
    EXPECT_NE(session.find("127.0.0.1:" + std::to_string(server.port())), std::string::npos)
        << number << ": " << session;
    std::string history = program.stored("history.json");
    EXPECT_NE(history.find("127.0.0.1:" + std::to_string(server.port())), std::string::npos)
        << number << ": " << history;
  }
}

}  // namespace
}  // namespace tolva
