/*
 * Starts the real program as a separate process and drives it over its socket, as a script would.
 * One tab is opened, read, typed into and clicked, then the window's state is changed and
 * pictured. The steps build on each other: the id from the open reply is used by the later page
 * commands, and the tab has to be selected before the picture can show its page.
 */
#include <gtest/gtest.h>
#include "TolvaPaths.h"

#include <gdk/gdk.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>

#include "BenchClient.h"
#include "ProgramRun.h"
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
struct Running : tolva::test::ProgramRun {
  explicit Running(const std::string& program) : ProgramRun(program, "bench-e2e", false) {}
  json ask(const json& request) { return BenchClient::ask(socket, request, 60); }
};

// The button copies the field's value into the paragraph, so the greeting appears only if both the
// typing and the click reached the page.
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
  // Stops here if the program never got ready, since each later step needs an answer from its
  // socket.
  ASSERT_TRUE(program.ready()) << "no socket at " << program.socket;

  json opened = program.ask({{"do", "open"}, {"url", server.url("/drive")}});
  ASSERT_EQ(opened["bench"], true) << opened.dump();
  const std::string id = opened["id"];
  json waited = program.ask({{"do", "wait"}, {"id", id}, {"seconds", 20}});
  EXPECT_EQ(waited["title"], "Drive me") << waited.dump();
  EXPECT_FALSE(waited.contains("timeout"));

  json text = program.ask({{"do", "text"}, {"id", id}});
  // The input adds no text of its own; the line break between it and the button collapses into the
  // single space before Greet.
  EXPECT_EQ(text["text"], "Drive me\n\n Greet\nsilence") << text.dump();
  EXPECT_EQ(program.ask({{"do", "eval"}, {"id", id}, {"js", "6 * 7"}}), json({{"value", 42}}));

  EXPECT_EQ(program.ask({{"do", "type"}, {"id", id}, {"selector", "#who"}, {"text", "script"}}), json({{"ok", true}}));
  EXPECT_EQ(program.ask({{"do", "click"}, {"id", id}, {"selector", "#hi"}}), json({{"ok", true}}));
  EXPECT_EQ(program.ask({{"do", "eval"}, {"id", id}, {"js", "document.getElementById('said').textContent"}}),
            json({{"value", "Hello, script"}}));

  // Read before the change, so the true below is known to come from the ui command.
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
  // The reply's pixel width must agree with the file actually written.
  EXPECT_EQ(gdk_texture_get_width(texture), picture["pixels"][0].get<int>());
  EXPECT_FALSE(tolva::BenchPicture::blank(texture));
  g_object_unref(texture);

  // Exactly one tab is counted, the one opened above, and the program must outlive its closing.
  EXPECT_EQ(program.ask({{"do", "close"}, {"id", "all"}}), json({{"closed", 1}}));
  EXPECT_TRUE(program.alive());
}
