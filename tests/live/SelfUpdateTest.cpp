#include <gtest/gtest.h>

#include <glib.h>
#include <signal.h>

#include <filesystem>
#include <functional>
#include <string>

#include "BenchClient.h"
#include "LivePages.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "ReleaseKit.h"
#include "TempDir.h"
#include "TestServer.h"
#include "TolvaPaths.h"

using nlohmann::json;
using tolva::test::BenchClient;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::ReleaseKit;
using tolva::test::TempDir;
using tolva::test::TestServer;
using tolva::test::titledPage;
namespace fs = std::filesystem;

namespace {

// Installs this build into a folder of its own, as the README says, stripped to keep the archive small.
bool installInto(const fs::path& prefix) {
  const std::string build = TOLVA_BINARY_DIR, target = prefix.string();
  const gchar* argv[] = {"cmake", "--install", build.c_str(), "--prefix", target.c_str(), "--strip", nullptr};
  gint status = 1;
  GError* error = nullptr;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr, nullptr, nullptr,
                                nullptr, &status, &error);
  if (error) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  return ran && g_spawn_check_wait_status(status, nullptr);
}

json panelOf(LiveTolva& tolva) {
  json seen = tolva.ask({{"do", "probe"}}, 30);
  return seen.is_object() && seen["settingsPanel"].is_object() ? seen["settingsPanel"] : json::object();
}

json rowTitled(const json& panel, const std::string& title) {
  if (panel.contains("rows"))
    for (const auto& row : panel["rows"])
      if (row["title"] == title) return row;
  return nullptr;
}

bool hasFrame(const json& frame) {
  return frame.is_array() && frame.size() == 4 && frame[2].get<int>() > 0 && frame[3].get<int>() > 0;
}

// Waits for a row with this title, laid out; leaves it in `row`.
bool waitRow(LiveTolva& tolva, const std::string& title, json& row, json& panel) {
  return tolva.until([&] {
    if (!tolva.run.alive()) return true;
    panel = panelOf(tolva);
    row = rowTitled(panel, title);
    return panel["laidOut"] == true && row.is_object() && (row["control"] == "none" || hasFrame(row["controlFrame"]));
  }) && tolva.run.alive() && row.is_object();
}

bool announced(const json& state, const std::string& text) {
  for (const auto& said : state["announced"])
    if (said == text) return true;
  return false;
}

std::int64_t manifestBuild(const fs::path& folder) {
  auto doc = json::parse(ReleaseKit::readFile(folder / "release.json"), nullptr, false);
  return doc.is_object() && doc["build"].is_number_integer() ? doc["build"].get<std::int64_t>() : -1;
}

bool processGone(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0; }

