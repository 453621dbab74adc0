// Extensions from a store on the real program: a local store serves signed packages; one is installed
// through the question, loads again after a restart and is kept up to date, and a package whose bytes were
// changed on the way is refused without anything written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>

#include "CrxKit.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "LocalStore.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::CrxKit;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::LocalStore;
using tolva::test::TestServer;

namespace extension_store_test {

namespace fs = std::filesystem;

json extensions(LiveTolva& tolva) {
  json answer = tolva.ask({{"do", "extensions"}}, 20);
  return answer.is_object() && answer["extensions"].is_array() ? answer["extensions"] : json::array();
}

json waitFor(LiveTolva& tolva, const std::function<bool(const json&)>& test) {
  json found;
  tolva.until([&] {
    json list = extensions(tolva);
    if (list.size() != 1 || !test(list[0])) return false;
    found = list[0];
    return true;
  });
  return found;
}

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string packageOf(const CrxKit::Key& key, const std::string& version) {
  return CrxKit::package(CrxKit::extensionZip("Store Friend", version, {"storage"}), key);
}

TEST(Extensions, AStorePackageInstallsThroughTheQuestionStaysAfterARestartAndOnlyANewerVersionReplacesIt) {
  LocalStore store;
  const auto key = CrxKit::makeKey();
  const auto otherKey = CrxKit::makeKey();
  const std::string id = key.id(), otherId = otherKey.id();
  store.packages[id] = packageOf(key, "1.0");
  std::string tampered = packageOf(otherKey, "1.0");
  tampered[tampered.size() - 40] ^= 0x01;
  store.packages[otherId] = tampered;

  LiveTolva tolva(LiveTolva::probeFor("extension-store"), false);
  const fs::path settingsFile = tolva.run.home / "config" / "Tolva" / ("app.tolva.browser.test." + tolva.run.probe + ".json");
  fs::create_directories(settingsFile.parent_path());
  std::ofstream(settingsFile) << json{{"bench", true}, {"extensions.store", store.service()}}.dump();
  // A restart after 20 hours: the last check is forgotten, so the store is asked again.
  auto forgetLastCheck = [&] {
    json settings = json::parse(std::ifstream(settingsFile), nullptr, false);
    ASSERT_TRUE(settings.is_object());
    settings.erase("extensions.checked");
    std::ofstream(settingsFile) << settings.dump();
  };
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::first(tolva).empty());
  const fs::path folder = tolva.run.support / "Extensions";

  // A changed byte: refused with a clear message, nothing written, nothing recorded.
  EXPECT_EQ(tolva.ask({{"do", "ext-add"}, {"id", otherId}, {"yes", true}})["started"], true);
  EXPECT_TRUE(tolva.until([&] { return tolva.told("The extension's signature doesn't hold up"); }));
  EXPECT_EQ(extensions(tolva), json::array());
  for (const auto& name : entries(folder)) EXPECT_EQ(name, "installed.json");  // and only if it was there before

  // Installed through the question.
  EXPECT_EQ(tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}})["answer"], "yes");
  EXPECT_EQ(tolva.ask({{"do", "ext-add"}, {"id", id}})["started"], true);
  json installed = waitFor(tolva, [](const json& e) { return e["loaded"] == true; });
  ASSERT_TRUE(installed.is_object()) << extensions(tolva).dump();
  EXPECT_EQ(installed["id"], id);
  EXPECT_EQ(installed["name"], "Store Friend");
  EXPECT_EQ(installed["version"], "1.0");
  EXPECT_EQ(installed["base"], "chrome-extension://" + id + "/");
  EXPECT_TRUE(tolva.told("Store Friend is installed"));
  EXPECT_EQ(tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}})["asked"], json::array({"Add “Store Friend” to Tolva?"}));
  std::vector<std::string> expected{id, "installed.json"};
  std::sort(expected.begin(), expected.end());  // the id is a new key's, so either comes first
  EXPECT_EQ(entries(folder), expected);
  json file = json::parse(std::ifstream(folder / "installed.json"), nullptr, false);
  ASSERT_TRUE(file.is_array() && file.size() == 1) << file.dump();
  EXPECT_EQ(file[0]["fromStore"], true);
  // Installed already: said so, nothing asked.
  tolva.ask({{"do", "ext-add"}, {"id", id}});
  EXPECT_TRUE(tolva.until([&] { return tolva.told("Already installed"); }));

  // Newer in the store: after a restart it replaces the installed copy, without a question as it asks for
  // nothing new.
  store.packages[id] = packageOf(key, "2.0");
  store.offered[id] = "2.0";
  tolva.run.stop();
  forgetLastCheck();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  json updated = waitFor(tolva, [](const json& e) { return e["version"] == "2.0" && e["loaded"] == true; });
  EXPECT_TRUE(updated.is_object()) << extensions(tolva).dump();
  json manifest = json::parse(std::ifstream(folder / id / "manifest.json"), nullptr, false);
  EXPECT_EQ(manifest["version"], "2.0");
  EXPECT_EQ(tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}})["asked"], json::array());

  // Older in the store: never put in place, however the store names it.
  store.packages[id] = packageOf(key, "1.5");
  store.offered[id] = "1.5";
  const int queriesBefore = store.updateQueries;
  tolva.run.stop();
  forgetLastCheck();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  EXPECT_TRUE(tolva.until([&] { return store.updateQueries > queriesBefore; }));
  tolva.run.stop();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  json kept = waitFor(tolva, [](const json& e) { return e["loaded"] == true; });
  EXPECT_EQ(kept["version"], "2.0") << kept.dump();
  manifest = json::parse(std::ifstream(folder / id / "manifest.json"), nullptr, false);
  EXPECT_EQ(manifest["version"], "2.0");
  EXPECT_TRUE(tolva.run.alive());
}

}  // namespace extension_store_test
