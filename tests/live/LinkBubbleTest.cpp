#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

namespace link_bubble_test {

json bubble(LiveTolva& tolva) {
  json seen = tolva.probe();
  return seen.contains("linkBubble") ? seen["linkBubble"] : json();
}

bool shownWith(const json& seen, const std::string& text) {
  return seen.is_object() && seen["shown"] == true && seen["text"] == text && seen["frame"].is_array() &&
         seen["frame"][2].get<int>() > 0;
}

// A link in the middle of the page and one down in the bottom-left corner, where the bubble would sit.
constexpr const char* page =
    "<!doctype html><title>Links</title><body style='margin:0;height:100vh'>"
    "<a id=mid href='/middle' style='position:absolute;left:45%;top:45%;font:40px sans-serif'>Middle</a>"
    "<a id=low href='/corner' style='position:absolute;left:4px;bottom:4px;font:30px sans-serif'>Corner</a>";

// Pointing at a link shows its address in the bubble at the bottom left of the page; pointing at a link in
// that corner moves the bubble to the right, clear of it; turning the setting off takes a shown bubble away.
TEST(LinkBubble, ShowsTheAddressAndMovesAsideFromThePointer) {
  TestServer server;
  server.page("/links", page);
  for (const std::string tongue : {"en", "ru"}) {
    SCOPED_TRACE(tongue);
    LiveTolva tolva(LiveTolva::probeFor("link-bubble-" + tongue), false);
    std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}, {"tongue", tongue}, {"links.show", true}}.dump();
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    const std::string id = LiveTabs::loadFirst(tolva, server.url("/links"), "Links");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(tolva.clickPage());
    const json frame = LiveTabs::laidOutFrame(tolva, id);
    ASSERT_TRUE(frame.is_array());
    const auto origin = tolva.origin();
    ASSERT_TRUE(origin);
    auto pointAt = [&](const char* element) {
      json box = tolva.ask({{"do", "eval"}, {"id", id},
                            {"js", std::string("(() => { const r = document.getElementById('") + element +
                                       "').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()"}})["value"];
      return box.is_array() && tolva.hands.move(origin->first + frame[0].get<int>() + box[0].get<int>(),
                                                 origin->second + frame[1].get<int>() + box[1].get<int>());
    };
    const int pageLeft = frame[0].get<int>(), pageRight = pageLeft + frame[2].get<int>();
    const int pageBottom = frame[1].get<int>() + frame[3].get<int>();

    json seen;
    ASSERT_TRUE(pointAt("mid"));
    ASSERT_TRUE(tolva.until([&] { return shownWith(seen = bubble(tolva), server.url("/middle")); }, 20)) << seen.dump();
    // In its capsule 10 in from the bottom and the left of the page.
    EXPECT_EQ(seen["frame"][0].get<int>(), pageLeft + 10) << seen.dump() << frame.dump();
    EXPECT_EQ(seen["frame"][1].get<int>() + seen["frame"][3].get<int>(), pageBottom - 10) << seen.dump();
    EXPECT_EQ(seen["frame"][3].get<int>(), 26) << seen.dump();
    tolva.shot("link-bubble-left-" + tongue);

    ASSERT_TRUE(pointAt("low"));
    ASSERT_TRUE(tolva.until([&] { return shownWith(seen = bubble(tolva), server.url("/corner")); }, 20)) << seen.dump();
    EXPECT_EQ(seen["frame"][0].get<int>() + seen["frame"][2].get<int>(), pageRight - 10) << seen.dump() << frame.dump();
    tolva.shot("link-bubble-right-" + tongue);

    ASSERT_TRUE(tolva.ask({{"do", "ui"}, {"links", false}}).is_object());
    EXPECT_TRUE(tolva.until([&] { return (seen = bubble(tolva)).is_object() && seen["shown"] == false; }, 20))
        << seen.dump();
  }
}

}  // namespace link_bubble_test