// An install of this build (A, build 1) updates itself from a feed served here, signed with a key made
// for the test and handed in through the setting, to the same files marked as build 2 (B): the check by
// the About page's button, the notice, the install by its button, the swap of the install folder, and
// the relaunch into B.
TEST(SelfUpdate, AnInstallFolderUpdatesItselfAndRelaunchesIntoTheNewBuild) {
  TempDir dir;
  const fs::path folder = dir / "opt" / "tolva";
  ASSERT_TRUE(installInto(folder));
  ASSERT_EQ(manifestBuild(folder), 1);

  // Build B: the same files with a newer manifest, packed and signed.
  const fs::path staging = dir / "stage" / "tolva";
  fs::create_directories(staging.parent_path());
  fs::copy(folder, staging, fs::copy_options::recursive);
  auto manifest = json::parse(ReleaseKit::readFile(staging / "release.json"));
  manifest["version"] = "0.2.0";
  manifest["build"] = 2;
  ReleaseKit::writeFile(staging / "release.json", manifest.dump());
  ReleaseKit::writeFile(staging / "marker-of-b", "B");
  ReleaseKit::tarFolder(staging, dir / "Tolva-0.2.0.tar");
  const auto keys = ReleaseKit::makeKeys();
  const std::string archive = ReleaseKit::readFile(dir / "Tolva-0.2.0.tar");

  TestServer server;
  server.page("/plain", titledPage("Plain"));
  server.file("/Tolva-0.2.0.tar", "application/x-tar", archive);
  server.file("/Tolva-0.2.0.tar.sig", "application/octet-stream", ReleaseKit::sign(keys, archive));
  // The feed offers nothing newer until the test publishes B.
  auto feedOf = [&](long long build, const std::string& version) {
    return json{{"version", version},
                {"build", build},
                {"url", server.url("/Tolva-0.2.0.tar")},
                {"dmg", server.url("/download")},
                {"sha256", ReleaseKit::sha256Hex(dir / "Tolva-0.2.0.tar")}}
        .dump();
  };
  std::string feed = feedOf(1, "0.1.0");
  server.handle("/appcast.json", [&](const TestServer::Request&) {
    return TestServer::Reply{200, "application/json", feed, {}};
  });
  server.handle("/appcast.json.sig", [&](const TestServer::Request&) {
    return TestServer::Reply{200, "application/octet-stream", ReleaseKit::sign(keys, feed), {}};
  });

  LiveTolva tolva(LiveTolva::probeFor("selfupdate"), false);
  tolva.run.program = (folder / "tolva").string();
  tolva.run.environment.push_back({"TOLVA_FEED", server.url("/appcast.json")});
  {
    auto settings = json::parse(ReleaseKit::readFile(tolva.run.settingsFile()));
    settings["update.key"] = keys.publicPem;
    settings["update.install"] = false;
    ReleaseKit::writeFile(tolva.run.settingsFile(), settings.dump());
  }
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  json state = tolva.ask({{"do", "probe"}}, 30);
  EXPECT_EQ(state["updater"]["kind"], "ownFolder") << state["updater"].dump();
  EXPECT_EQ(state["updater"]["build"], 1);
  const long firstPid = state["updater"]["pid"].get<long>();
  // The check at start found nothing newer.
  ASSERT_TRUE(tolva.until([&] { return server.hits("/appcast.json") >= 1 && tolva.ask({{"do", "probe"}}, 30)["updater"]["checking"] == false; }));

  // The About page, opened with the keys and its chip, as a person does.
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+comma"));
  json panel, row;
  ASSERT_TRUE(tolva.until([&] {
    panel = panelOf(tolva);
    return panel["open"] == true && panel["laidOut"] == true;
  }));
  json chip;
  for (const auto& c : panel["chips"])
    if (c["page"] == "about") chip = c;
  ASSERT_TRUE(chip.is_object()) << panel.dump();
  ASSERT_TRUE(tolva.clickIn(chip["frame"]));
  ASSERT_TRUE(waitRow(tolva, "Updates", row, panel)) << panel.dump();
  EXPECT_EQ(row["label"], "Check now");
  EXPECT_TRUE(rowTitled(panel, "Install updates on its own").is_object()) << panel.dump();

  // B is published; the button asks the feed.
  feed = feedOf(2, "0.2.0");
  ASSERT_TRUE(tolva.clickIn(row["controlFrame"]));
  ASSERT_TRUE(waitRow(tolva, "Tolva 0.2.0 is out", row, panel)) << panel.dump();
  EXPECT_EQ(row["label"], "Install");
  state = tolva.ask({{"do", "probe"}}, 30);
  EXPECT_TRUE(announced(state, "Tolva 0.2.0 is out — it's in Settings")) << state["announced"].dump();
  EXPECT_EQ(manifestBuild(folder), 1);

  ASSERT_TRUE(tolva.clickIn(row["controlFrame"]));
  ASSERT_TRUE(waitRow(tolva, "Tolva 0.2.0 is ready", row, panel)) << panel.dump() << tolva.ask({{"do", "probe"}}, 30)["updater"].dump();
  EXPECT_EQ(row["label"], "Relaunch now");
  state = tolva.ask({{"do", "probe"}}, 30);
  EXPECT_TRUE(announced(state, "Tolva 0.2.0 is ready — it's there the next time you open it")) << state["announced"].dump();
  // The swap: B in the install folder, A beside it until this run ends, the work folder gone.
  EXPECT_EQ(manifestBuild(folder), 2);
  EXPECT_TRUE(fs::exists(folder / "marker-of-b"));
  EXPECT_EQ(manifestBuild(dir / "opt" / "tolva.old"), 1);
  EXPECT_FALSE(fs::exists(dir / "opt" / ".tolva-update-2"));

  // Relaunch: this run ends and B starts in its place, on the same profile.
  ASSERT_TRUE(tolva.clickIn(row["controlFrame"]));
  ASSERT_TRUE(tolva.until([&] { return !tolva.run.alive(); })) << "the old run did not end";
  EXPECT_TRUE(WIFEXITED(tolva.run.exitStatus) && WEXITSTATUS(tolva.run.exitStatus) == 0) << tolva.run.exitStatus;
  json again;
  ASSERT_TRUE(tolva.until([&] {
    if (!fs::exists(tolva.run.socket)) return false;
    again = BenchClient::ask(tolva.run.socket, {{"do", "probe"}}, 30);
    return again.is_object() && again["updater"].is_object() && again["updater"]["pid"].is_number() &&
           again["updater"]["pid"].get<long>() != firstPid;
  })) << again.dump();
  const long secondPid = again["updater"]["pid"].get<long>();
  EXPECT_EQ(again["updater"]["build"], 2);
  EXPECT_EQ(again["updater"]["version"], "0.2.0");
  // The old copy went with the run that used it.
  EXPECT_FALSE(fs::exists(dir / "opt" / "tolva.old"));
  ::kill(static_cast<pid_t>(secondPid), SIGTERM);
  EXPECT_TRUE(tolva.until([&] { return processGone(secondPid); })) << "the relaunched run did not end";
}

