#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "ScreenGrab.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::ScreenGrab;
using tolva::test::TestServer;

namespace passwords_panel_test {

// Where a label with this text is drawn, once it is.
json labelFrame(LiveTolva& tolva, const std::string& text) {
  json frame;
  tolva.until([&] {
    json seen = tolva.ask({{"do", "probe"}, {"labelFrames", true}}, 30);
    if (!seen.is_object() || !seen["labelFrames"].is_array()) return false;
    for (const auto& label : seen["labelFrames"])
      if (label.value("text", "") == text) frame = label["frame"];
    return frame.is_array() && frame.size() == 4 && frame[2].get<int>() > 0;
  }, 20);
  return frame;
}

}  // namespace passwords_panel_test

using namespace passwords_panel_test;

// A login typed into the passwords panel by hand makes a site row that starts with the site's tile (its
// letter on a faint square, no icon being kept for it) just before the host, as the history's rows do.
TEST(PasswordsPanel, ASiteRowStartsWithTheSitesTile) {
  TestServer server;
  server.page("/", "<!doctype html><title>Page</title><p>Text");
  struct Language {
    const char* tongue;
    const char* add;
    const char* save;
  };
  for (const Language& language : {Language{"en", "Add", "Save"}, Language{"ru", "Добавить", "Сохранить"}}) {
    SCOPED_TRACE(language.tongue);
    LiveTolva tolva(LiveTolva::probeFor(std::string("passwords-tile-") + language.tongue), false);
    std::filesystem::create_directories(tolva.run.settingsFile().parent_path());
    std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}, {"tongue", language.tongue}}.dump();
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/"), "Page").empty());
    ASSERT_TRUE(tolva.clickPage());
    ASSERT_TRUE(tolva.hands.key("ctrl+alt+l"));
    const json add = labelFrame(tolva, language.add);
    ASSERT_TRUE(add.is_array());
    ASSERT_TRUE(tolva.clickIn(add));
    ASSERT_TRUE(labelFrame(tolva, language.save).is_array());
    ASSERT_TRUE(tolva.hands.type("alpha.example"));
    ASSERT_TRUE(tolva.hands.key("Tab"));
    ASSERT_TRUE(tolva.hands.type("ann"));
    ASSERT_TRUE(tolva.hands.key("Tab"));
    ASSERT_TRUE(tolva.hands.type("secret"));
    ASSERT_TRUE(tolva.hands.key("Return"));
    const json host = labelFrame(tolva, "alpha.example");
    ASSERT_TRUE(host.is_array()) << tolva.probe().dump();
    tolva.shot(std::string("looks-passwords-sites-") + language.tongue);

    auto at = tolva.origin();
    ASSERT_TRUE(at);
    const int hostX = at->first + host[0].get<int>();
    const int middle = at->second + host[1].get<int>() + host[3].get<int>() / 2;
    // The ground of the row in its left margin, and the square just before the host.
    auto ground = ScreenGrab::take(tolva.screen.name(), hostX - 33, middle, 1, 1);
    auto tile = ScreenGrab::take(tolva.screen.name(), hostX - 10 - 16, middle - 8, 16, 16);
    ASSERT_TRUE(ground && tile);
    const auto bare = ground->at(0, 0);
    auto off = [&](const std::array<std::uint8_t, 3>& p) {
      return std::abs(p[0] - bare[0]) + std::abs(p[1] - bare[1]) + std::abs(p[2] - bare[2]);
    };
    std::size_t marked = 0, faint = 0;
    for (const auto& p : tile->pixels) {
      marked += off(p) > 60;
      faint += off(p) > 0 && off(p) < 60;
    }
    EXPECT_GE(marked, 6u) << "no letter before the host";
    EXPECT_GE(faint, 100u) << "no faint square behind the letter";

    // Opened by a click, the site shows its account under it.
    ASSERT_TRUE(tolva.clickIn(host));
    EXPECT_TRUE(labelFrame(tolva, "••••••").is_array()) << "the account is not shown, its password hidden";
    tolva.shot(std::string("looks-passwords-open-") + language.tongue);
    EXPECT_EQ(tolva.crashLog(), "");
  }
}
