#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/AtomicFile.h"
#include "core/Session.h"
#include "core/Space.h"
#include "core/Storage.h"
#include "core/WriteQueue.h"

using namespace tolva;
using nlohmann::json;

TEST(SessionFile, NamesFollowTheSpace) {
  auto folder = Storage::supportFolder();
  EXPECT_EQ(Session::url(Space::defaultID), folder / "session.json");
  EXPECT_EQ(Session::url("6f1c2a3b-1111-4222-8333-abcdefabcdef"),
            folder / "session-6F1C2A3B-1111-4222-8333-ABCDEFABCDEF.json");
  EXPECT_EQ(Session::url("../../escape"), std::nullopt);
  EXPECT_EQ(Session::url(""), std::nullopt);
}

TEST(SessionFile, OptionalKeysAreLeftOutNotNull) {
  Session::Shape shape{{{"https://a.test/", "A", std::nullopt, std::nullopt},
                        {"https://b.test/", "", std::string("B"), std::string("Bee")}},
                       1};
  auto doc = json::parse(Session::encode(shape));
  EXPECT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc["tabs"][0].size(), 2u);
  EXPECT_TRUE(doc["tabs"][0].contains("url") && doc["tabs"][0].contains("title"));
  EXPECT_EQ(doc["tabs"][1]["pin"], "B");
  EXPECT_EQ(doc["tabs"][1]["name"], "Bee");
  EXPECT_EQ(doc["active"], 1);
  EXPECT_EQ(Session::decode(doc), shape);
}

TEST(SessionFile, DecodingAcceptsOnlyTheFormat) {
  struct Case {
    const char* text;
    bool readable;
  } cases[] = {
      {R"({"tabs":[],"active":0})", true},
      {R"({"tabs":[{"url":"https://a.test/","title":"A","pin":null,"name":null,"extra":1}],"active":3,"v":2})", true},
      {R"({"tabs":[],"active":-1})", true},
      {R"({"tabs":[]})", false},
      {R"({"active":0})", false},
      {R"({"tabs":{},"active":0})", false},
      {R"({"tabs":[],"active":"0"})", false},
      {R"({"tabs":[],"active":1.5})", false},
      {R"({"tabs":[{"url":"https://a.test/"}],"active":0})", false},
      {R"({"tabs":[{"url":7,"title":"A"}],"active":0})", false},
      {R"({"tabs":[{"url":"https://a.test/","title":"A","pin":3}],"active":0})", false},
      {R"([1,2])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Session::decode(json::parse(c.text)).has_value(), c.readable) << c.text;
}

TEST(SessionFile, RemovingSparesTheFirstSpace) {
  std::string other = "6F1C2A3B-1111-4222-8333-ABCDEFABCDEF";
  Session::save(true, Space::defaultID, {}, 0);
  Session::save(true, other, {}, 0);
  ASSERT_TRUE(std::filesystem::exists(*Session::url(other)));
  Session::remove(Space::defaultID);
  Session::remove(other);
  Session::remove("7F1C2A3B-1111-4222-8333-ABCDEFABCDEF");  // never had a file
  EXPECT_TRUE(std::filesystem::exists(*Session::url(Space::defaultID)));
  EXPECT_FALSE(std::filesystem::exists(*Session::url(other)));
}

TEST(SessionFile, ASynchronousSaveWinsOverQueuedOnes) {
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 5; ++i)
      Session::save(false, Space::defaultID, {{"https://old" + std::to_string(i) + ".test/", "", {}, {}}}, 0);
    Session::save(true, Space::defaultID, {{"https://new.test/", "", {}, {}}}, 0);
    WriteQueue::shared().flush();
    auto doc = AtomicFile::loadJson(*Session::url(Space::defaultID));
    ASSERT_TRUE(doc);
    EXPECT_EQ((*doc)["tabs"][0]["url"], "https://new.test/");
  }
}

TEST(SessionFile, AnUnreadableFileIsMovedAside) {
  auto file = *Session::url(Space::defaultID);
  for (const char* bytes : {"not json at all", R"({"tabs":[{"url":1}],"active":0})"}) {
    std::filesystem::remove_all(Storage::supportFolder());
    ASSERT_TRUE(AtomicFile::write(file, bytes));
    auto reading = Session::read(Space::defaultID);
    EXPECT_EQ(reading.found, Session::Found::unreadable);
    EXPECT_FALSE(std::filesystem::exists(file));
    int asides = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Storage::supportFolder()))
      asides += entry.path().filename().string().rfind("session.unreadable-", 0) == 0;
    EXPECT_EQ(asides, 1) << bytes;
  }
  std::filesystem::remove_all(Storage::supportFolder());
  EXPECT_EQ(Session::read(Space::defaultID).found, Session::Found::missing);
}

// Titles are cut to the limit, between characters, both ways; a password in an address never reaches
// the file and does not come back from one that holds it.
TEST(SessionFile, TitlesAreCutAndPasswordsLeftOut) {
  const std::size_t titleLimit = 1024;  // characters, as a live title is cut
  const std::string e = "\xC3\xA9";  // two bytes, one character
  std::string accented;
  for (std::size_t i = 0; i < titleLimit + 10; ++i) accented += e;
  struct Case {
    std::string url, title, keptUrl, keptTitle;
  };
  const std::vector<Case> cases = {
      {"https://someone:secret@a.test/x", "A", "https://someone@a.test/x", "A"},
      {"https://a.test/", std::string(titleLimit + 1, 't'), "https://a.test/", std::string(titleLimit, 't')},
      {"https://a.test/", accented, "https://a.test/", accented.substr(0, 2 * titleLimit)},
      {"https://a.test/", std::string(titleLimit, 'k'), "https://a.test/", std::string(titleLimit, 'k')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " " + std::to_string(c.title.size()));
    const Session::Entry kept{c.keptUrl, c.keptTitle, std::nullopt, std::nullopt};
    const std::string written = Session::encode({{{c.url, c.title, std::nullopt, std::nullopt}}, 0});
    EXPECT_EQ(written.find("secret"), std::string::npos);
    EXPECT_EQ(Session::decode(json::parse(written)), (Session::Shape{{kept}, 0}));
    // A file written by hand, or by an older build, is held to the same when read.
    const json byHand = {{"tabs", {{{"url", c.url}, {"title", c.title}}}}, {"active", 0}};
    EXPECT_EQ(Session::decode(byHand), (Session::Shape{{kept}, 0}));
  }
}
