#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "LivePages.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::sizedPage;
using tolva::test::TestServer;

// The find bar and the password offer as a person sees them over a page, read off pictures of the window.
// The pages are black, so whatever the overlays do not cover themselves shows as black.
namespace overlay_looks_test {

struct Rgb {
  int r = 0, g = 0, b = 0;
  double light() const { return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255.0; }
  bool reddish() const { return r > 150 && r - g > 40 && r - b > 40; }
  bool bluish() const { return b > 150 && b - r > 60; }
};

// A picture of the window, removed with the object.
struct Picture {
  GdkPixbuf* pixels = nullptr;
  Picture(LiveTolva& tolva, const std::string& name) {
    const std::filesystem::path path = tolva.run.support / (name + ".png");
    if (tolva.ask({{"do", "picture"}, {"path", path.string()}, {"settle", 0.3}}).contains("error")) return;
    pixels = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    std::filesystem::remove(path);
  }
  ~Picture() {
    if (pixels) g_object_unref(pixels);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  Rgb at(int x, int y) const {
    if (!pixels || x < 0 || y < 0 || x >= gdk_pixbuf_get_width(pixels) || y >= gdk_pixbuf_get_height(pixels)) return {};
    const guchar* p = gdk_pixbuf_get_pixels(pixels) + y * gdk_pixbuf_get_rowstride(pixels) +
                      x * gdk_pixbuf_get_n_channels(pixels);
    return {p[0], p[1], p[2]};
  }
};

bool isFrame(const json& frame) { return frame.is_array() && frame.size() == 4 && frame[2].get<int>() > 0; }

// The colours along the top edge of a frame, over its trailing part (clear of the rounded corner).
std::vector<Rgb> topEdge(const Picture& picture, const json& frame) {
  std::vector<Rgb> out;
  const int x0 = frame[0], y0 = frame[1], w = frame[2];
  for (int y = y0; y <= y0 + 1; ++y)
    for (int x = x0 + w - 40; x < x0 + w - 16; ++x) out.push_back(picture.at(x, y));
  return out;
}

// A page of its own language choice: "ru" starts the program in Russian.
void chooseTongue(LiveTolva& tolva, const std::string& tongue) {
  std::ofstream(tolva.run.home / "config" / "Tolva" / ("app.tolva.browser.test." + tolva.run.probe + ".json"))
      << json{{"bench", true}, {"tongue", tongue}}.dump();
}

const char* const black = "<style>html,body{background:#000;color:#fff}</style>";

}  // namespace overlay_looks_test

using namespace overlay_looks_test;

class OverlayLooks : public ::testing::TestWithParam<const char*> {};

// Ctrl+F over a page opens the find bar on a plate of its own; a text the page lacks turns the plate's edge
// red, and a text the page has turns it back.
TEST_P(OverlayLooks, AMissReddensTheFindBarsEdge) {
  TestServer server;
  server.page("/dark", sizedPage("Dark", std::string(black) + "<p>a needle in the haystack</p>"));
  LiveTolva tolva(LiveTolva::probeFor(std::string("find-look-") + GetParam()), false);
  chooseTongue(tolva, GetParam());
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::first(tolva);
  ASSERT_TRUE(LiveTabs::load(tolva, id, server.url("/dark"), "Dark"));
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+f"));
  json seen, frame;
  ASSERT_TRUE(tolva.until([&] {
    seen = tolva.probe();
    frame = seen["findBarFrame"];
    return seen["findBar"] == true && isFrame(frame);
  }, 20)) << seen.dump();
  ASSERT_TRUE(tolva.hands.type("zzqx"));

  std::vector<Rgb> edge;
  auto edgeRed = [&] {
    Picture picture(tolva, "find-look");
    edge = topEdge(picture, frame);
    return std::any_of(edge.begin(), edge.end(), [](const Rgb& c) { return c.reddish(); });
  };
  EXPECT_TRUE(tolva.until(edgeRed, 20)) << "top edge " << edge.front().r << "," << edge.front().g << ","
                                        << edge.front().b << " " << seen.dump();
  {
    // The plate: the bar's own ground inside its edge, not the black page.
    Picture picture(tolva, "find-look-ground");
    const int x0 = frame[0], y0 = frame[1], h = frame[3];
    EXPECT_GT(picture.at(x0 + 6, y0 + h / 2).light(), 0.8);
  }
  tolva.shot(std::string("find-bar-missed-") + GetParam());

  ASSERT_TRUE(tolva.hands.key("ctrl+a"));
  ASSERT_TRUE(tolva.hands.type("needle"));
  EXPECT_TRUE(tolva.until([&] { return !edgeRed(); }, 20));
  // Back on its hairline, which is light, not the page's black.
  EXPECT_TRUE(std::all_of(edge.begin(), edge.end(), [](const Rgb& c) { return c.light() > 0.6; }));
  tolva.shot(std::string("find-bar-found-") + GetParam());
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

// A sign-in typed by hand brings the offer to save it: a capsule on the window's own ground, its Save button
// an ink capsule rather than the desktop theme's blue.
TEST_P(OverlayLooks, ThePasswordOfferStandsInItsCapsule) {
  TestServer server;
  server.page("/signin", sizedPage("Sign in", std::string(black) + R"(<form method="post" action="/welcome">
  <input id="user" name="user" autocomplete="off" style="position:absolute;left:40px;top:40px;width:220px;height:30px">
  <input id="pass" name="pass" type="password" style="position:absolute;left:40px;top:100px;width:220px;height:30px">
  <button id="go" type="submit" style="position:absolute;left:40px;top:160px;width:120px;height:30px">Sign in</button>
</form>)"));
  server.handle("/welcome", [](const TestServer::Request&) {
    TestServer::Reply reply;
    reply.body = std::string("<!doctype html><title>Welcome</title>") + black + "<p>Signed in.</p>";
    return reply;
  });
  LiveTolva tolva(LiveTolva::probeFor(std::string("offer-look-") + GetParam()), false);
  chooseTongue(tolva, GetParam());
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::first(tolva);
  ASSERT_TRUE(LiveTabs::load(tolva, id, server.url("/signin"), "Sign in"));
  auto focused = [&](const std::string& element) {
    return tolva.until([&] {
      return tolva.ask({{"do", "eval"}, {"id", id}, {"js", "document.activeElement.id"}}, 10)["value"] == element;
    }, 10);
  };
  ASSERT_TRUE(LiveTabs::clickElement(tolva, id, "user"));
  ASSERT_TRUE(focused("user"));
  ASSERT_TRUE(tolva.hands.type("ada"));
  ASSERT_TRUE(LiveTabs::clickElement(tolva, id, "pass"));
  ASSERT_TRUE(focused("pass"));
  ASSERT_TRUE(tolva.hands.type("s3cret"));
  ASSERT_TRUE(tolva.hands.key("Return"));
  ASSERT_TRUE(tolva.until([&] { return LiveTabs::list(tolva)[0]["title"] == "Welcome"; }, 20));

  json seen, save;
  ASSERT_TRUE(tolva.until([&] {
    seen = tolva.probe();
    if (seen["offering"] != true || !seen["offerButtons"].is_array() || seen["offerButtons"].empty()) return false;
    save = seen["offerButtons"][0]["frame"];
    return isFrame(save);
  }, 20)) << seen.dump();
  tolva.shot(std::string("password-offer-") + GetParam());

  Picture picture(tolva, "offer-look");
  const int x0 = save[0], y0 = save[1], w = save[2], h = save[3];
  int blue = 0, ink = 0, all = 0;
  for (int y = y0 + 2; y < y0 + h - 2; ++y)
    for (int x = x0 + h / 2; x < x0 + w - h / 2; ++x) {
      const Rgb c = picture.at(x, y);
      blue += c.bluish();
      ink += c.light() < 0.12;  // the ink colour, 0.08
      ++all;
    }
  EXPECT_EQ(blue, 0) << seen.dump();
  EXPECT_GT(ink, all / 2) << seen.dump();
  // Between the question and the button lies the capsule's ground, not the black page.
  EXPECT_GT(picture.at(x0 - 5, y0 + h / 2).light(), 0.8) << seen.dump();
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

INSTANTIATE_TEST_SUITE_P(Languages, OverlayLooks, ::testing::Values("en", "ru"),
                         [](const auto& info) { return std::string(info.param) == "ru" ? "Russian" : "English"; });
