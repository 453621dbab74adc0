#include <gtest/gtest.h>

#include <gio/gio.h>
#include <glibmm.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "TestLoop.h"

namespace tolva {
namespace {

// The real program, started with a link and asked to quit over its bus name, leaves the session on disk.
TEST(TolvaProgram, QuittingWritesTheSessionWithTheOpenedLink) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  std::string probe = "quit" + std::to_string(getpid());
  std::string id = "app.tolva.browser.probe.p" + probe;
  std::string path = "/app/tolva/browser/probe/p" + probe;

  std::vector<std::string> env = Glib::listenv();
  std::vector<std::string> envp;
  for (const auto& name : env)
    if (name != "TOLVA_PROBE") envp.push_back(name + "=" + Glib::getenv(name));
  envp.push_back("TOLVA_PROBE=" + probe);
  Glib::Pid pid = 0;
  Glib::spawn_async("", {TOLVA_TOLVA_EXE, "https://quit.example.test/page"}, envp,
                    Glib::SpawnFlags::DO_NOT_REAP_CHILD, {}, &pid);
  bool exited = false;
  int status = -1;
  Glib::signal_child_watch().connect([&](Glib::Pid, int s) {
    exited = true;
    status = s;
  }, pid);

  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  // Printing is enabled once the current tab holds a page: the link has been opened.
  ASSERT_TRUE(test::TestLoop::runUntil([&] {
    if (exited) return true;
    GVariant* reply = g_dbus_connection_call_sync(bus, id.c_str(), path.c_str(), "org.gtk.Actions", "Describe",
                                                  g_variant_new("(s)", "print"), nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
    gboolean enabled = false;
    if (reply) {
      g_variant_get(reply, "((bg@av))", &enabled, nullptr, nullptr);
      g_variant_unref(reply);
    }
    if (!enabled) test::TestLoop::spin(0.2);
    return static_cast<bool>(enabled);
  }, 60));
  bool asked = false;
  ASSERT_TRUE(test::TestLoop::runUntil([&] {
    if (exited) return true;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, id.c_str(), path.c_str(), "org.gtk.Actions", "Activate",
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
  g_object_unref(bus);
  ASSERT_TRUE(asked) << "the program ended before it could be asked to quit";
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return exited; }, 30));
  EXPECT_EQ(status, 0);

  std::ifstream in(Glib::getenv("XDG_DATA_HOME") + "/Tolva (" + probe + ")/session.json");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("https://quit.example.test/page"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace tolva
