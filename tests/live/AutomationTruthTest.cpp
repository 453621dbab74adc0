#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include "LivePages.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "ScreenGrab.h"
#include "TestLoop.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::sizedPage;
using tolva::test::TestServer;

// What the automation reports and draws must be what a person sees and does on the real program.
namespace {

json probe(LiveTolva& tolva) { return tolva.ask({{"do", "probe"}}, 30); }

std::string title(LiveTolva& tolva, const std::string& id) {
  json tabs = tolva.ask({{"do", "tabs"}}, 30);
  for (const auto& tab : tabs["tabs"])
    if (tab["id"] == id) return tab["title"];
  return "";
}

TEST(AutomationTruth, ProbeReportsTheSaveQuestionAfterASignInByKeys) {
  TestServer server;
  server.page("/signin", sizedPage("Sign in", R"(<form action="/inside" method="get">
<input id=user name=user autocomplete=username style="position:absolute;left:40px;top:40px;width:200px">
<input id=pass name=pass type=password autocomplete=current-password
       style="position:absolute;left:40px;top:90px;width:200px">
<button style="position:absolute;left:40px;top:140px">Sign in</button></form>)"));
  server.page("/inside", "<!doctype html><title>Inside</title><p>Welcome aboard.</p>");
  LiveTolva tolva(LiveTolva::probeFor("truth-offer"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/signin"), "Sign in");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(probe(tolva)["offering"], false);

  json tapped = tolva.ask({{"do", "tap"}, {"id", id}, {"selector", "#user"}});
  ASSERT_EQ(tapped["ok"], true) << tapped.dump();
  ASSERT_TRUE(tolva.until([&] {
    return tolva.ask({{"do", "eval"}, {"id", id}, {"js", "document.activeElement.id"}}, 30)["value"] == "user";
  }, 10));
  ASSERT_TRUE(tolva.hands.type("mara"));
  ASSERT_TRUE(tolva.hands.key("Tab"));
  ASSERT_TRUE(tolva.hands.type("tide-table-7"));
  ASSERT_TRUE(tolva.hands.key("Return"));
  ASSERT_TRUE(tolva.until([&] { return title(tolva, id) == "Inside"; }, 20));

  json state;
  EXPECT_TRUE(tolva.until([&] {
    state = probe(tolva);
    return state["offering"] == true;
  }, 20)) << state.dump();
  EXPECT_EQ(tolva.crashLog(), "");
}

// The colour of the pictured page, and how many pixels of the page's box are some other colour.
struct Counted {
  bool read = false;
  long other = 0;
  long total = 0;
};

Counted notRed(const std::string& path, const json& box) {
  Counted counted;
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (!picture || !box.is_array() || box.size() != 4) return counted;
  counted.read = true;
  const int channels = gdk_pixbuf_get_n_channels(picture), stride = gdk_pixbuf_get_rowstride(picture);
  const guchar* pixels = gdk_pixbuf_get_pixels(picture);
  const int x0 = box[0], y0 = box[1], w = box[2], h = box[3];
  // Inside the page's box, away from its edges (rounded window corners, the border).
  for (int y = y0 + 10; y < std::min(y0 + h - 10, gdk_pixbuf_get_height(picture)); ++y)
    for (int x = x0 + 10; x < std::min(x0 + w - 10, gdk_pixbuf_get_width(picture)); ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      ++counted.total;
      if (!(p[0] > 200 && p[1] < 60 && p[2] < 60)) ++counted.other;
    }
  g_object_unref(picture);
  return counted;
}

TEST(AutomationTruth, PictureShowsTheAddressCapsuleOverThePage) {
  TestServer server;
  server.page("/red", sizedPage("Red", "<style>body{background:#f00}</style>"));
  LiveTolva tolva(LiveTolva::probeFor("truth-picture"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/red"), "Red").empty());
  const std::string closed = (tolva.run.support / "closed.png").string();
  const std::string open = (tolva.run.support / "open.png").string();

  json before = tolva.ask({{"do", "picture"}, {"path", closed}, {"settle", 0.5}});
  ASSERT_TRUE(before.contains("page")) << before.dump();
  Counted plain = notRed(closed, before["page"]);
  ASSERT_TRUE(plain.read);

  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+l"));
  ASSERT_TRUE(tolva.until([&] {
    json seen = probe(tolva);
    return seen["field"] == true && seen["address"]["shown"] == true;
  }, 10));
  json after = tolva.ask({{"do", "picture"}, {"path", open}, {"settle", 0.5}});
  ASSERT_TRUE(after.contains("page")) << after.dump();
  Counted capsule = notRed(open, after["page"]);
  ASSERT_TRUE(capsule.read);
  // The capsule is a wide field over the middle of the page.
  EXPECT_GT(capsule.other, plain.other + 20000) << "of " << capsule.total;
}

TEST(AutomationTruth, TapHitsTheElementOnAPageZoomedByKeys) {
  TestServer server;
  server.page("/zoom", sizedPage("Zoom", R"(<button id=target style="position:absolute;left:300px;top:300px;width:120px;height:40px"
        onclick="document.title='hit'">Target</button>
<div style="position:absolute;left:0;top:0;width:100%;height:100%;z-index:-1"
     onclick="document.title='missed at ' + event.clientX + ',' + event.clientY"></div>)"));
  LiveTolva tolva(LiveTolva::probeFor("truth-tap"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/zoom"), "Zoom");
  ASSERT_FALSE(id.empty());
  auto width = [&] { return tolva.ask({{"do", "eval"}, {"id", id}, {"js", "window.innerWidth"}}, 30)["value"]; };
  const json plain = width();
  ASSERT_TRUE(plain.is_number()) << plain.dump();

  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.until([&] { return title(tolva, id) != "Zoom"; }, 10));  // the click above landed
  tolva.ask({{"do", "eval"}, {"id", id}, {"js", "document.title = 'Zoom'"}});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(tolva.hands.key("ctrl+plus"));
  // Three steps up: the page lays out in noticeably fewer CSS pixels.
  ASSERT_TRUE(tolva.until([&] {
    json now = width();
    return now.is_number() && now.get<double>() < plain.get<double>() * 0.85;
  }, 60)) << "the page did not zoom";

  json tapped = tolva.ask({{"do", "tap"}, {"id", id}, {"selector", "#target"}});
  ASSERT_EQ(tapped["ok"], true) << tapped.dump();
  EXPECT_TRUE(tolva.until([&] { return title(tolva, id) != "Zoom"; }, 10));
  EXPECT_EQ(title(tolva, id), "hit");
}

}  // namespace

// The window buttons the report places ("lights", in the window's own coordinates from its record's frame)
// are where the screen shows them: the middle of each is the button's own colour, clear of the strip around it.
TEST(AutomationTruth, LightsAreWhereTheScreenShowsTheButtons) {
  LiveTolva tolva(LiveTolva::probeFor("truth-lights"));
  ASSERT_TRUE(tolva.ready());
  json seen, window;
  ASSERT_TRUE(tolva.until([&] {
    seen = probe(tolva);
    window = nullptr;
    for (const auto& shown : seen["windows"])
      if (shown.value("kind", "") == "GtkApplicationWindow") window = shown["frame"];
    return seen["lights"].is_array() && seen["lights"].size() == 3 && window.is_array();
  }, 30)) << seen.dump();
  tolva::test::TestLoop::spin(0.5);
  const int size = 12;  // the buttons' drawn diameter
  // Close, minimise and zoom, as lit in an active window, and the grey of a resting one.
  const std::array<std::array<int, 3>, 4> colours{{{0xff, 0x5f, 0x57}, {0xfe, 0xbc, 0x2e}, {0x28, 0xc8, 0x40}, {0xcc, 0xcc, 0xcc}}};
  for (std::size_t i = 0; i < 3; ++i) {
    const json& light = seen["lights"][i];
    const int x = window[0].get<int>() + light[0].get<int>() + size / 2, y = window[1].get<int>() + light[1].get<int>();
    auto grab = tolva::test::ScreenGrab::take(tolva.screen.name(), x - 2, y - 2, 5, 5);
    ASSERT_TRUE(grab) << i;
    // Every pixel of the button's middle is one of its colours.
    for (const auto& p : grab->pixels) {
      bool lit = false;
      for (std::size_t c : {i, std::size_t{3}})
        lit = lit || (std::abs(p[0] - colours[c][0]) <= 24 && std::abs(p[1] - colours[c][1]) <= 24 &&
                      std::abs(p[2] - colours[c][2]) <= 24);
      EXPECT_TRUE(lit) << "button " << i << " at " << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " "
                       << int(p[2]) << "; " << seen["lights"].dump() << " " << window.dump();
    }
  }
}