// A release whose archive was changed after it was signed (the feed's hash matching the changed bytes)
// is refused: the working install stays as it was and keeps running, and the release is offered by hand.
TEST(SelfUpdate, ATamperedReleaseLeavesTheInstallAsItWas) {
  TempDir dir;
  const fs::path folder = dir / "opt" / "tolva";
  ASSERT_TRUE(installInto(folder));
  const fs::path staging = dir / "stage" / "tolva";
  fs::create_directories(staging);
  auto manifest = json::parse(ReleaseKit::readFile(folder / "release.json"));
  manifest["version"] = "0.2.0";
  manifest["build"] = 2;
  ReleaseKit::writeFile(staging / "release.json", manifest.dump());
  ReleaseKit::writeFile(staging / "tolva", "not a program");
  ReleaseKit::tarFolder(staging, dir / "B.tar");
  const auto keys = ReleaseKit::makeKeys();
  std::string archive = ReleaseKit::readFile(dir / "B.tar");
  const std::string signature = ReleaseKit::sign(keys, archive);
  archive[archive.size() / 2] ^= 1;
  ReleaseKit::writeFile(dir / "B.tar", archive);

  TestServer server;
  server.file("/B.tar", "application/x-tar", archive);
  server.file("/B.tar.sig", "application/octet-stream", signature);
  const std::string feed = json{{"version", "0.2.0"},
                                {"build", 2},
                                {"url", server.url("/B.tar")},
                                {"dmg", server.url("/download")},
                                {"sha256", ReleaseKit::sha256Hex(dir / "B.tar")}}
                               .dump();
  server.file("/appcast.json", "application/json", feed);
  server.file("/appcast.json.sig", "application/octet-stream", ReleaseKit::sign(keys, feed));

  LiveTolva tolva(LiveTolva::probeFor("selfupdate-tampered"), false);
  tolva.run.program = (folder / "tolva").string();
  tolva.run.environment.push_back({"TOLVA_FEED", server.url("/appcast.json")});
  {
    auto settings = json::parse(ReleaseKit::readFile(tolva.run.settingsFile()));
    settings["update.key"] = keys.publicPem;
    ReleaseKit::writeFile(tolva.run.settingsFile(), settings.dump());
  }
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  // Installing on its own (the default), the check at start takes the release straight to the install.
  json state;
  ASSERT_TRUE(tolva.until([&] {
    state = tolva.ask({{"do", "probe"}}, 30);
    return !tolva.run.alive() || state["updater"]["stage"] == "offered";
  })) << state["updater"].dump();
  ASSERT_TRUE(tolva.run.alive());
  EXPECT_EQ(server.hits("/B.tar"), 1);
  EXPECT_TRUE(announced(state, "Tolva 0.2.0 is out — it's in Settings")) << state["announced"].dump();
  EXPECT_EQ(manifestBuild(folder), 1);
  EXPECT_NE(ReleaseKit::readFile(folder / "tolva"), "not a program");
  EXPECT_FALSE(fs::exists(dir / "opt" / "tolva.old"));
  EXPECT_FALSE(fs::exists(dir / "opt" / ".tolva-update-2"));
  EXPECT_EQ(tolva.ask({{"do", "probe"}}, 30)["updater"]["build"], 1);
}

}  // namespace
