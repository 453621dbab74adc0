#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LivePages.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;
using tolva::test::titledPage;

namespace fs = std::filesystem;

namespace hostile_files_test {

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names in the folder that start with the store's stem and say it was set aside.
std::vector<std::string> setAside(const fs::path& store) {
  std::vector<std::string> names;
  std::error_code ec;
  const std::string start = store.stem().string() + ".unreadable-";
  for (const auto& entry : fs::directory_iterator(store.parent_path(), ec))
    if (entry.path().filename().string().rfind(start, 0) == 0) names.push_back(entry.path().filename().string());
  return names;
}

enum class Odd { fifo, endless, folder, huge };

// Puts something that is not a store file in the store's place.
void plant(const fs::path& store, Odd odd) {
  fs::create_directories(store.parent_path());
  switch (odd) {
    case Odd::fifo: ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0); break;
    case Odd::endless: fs::create_symlink("/dev/zero", store); break;
    case Odd::folder: fs::create_directories(store / "inside"); break;
    case Odd::huge: {
      // Sparse: larger than any store may be without taking the space.
      std::ofstream(store) << "[";
      fs::resize_file(store, std::uintmax_t(600) << 20);
      break;
    }
  }
}

// Store files that are no files (a FIFO, an endless device, a folder, a file far beyond any store's size)
// neither hold the start nor stop the stores from being saved: each is set aside and the store starts
// empty and is written again.
TEST(HostileFiles, StoreFilesThatAreNotFilesAreSetAside) {
  TestServer server;
  server.page("/One", titledPage("One"));
  LiveTolva tolva(LiveTolva::probeFor("odd-stores"), false);
  const auto support = tolva.run.support;
  struct Planted {
    fs::path store;
    Odd odd;
  };
  const std::vector<Planted> planted = {
      {support / "session.json", Odd::fifo},
      {support / "history.json", Odd::endless},
      {support / "bookmarks.json", Odd::folder},
      {support / "spaces.json", Odd::huge},
      {support / "Extensions" / "installed.json", Odd::fifo},
  };
  for (const auto& p : planted) ASSERT_NO_FATAL_FAILURE(plant(p.store, p.odd));
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/One"), "One");
  ASSERT_FALSE(id.empty()) << tolva.crashLog();

  for (const auto& p : planted) {
    EXPECT_EQ(setAside(p.store).size(), 1u) << p.store;
    std::error_code ec;
    auto status = fs::symlink_status(p.store, ec);
    EXPECT_TRUE(status.type() == fs::file_type::not_found || status.type() == fs::file_type::regular) << p.store;
  }
  // What is set aside is kept as it was: the folder still holds what it held.
  const auto folder = support / setAside(support / "bookmarks.json").at(0);
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
  // The session and the history are written again in their usual places.
  EXPECT_TRUE(tolva.until([&] { return contents(support / "session.json").find(server.url("/One")) != std::string::npos; }));
  EXPECT_TRUE(tolva.until([&] { return contents(support / "history.json").find(server.url("/One")) != std::string::npos; }));
  // The bookmarks are written once there is something to keep.
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+shift+b"));
  EXPECT_TRUE(tolva.until([&] { return contents(support / "bookmarks.json").find("\"One\"") != std::string::npos; }));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(support / "bookmarks.json")));
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

// What is restored is held to what is written: a title no longer than a live one, and no password from
// a "user:password@host" address, which is also left out of the session file written next.
TEST(HostileFiles, ARestoredSessionIsCutAndKeepsNoPassword) {
  TestServer server;
  server.page("/One", titledPage("One"));
  server.page("/Two", titledPage("Two"));
  LiveTolva tolva(LiveTolva::probeFor("restored-session"), false);
  const auto support = tolva.run.support;
  fs::create_directories(support);
  std::string withPassword = server.url("/Two");
  withPassword.insert(withPassword.find("//") + 2, "someone:hunter2secret@");
  const std::string longTitle(3'000'000, 'x');
  std::ofstream(support / "session.json")
      << json({{"tabs", json::array({{{"url", server.url("/One")}, {"title", "One"}},
                                      {{"url", withPassword}, {"title", longTitle}}})},
               {"active", 0}})
             .dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  json tabs;
  ASSERT_TRUE(tolva.until([&] {
    tabs = LiveTabs::list(tolva);
    return tabs.size() == 2;
  })) << tabs.dump();
  const std::string title = tabs[1].value("title", "");
  EXPECT_LE(g_utf8_strlen(title.c_str(), -1), 1024) << title.size();
  EXPECT_GE(g_utf8_strlen(title.c_str(), -1), 1000);
  EXPECT_EQ(tabs[1].dump().find("hunter2secret"), std::string::npos) << tabs[1].dump();

  // A load in the first tab writes the session again: the second tab goes in cut and without its password.
  ASSERT_TRUE(LiveTabs::load(tolva, tabs[0]["id"], server.url("/One") + "?again", "One"));
  std::string written;
  ASSERT_TRUE(tolva.until([&] {
    written = contents(support / "session.json");
    return written.find("?again") != std::string::npos;
  }));
  EXPECT_EQ(written.find("hunter2secret"), std::string::npos);
  EXPECT_NE(written.find("someone@"), std::string::npos);
  EXPECT_LT(written.size(), 10'000u);
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

// A run killed between a write and its rename leaves a temp file beside the store: the next start sweeps
// it. Shots taken without a path live in a private folder that goes when the program ends.
TEST(HostileFiles, LeftoversOfARunDoNotOutliveTheNext) {
  TestServer server;
  server.page("/One", titledPage("One"));
  LiveTolva tolva(LiveTolva::probeFor("leftovers"), false);
  const auto support = tolva.run.support;
  const std::vector<fs::path> stale = {support / "session.json.tmp-48151623", support / "Extensions" / "installed.json.tmp-42"};
  for (const auto& f : stale) {
    fs::create_directories(f.parent_path());
    std::ofstream(f) << "{\"tabs\": [";
  }
  std::ofstream(support / "notes.tmp-draft") << "mine";
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/One"), "One");
  ASSERT_FALSE(id.empty()) << tolva.crashLog();
  for (const auto& f : stale) EXPECT_FALSE(fs::exists(f)) << f;
  EXPECT_TRUE(fs::exists(support / "notes.tmp-draft"));

  const json shot = tolva.ask({{"do", "shot"}, {"id", id}});
  ASSERT_TRUE(shot.contains("path")) << shot.dump();
  const fs::path picture = shot["path"].get<std::string>();
  EXPECT_TRUE(fs::is_regular_file(picture));
  tolva.run.stop();
  EXPECT_FALSE(tolva.run.crashed()) << tolva.crashLog();
  EXPECT_FALSE(fs::exists(picture.parent_path())) << picture.parent_path();
}

}  // namespace hostile_files_test
