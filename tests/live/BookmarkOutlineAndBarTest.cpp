#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "BookmarkOutlineText.h"
#include "LiveTolva.h"
#include "TestServer.h"
#include "places/Bookmark.h"

using nlohmann::json;
using tolva::Bookmark;
using tolva::test::LiveTolva;
using tolva::test::TestServer;
using tolva::test::outline;

namespace {

// The tree as the program last wrote it to "bookmarks.json".
std::string written(LiveTolva& tolva) {
  std::ifstream in(tolva.run.support / "bookmarks.json");
  std::stringstream text;
  text << in.rdbuf();
  json document = json::parse(text.str(), nullptr, false);
  auto roots = Bookmark::decode(document);
  return roots ? outline(*roots) : "?";
}

// Where the probe finds a bookmark row ("row" of an outline, "bar" of the bar) by its title.
json rowFrame(LiveTolva& tolva, const std::string& kind, const std::string& title) {
  const json seen = tolva.ask({{"do", "probe"}}, 30);
  if (!seen.is_object() || !seen["bookmarkRows"].is_array()) return json();
  for (const auto& row : seen["bookmarkRows"]) {
    const std::string shown = row.value("text", "");
    if (row["kind"] == kind && shown.substr(0, shown.find('\n')) == title) return row["frame"];
  }
  return json();
}

std::string barTitles(LiveTolva& tolva) {
  const json seen = tolva.ask({{"do", "probe"}}, 30);
  std::string out;
  if (!seen.is_object() || !seen["bookmarkRows"].is_array()) return out;
  for (const auto& row : seen["bookmarkRows"])
    if (row["kind"] == "bar") {
      const std::string shown = row.value("text", "");
      out += (out.empty() ? "" : " ") + shown.substr(0, shown.find('\n'));
    }
  return out;
}

int middleX(const json& frame) { return frame[0].get<int>() + frame[2].get<int>() / 2; }
int middleY(const json& frame) { return frame[1].get<int>() + frame[3].get<int>() / 2; }

// Drags the row titled `from` onto the row titled `to` with the real pointer.
void dragRow(LiveTolva& tolva, const std::string& from, const std::string& to) {
  json a, b;
  ASSERT_TRUE(tolva.until([&] {
    a = rowFrame(tolva, "row", from);
    b = rowFrame(tolva, "row", to);
    return a.is_array() && b.is_array();
  }, 20)) << from << " → " << to;
  auto origin = tolva.origin();
  ASSERT_TRUE(origin);
  ASSERT_TRUE(tolva.hands.drag(origin->first + middleX(a), origin->second + middleY(a), origin->first + middleX(b),
                               origin->second + middleY(b), 20));
}

}  // namespace

// The bookmarks panel's outline, driven with the real pointer: a drop onto a link row puts the dragged
// folder at the end of the top level, a drop onto a folder row files the link into it; both are written
// to "bookmarks.json", and the bar shows the new order.
TEST(Bookmarks, DraggingInTheOutlineReordersAndFilesIntoFolders) {
  TestServer server;
  server.page("/", "<!doctype html><title>Home</title><p>home");
  LiveTolva tolva(LiveTolva::probeFor("bookmarks-drag"), false);
  std::filesystem::create_directories(tolva.run.support);
  std::vector<Bookmark> tree = {Bookmark::folder("A", {Bookmark::link("a1", server.url("/a1"))}),
                                Bookmark::link("x", server.url("/x")), Bookmark::folder("D", {})};
  std::ofstream(tolva.run.support / "bookmarks.json") << Bookmark::encode(tree);
  json tabs = json::array({json{{"url", server.url("/")}, {"title", "Home"}}});
  std::ofstream(tolva.run.support / "session.json") << json{{"tabs", tabs}, {"active", 0}}.dump();
  std::ofstream(tolva.run.home / "config" / "Tolva" / ("app.tolva.browser.test." + tolva.run.probe + ".json"))
      << json{{"bench", true}, {"bookmarks.bar", true}}.dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());

  // The bar shows the top level from the start.
  EXPECT_TRUE(tolva.until([&] { return barTitles(tolva) == "A x D"; }, 20)) << barTitles(tolva);

  ASSERT_EQ(tolva.ask({{"do", "ui"}, {"bookmarks", true}})["ok"], true);
  ASSERT_TRUE(tolva.until([&] { return rowFrame(tolva, "row", "D").is_array(); }, 20));

  // A folder dropped on a link row goes to the end of the top level.
  dragRow(tolva, "A", "x");
  EXPECT_TRUE(tolva.until([&] { return written(tolva) == "x D[] A[a1]"; }, 20)) << written(tolva);
  // A link dropped on a folder row goes into that folder.
  dragRow(tolva, "x", "D");
  EXPECT_TRUE(tolva.until([&] { return written(tolva) == "D[x] A[a1]"; }, 20)) << written(tolva);
  EXPECT_TRUE(tolva.until([&] { return barTitles(tolva) == "D A"; }, 20)) << barTitles(tolva);
  EXPECT_EQ(tolva.crashLog(), "");
}

