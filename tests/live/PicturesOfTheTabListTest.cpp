#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "LiveTolva.h"

using nlohmann::json;
using tolva::test::LiveTolva;

namespace {

// A PNG file's size in pixels; (0, 0) when it cannot be read.
std::pair<int, int> pixels(const std::string& path) {
  int width = 0, height = 0;
  if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height)) return {0, 0};
  return {width, height};
}

}  // namespace

// "strip" and "column" draw the tab list at sizes the window does not have: the strip as wide as asked and
// 52 high, the column as wide as the sidebar setting and as high as asked. They work in any run.
TEST(PicturesOfTheTabList, StripAndColumnDrawAtTheSizeAsked) {
  LiveTolva tolva(LiveTolva::probeFor("strip-column"), false);
  std::filesystem::create_directories(tolva.run.home / "config" / "Tolva");
  std::ofstream(tolva.run.home / "config" / "Tolva" / ("app.tolva.browser.test." + tolva.run.probe + ".json"))
      << json{{"bench", true}, {"sidebar.width", 260}}.dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return tolva.window().has_value(); }, 30));
  const std::string folder = tolva.run.support.string();

  struct Case {
    json request;
    std::pair<int, int> size;
  };
  const Case cases[] = {
      {{{"do", "strip"}, {"path", folder + "/strip.png"}}, {1100, 52}},
      {{{"do", "strip"}, {"path", folder + "/narrow.png"}, {"width", 500}}, {500, 52}},
      {{{"do", "strip"}, {"path", folder + "/text.png"}, {"width", "500"}}, {1100, 52}},
      {{{"do", "column"}, {"path", folder + "/column.png"}}, {260, 600}},
      {{{"do", "column"}, {"path", folder + "/short.png"}, {"height", 300}}, {260, 300}},
  };
  for (const auto& c : cases) {
    const std::string path = c.request["path"];
    EXPECT_EQ(tolva.ask(c.request), json({{"saved", path}})) << c.request.dump();
    EXPECT_EQ(pixels(path), c.size) << c.request.dump();
  }

  const std::pair<json, std::string> wrong[] = {
      {{{"do", "strip"}}, "strip needs a path"},
      {{{"do", "strip"}, {"path", 5}}, "strip needs a path"},
      {{{"do", "column"}}, "column needs a path"},
      {{{"do", "column"}, {"path", json::array()}}, "column needs a path"},
  };
  for (const auto& [request, refusal] : wrong) EXPECT_EQ(tolva.ask(request), json({{"error", refusal}})) << request.dump();
  // A path that cannot be written: the system's own words, not a success.
  const json unwritable = tolva.ask({{"do", "strip"}, {"path", folder + "/no/such/folder/strip.png"}});
  ASSERT_TRUE(unwritable.contains("error")) << unwritable.dump();
  EXPECT_FALSE(unwritable.contains("saved"));
}
