#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

// Twelve tabs of one site at 127.0.0.1 squeeze the strip's pills to their compact face, a single tile: each
// tile's letter comes from its page's title, so the tabs still tell apart, and none shows a digit of the
// address.
TEST(PillLetters, CompactPillsOfOneSiteTellApartByTheirTitles) {
  const std::vector<std::string> titles{"Apple", "Banana", "Cherry", "Date", "Elder", "Fig",
                                        "Grape", "Hazel", "Iris", "Juniper", "Kiwi", "Lime"};
  TestServer server;
  for (std::size_t i = 0; i < titles.size(); ++i)
    server.page("/" + std::to_string(i), "<!doctype html><title>" + titles[i] + "</title><p>" + titles[i]);
  LiveTolva tolva(LiveTolva::probeFor("pill-letters"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/0"), titles[0]).empty());
  for (std::size_t i = 1; i < titles.size(); ++i)
    ASSERT_FALSE(LiveTabs::openLoaded(tolva, server.url("/" + std::to_string(i)), titles[i]).empty()) << i;
  json list;
  std::vector<std::string> letters;
  ASSERT_TRUE(tolva.until([&] {
    list = tolva.probe()["list"];
    letters.clear();
    for (const auto& item : list)
      if (item.value("kind", "") == "pill" && item["frame"].is_array() && item["frame"][2].get<int>() < 80)
        letters.push_back(item.value("text", ""));
    return letters.size() >= titles.size() - 1;  // the selected pill may keep its title
  }, 30)) << list.dump();
  tolva.shot("window-pill-letters");
  std::set<std::string> seen;
  for (const auto& letter : letters) {
    EXPECT_FALSE(!letter.empty() && std::isdigit(static_cast<unsigned char>(letter[0]))) << letter << " " << list.dump();
    bool fromTitle = false;
    for (const auto& title : titles) fromTitle = fromTitle || letter == title.substr(0, 1);
    EXPECT_TRUE(fromTitle) << letter;
    seen.insert(letter);
  }
  EXPECT_EQ(seen.size(), letters.size()) << list.dump();
}