// A click on a link of the bookmarks bar loads it in the current tab; with Ctrl held it opens a new tab.
TEST(Bookmarks, ClickingALinkOfTheBarOpensIt) {
  TestServer server;
  for (const char* name : {"Home", "One", "Two"})
    server.page(std::string("/") + name, std::string("<!doctype html><title>") + name + "</title><p>" + name);
  LiveTolva tolva(LiveTolva::probeFor("bookmarks-bar"), false);
  std::filesystem::create_directories(tolva.run.support);
  std::vector<Bookmark> tree = {Bookmark::link("One", server.url("/One")), Bookmark::link("Two", server.url("/Two"))};
  std::ofstream(tolva.run.support / "bookmarks.json") << Bookmark::encode(tree);
  json tabs = json::array({json{{"url", server.url("/Home")}, {"title", "Home"}}});
  std::ofstream(tolva.run.support / "session.json") << json{{"tabs", tabs}, {"active", 0}}.dump();
  std::ofstream(tolva.run.home / "config" / "Tolva" / ("app.tolva.browser.test." + tolva.run.probe + ".json"))
      << json{{"bench", true}, {"bookmarks.bar", true}}.dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  auto urls = [&] {
    std::string out;
    json list = tolva.ask({{"do", "tabs"}}, 5)["tabs"];
    if (!list.is_array()) return out;
    for (const auto& tab : list) {
      std::string url = tab.value("url", "");
      out += (out.empty() ? "" : " ") + url.substr(url.rfind('/') + 1) + (tab.value("active", false) ? "*" : "");
    }
    return out;
  };
  ASSERT_TRUE(tolva.until([&] { return urls() == "Home*"; }, 20)) << urls();
  json one;
  ASSERT_TRUE(tolva.until([&] { return (one = rowFrame(tolva, "bar", "One")).is_array(); }, 20));
  ASSERT_TRUE(tolva.clickIn(one));
  EXPECT_TRUE(tolva.until([&] { return urls() == "One*"; }, 20)) << urls();

  json two = rowFrame(tolva, "bar", "Two");
  ASSERT_TRUE(two.is_array());
  auto origin = tolva.origin();
  ASSERT_TRUE(origin);
  ASSERT_TRUE(tolva.hands.move(origin->first + middleX(two), origin->second + middleY(two)));
  ASSERT_TRUE(tolva.hands.run({"keydown", "ctrl", "click", "1", "keyup", "ctrl"}));
  EXPECT_TRUE(tolva.until([&] { return urls() == "One Two*"; }, 20)) << urls();
  EXPECT_EQ(tolva.crashLog(), "");
}

// An empty folder of the main menu's Bookmarks menu shows one disabled line saying so, in the interface's
// language: opened with the real pointer, in English and in Russian.
TEST(Bookmarks, AnEmptyFolderOfTheMenuSaysSoInEveryLanguage) {
  struct Tongue {
    std::string code, menu, empty;
  };
  for (const Tongue& tongue : {Tongue{"en", "Bookmarks", "Empty"}, Tongue{"ru", "Закладки", "Пусто"}}) {
    SCOPED_TRACE(tongue.code);
    LiveTolva tolva(LiveTolva::probeFor("bookmarks-empty-" + tongue.code), false);
    std::filesystem::create_directories(tolva.run.support);
    std::vector<Bookmark> tree = {Bookmark::folder("Drafts", {})};
    std::ofstream(tolva.run.support / "bookmarks.json") << Bookmark::encode(tree);
    std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}, {"tongue", tongue.code}}.dump();
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    ASSERT_TRUE(tolva.until([&] { return tolva.origin().has_value(); }));
    json seen, title;
    ASSERT_TRUE(tolva.until([&] {
      seen = tolva.probe();
      if (seen.contains("menuBar"))
        for (const auto& entry : seen["menuBar"]["titles"])
          if (entry["title"] == tongue.menu) title = entry;
      return title.is_object();
    })) << seen["menuBar"].dump();
    auto openItem = [&](const std::string& text) {
      json found;
      tolva.until([&] {
        seen = tolva.probe();
        const json& open = seen.contains("menuBar") ? seen["menuBar"]["open"] : json();
        if (!open.is_object() || open["title"] != tongue.menu) return false;
        for (const auto& item : open["items"])
          if (item["text"] == text && item["frame"].is_array() && item["frame"][2].get<int>() > 0) found = item;
        return found.is_object();
      }, 20);
      return found;
    };
    ASSERT_TRUE(tolva.clickIn(title["frame"]));
    const json folder = openItem("Drafts");
    ASSERT_TRUE(folder.is_object()) << seen["menuBar"].dump();
    ASSERT_TRUE(tolva.clickIn(folder["frame"]));
    const json empty = openItem(tongue.empty);
    ASSERT_TRUE(empty.is_object()) << seen["menuBar"].dump();
    EXPECT_FALSE(empty["sensitive"].get<bool>());
    tolva.shot("bookmarks-menu-empty-folder-" + tongue.code);
    EXPECT_EQ(tolva.crashLog(), "");
  }
}
