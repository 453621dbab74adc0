#include <gtest/gtest.h>
#include "TolvaPaths.h"

#include <gdk/gdk.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>

#include "BenchClient.h"
#include "TempDir.h"
#include "TestLoop.h"
#include "TestServer.h"
#include "bench/BenchPicture.h"

using nlohmann::json;
using tolva::test::BenchClient;
using tolva::test::TempDir;
using tolva::test::TestLoop;
using tolva::test::TestServer;

namespace {

// The program under test, started in a test run with private folders; stopped with the test.
struct Running {
  TempDir home;
  GPid pid = 0;
  std::filesystem::path socket;

  explicit Running(const std::string& program) {
    std::filesystem::create_directories(home / "data");
    std::filesystem::create_directories(home / "config");
    std::filesystem::create_directories(home / "cache");
    gchar** env = g_get_environ();
    env = g_environ_setenv(env, "XDG_DATA_HOME", (home / "data").c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CONFIG_HOME", (home / "config").c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CACHE_HOME", (home / "cache").c_str(), TRUE);
    env = g_environ_setenv(env, "TOLVA_PROBE", "bench-e2e", TRUE);
    const gchar* argv[] = {program.c_str(), nullptr};
    GError* error = nullptr;
    EXPECT_TRUE(g_spawn_async(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                              &pid, &error))
        << (error ? error->message : "");
    if (error) g_error_free(error);
    g_strfreev(env);
    socket = home / "data" / "Tolva (bench-e2e)" / "bench.sock";
  }
  ~Running() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
      g_spawn_close_pid(pid);
    }
  }
  bool alive() const { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }
  bool ready() { return TestLoop::runUntil([&] { return std::filesystem::exists(socket) || !alive(); }, 60) && alive(); }
  json ask(const json& request) { return BenchClient::ask(socket, request, 60); }
};

const char* page = R"(<!doctype html><title>Drive me</title>
<body style="background:#2a6">
<h1>Drive me</h1>
<input id=who>
<button id=hi onclick="document.getElementById('said').textContent = 'Hello, ' + document.getElementById('who').value">Greet</button>
<p id=said>silence</p>
</body>)";

}  // namespace

TEST(BenchEndToEnd, DrivesARunningBrowserOverItsSocket) {
  TestServer server;
  server.page("/drive", page);
  Running program(TOLVA_BINARY_DIR "/tolva-bench-stage");
  ASSERT_TRUE(program.ready()) << "no socket at " << program.socket;

  json opened = program.ask({{"do", "open"}, {"url", server.url("/drive")}});
  ASSERT_EQ(opened["bench"], true) << opened.dump();
  const std::string id = opened["id"];
  json waited = program.ask({{"do", "wait"}, {"id", id}, {"seconds", 20}});
  EXPECT_EQ(waited["title"], "Drive me") << waited.dump();
  EXPECT_FALSE(waited.contains("timeout"));

  json text = program.ask({{"do", "text"}, {"id", id}});
  EXPECT_EQ(text["text"], "Drive me\n\n Greet\nsilence") << text.dump();
  EXPECT_EQ(program.ask({{"do", "eval"}, {"id", id}, {"js", "6 * 7"}}), json({{"value", 42}}));

  EXPECT_EQ(program.ask({{"do", "type"}, {"id", id}, {"selector", "#who"}, {"text", "script"}}), json({{"ok", true}}));
  EXPECT_EQ(program.ask({{"do", "click"}, {"id", id}, {"selector", "#hi"}}), json({{"ok", true}}));
  EXPECT_EQ(program.ask({{"do", "eval"}, {"id", id}, {"js", "document.getElementById('said').textContent"}}),
            json({{"value", "Hello, script"}}));

  EXPECT_EQ(program.ask({{"do", "probe"}})["history"], false);
  EXPECT_EQ(program.ask({{"do", "ui"}, {"history", true}, {"folded", true}}), json({{"ok", true}}));
  json probed = program.ask({{"do", "probe"}});
  EXPECT_EQ(probed["history"], true);
  EXPECT_EQ(probed["folded"], true);
  EXPECT_EQ(probed["settings"], false);

  // Show the page in the window, then picture the whole window.
  EXPECT_EQ(program.ask({{"do", "select"}, {"id", id}})["active"], true);
  TempDir out;
  const std::string path = (out / "window.png").string();
  json picture = program.ask({{"do", "picture"}, {"path", path}, {"settle", 0.3}});
  ASSERT_EQ(picture["saved"], path) << picture.dump();
  EXPECT_TRUE(picture.contains("page"));
  GdkTexture* texture = gdk_texture_new_from_filename(path.c_str(), nullptr);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(gdk_texture_get_width(texture), picture["pixels"][0].get<int>());
  EXPECT_FALSE(tolva::BenchPicture::blank(texture));
  g_object_unref(texture);

  EXPECT_EQ(program.ask({{"do", "close"}, {"id", "all"}}), json({{"closed", 1}}));
  EXPECT_TRUE(program.alive());
}
