#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

// Quiet lines of the panels, read off a picture of the window: the darkest pixel of the text stands out
// from the lightest of its ground as much as large text needs to be read.
namespace legible_text_test {

// Where a label with this text is drawn, once it is.
json frameOf(LiveTolva& tolva, const std::string& text) {
  json frame;
  tolva.until([&] {
    json seen = tolva.ask({{"do", "probe"}, {"labelFrames", true}}, 30);
    if (!seen.is_object() || !seen["labelFrames"].is_array()) return false;
    for (const auto& label : seen["labelFrames"])
      if (label.value("text", "") == text) frame = label["frame"];
    return frame.is_array() && frame.size() == 4 && frame[2].get<int>() > 0;
  });
  return frame;
}

double luminance(const guchar* p) {
  double sum = 0;
  const double weight[] = {0.2126, 0.7152, 0.0722};
  for (int i = 0; i < 3; ++i) {
    const double c = p[i] / 255.0;
    sum += weight[i] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return sum;
}

// Takes a picture of the window and hands the luminance of every pixel of the frame to `visit`; false when
// there is no picture.
// A picture is written to a new file only: each look takes a name of its own, counted outside the template,
// whose every instance would count afresh.
std::string nextPicture(LiveTolva& tolva) {
  static int taken = 0;
  return (tolva.run.support / ("legible-" + std::to_string(++taken) + ".png")).string();
}

template <class Visit>
bool eachPixel(LiveTolva& tolva, const json& frame, Visit visit) {
  const std::string path = nextPicture(tolva);
  if (tolva.ask({{"do", "picture"}, {"path", path}, {"settle", 0.5}}).contains("error")) return false;
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (!picture) return false;
  const int channels = gdk_pixbuf_get_n_channels(picture), stride = gdk_pixbuf_get_rowstride(picture);
  const guchar* pixels = gdk_pixbuf_get_pixels(picture);
  const int x0 = frame[0], y0 = frame[1];
  for (int y = std::max(0, y0); y < std::min(y0 + frame[3].get<int>(), gdk_pixbuf_get_height(picture)); ++y)
    for (int x = std::max(0, x0); x < std::min(x0 + frame[2].get<int>(), gdk_pixbuf_get_width(picture)); ++x)
      visit(luminance(pixels + y * stride + x * channels));
  g_object_unref(picture);
  return true;
}

// The contrast of the frame's darkest pixel against its lightest, as the web's guidelines count it.
double contrastIn(LiveTolva& tolva, const json& frame) {
  double darkest = 1, lightest = 0;
  if (!eachPixel(tolva, frame, [&](double l) {
        darkest = std::min(darkest, l);
        lightest = std::max(lightest, l);
      }))
    return 0;
  return (lightest + 0.05) / (darkest + 0.05);
}

// The mean luminance over the frame: mostly the ground a line of text stands on.
double groundIn(LiveTolva& tolva, const json& frame) {
  double sum = 0;
  int count = 0;
  if (!eachPixel(tolva, frame, [&](double l) {
        sum += l;
        ++count;
      }))
    return 0;
  return count ? sum / count : 0;
}

constexpr double readable = 3.0;

}  // namespace legible_text_test

using namespace legible_text_test;

// The welcome sequence's import page says plainly when there is nothing to bring in.
TEST(LegibleText, TheWelcomeLineForNothingToImport) {
  LiveTolva tolva(LiveTolva::probeFor("legible-welcome"), false);
  tolva.run.newcomer = true;
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return tolva.ask({{"do", "probe"}})["welcomePanel"].value("shown", false); }));
  ASSERT_TRUE(tolva.hands.key("Return"));
  ASSERT_TRUE(tolva.until([&] {
    const json panel = tolva.ask({{"do", "probe"}})["welcomePanel"];
    return panel.value("page", 0) == 1 && panel.value("moving", true) == false;
  }));
  const json frame = frameOf(tolva, "No Chrome-family browser found — skip ahead.");
  ASSERT_TRUE(frame.is_array());
  EXPECT_GE(contrastIn(tolva, frame), readable);
}

// The review of a site's hidden elements says under its title how to see them.
TEST(LegibleText, TheHiddenElementsCaption) {
  TestServer server;
  server.page("/site", "<!doctype html><title>Site</title><div id=banner>Buy now</div><p>Text");
  LiveTolva tolva(LiveTolva::probeFor("legible-hidden"), false);
  std::filesystem::create_directories(tolva.run.support);
  std::ofstream(tolva.run.support / "hidden.json")
      << json{{"127.0.0.1", json::array({{{"selector", "#banner"}, {"label", "Buy now"}, {"date", 0}}})}}.dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/site"), "Site").empty());
  ASSERT_EQ(tolva.ask({{"do", "ui"}, {"hidden", true}}), json({{"ok", true}}));
  const json frame = frameOf(tolva, "Hidden on this site — point at one to show it on the page");
  ASSERT_TRUE(frame.is_array());
  EXPECT_GE(contrastIn(tolva, frame), readable);
}

// Over a dark page the Passwords panel's lines stand on the panel's own light card, not on the dimmed page,
// as the other panels' do.
TEST(LegibleText, ThePasswordsPanelStandsOnItsCard) {
  TestServer server;
  server.page("/dark", "<!doctype html><title>Dark</title><style>html,body{background:#1c2a44;color:#fff}</style><p>Page");
  LiveTolva tolva(LiveTolva::probeFor("legible-passwords"), false);
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/dark"), "Dark").empty());
  ASSERT_EQ(tolva.ask({{"do", "ui"}, {"passwords", true}}), json({{"ok", true}}));
  const json frame = frameOf(tolva, "Nothing kept yet. Sign in somewhere and say yes, or bring yours in below.");
  ASSERT_TRUE(frame.is_array());
  EXPECT_GT(groundIn(tolva, frame), 0.6);
  EXPECT_GE(contrastIn(tolva, frame), readable);
}
