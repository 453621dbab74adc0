#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

// "resize" walks the real window to the size asked for; the probe then finds the window at that size,
// its top-left corner where it was.
TEST(WindowCommands, ResizeWalksTheWindowToTheSizeAskedFor) {
  LiveTolva tolva(LiveTolva::probeFor("resize"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return tolva.window().has_value(); }, 30));
  for (const auto& [width, height] : {std::pair{900, 650}, std::pair{1000, 700}}) {
    const json resized = tolva.ask({{"do", "resize"}, {"width", width}, {"height", height}, {"steps", 3}});
    EXPECT_EQ(resized["size"], json::array({width, height})) << resized.dump();
    EXPECT_TRUE(resized["lights"].is_array()) << resized.dump();
    bool seen = false;
    const json probed = tolva.ask({{"do", "probe"}});
    for (const auto& shown : probed["windows"])
      if (shown["frame"].is_array() && shown["frame"][2] == width && shown["frame"][3] == height) seen = true;
    EXPECT_TRUE(seen) << "no window of " << width << " x " << height << ": " << probed["windows"].dump();
  }
}

// "window" finds the main window in place and sends nothing.
TEST(WindowCommands, WindowFindsTheMainWindowThere) {
  LiveTolva tolva(LiveTolva::probeFor("window"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return tolva.window().has_value(); }, 30));
  EXPECT_EQ(tolva.ask({{"do", "window"}}), json({{"window", "there"}}));
}

// "pages" puts every window of the browser off the screens while the bench pages keep working, and
// brings the main window back where it was.
TEST(WindowCommands, PagesPutsTheWindowsOffTheScreensAndBack) {
  LiveTolva tolva(LiveTolva::probeFor("pages"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return tolva.window().has_value(); }, 30));
  const auto mainFrame = [&] {
    for (const auto& shown : json(tolva.ask({{"do", "probe"}})["windows"]))
      if (shown.value("kind", "") == "GtkApplicationWindow") return shown["frame"];
    return json();
  };
  const json before = mainFrame();
  ASSERT_TRUE(before.is_array()) << tolva.ask({{"do", "probe"}})["windows"].dump();
  for (int twice = 0; twice < 2; ++twice) EXPECT_EQ(tolva.ask({{"do", "pages"}, {"on", true}}), json({{"pages", true}}));
  const json away = mainFrame();
  ASSERT_TRUE(away.is_array());
  EXPECT_LE(away[0].get<int>() + away[2].get<int>(), 0) << away.dump();
  // The room window is made once and stays.
  int rooms = 0;
  for (const auto& shown : json(tolva.ask({{"do", "probe"}})["windows"]))
    if (shown.value("level", 0) == -1) ++rooms;
  EXPECT_EQ(rooms, 1);
  TestServer server;
  server.page("/off", "<!doctype html><title>Off</title>");
  const json opened = tolva.ask({{"do", "open"}, {"url", server.url("/off")}});
  ASSERT_TRUE(opened.contains("id")) << opened.dump();
  EXPECT_EQ(tolva.ask({{"do", "wait"}, {"id", opened["id"]}, {"seconds", 20}})["title"], "Off");

  EXPECT_EQ(tolva.ask({{"do", "pages"}, {"on", false}}), json({{"pages", false}}));
  EXPECT_TRUE(tolva.until([&] { return mainFrame() == before; }, 10)) << mainFrame().dump();
}

// "place" moves a tab of the current space by its short id, on its own side of the pinned group; an id
// that is not exactly a tab's short id, or a missing index, is refused.
TEST(WindowCommands, PlaceMovesATabByItsShortID) {
  TestServer server;
  LiveTolva tolva(LiveTolva::probeFor("place"), false);
  std::filesystem::create_directories(tolva.run.support);
  json tabs = json::array();
  for (const char* name : {"A", "B", "C"}) {
    server.page(std::string("/") + name, std::string("<!doctype html><title>") + name + "</title>");
    tabs.push_back({{"url", server.url(std::string("/") + name)}, {"title", name}});
  }
  std::ofstream(tolva.run.support / "session.json") << json{{"tabs", tabs}, {"active", 0}}.dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  const auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& tab : json(tolva.ask({{"do", "tabs"}})["tabs"])) out.push_back(tab.value("id", ""));
    return out;
  };
  ASSERT_TRUE(tolva.until([&] { return ids().size() == 3; }, 30));
  const auto start = ids();
  const std::string first = start[0];

  EXPECT_EQ(tolva.ask({{"do", "place"}, {"id", first}, {"to", 2}}), json({{"at", 2}}));
  EXPECT_EQ(ids(), (std::vector<std::string>{start[1], start[2], first}));
  // The number of tabs is no place: nothing moves.
  EXPECT_EQ(tolva.ask({{"do", "place"}, {"id", first}, {"to", 3}}), json({{"at", 2}}));
  EXPECT_EQ(tolva.ask({{"do", "place"}, {"id", first}, {"to", 0}}), json({{"at", 0}}));
  EXPECT_EQ(ids(), start);

  std::string upper = first;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string refusal = "place needs a tab id and an index";
  std::vector<json> wrong = {{{"do", "place"}, {"to", 1}},
                             {{"do", "place"}, {"id", first}},
                             {{"do", "place"}, {"id", first}, {"to", 1.5}},
                             {{"do", "place"}, {"id", first.substr(0, 7)}, {"to", 1}},
                             {{"do", "place"}, {"id", first + "0"}, {"to", 1}},
                             {{"do", "place"}, {"id", "00000000"}, {"to", 1}}};
  // An id of digits alone reads the same in capitals.
  if (upper != first) wrong.push_back({{"do", "place"}, {"id", upper}, {"to", 1}});
  for (const auto& request : wrong) EXPECT_EQ(tolva.ask(request), json({{"error", refusal}})) << request.dump();
}
