#include <gtest/gtest.h>

#include <glib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BenchClient.h"
#include "FloodServer.h"
#include "Immutable.h"
#include "LivePages.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "ReleaseKit.h"
#include "TempDir.h"
#include "TestServer.h"
#include "TolvaPaths.h"

using nlohmann::json;
using tolva::test::BenchClient;
using tolva::test::FloodServer;
using tolva::test::Immutable;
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

// Opens Settings with the keys and its About chip, as a person does, over a page of the test's server.
bool openAbout(LiveTolva& tolva, const std::string& pageUrl) {
  if (LiveTabs::loadFirst(tolva, pageUrl, "Plain").empty() || !tolva.clickPage() || !tolva.hands.key("ctrl+comma"))
    return false;
  json panel;
  if (!tolva.until([&] {
        panel = panelOf(tolva);
        return panel["open"] == true && panel["laidOut"] == true;
      }))
    return false;
  for (const auto& chip : panel["chips"])
    if (chip["page"] == "about") return tolva.clickIn(chip["frame"]);
  return false;
}

int timesAnnounced(const json& state, const std::string& text) {
  int times = 0;
  for (const auto& said : state["announced"])
    if (said == text) ++times;
  return times;
}

std::int64_t manifestBuild(const fs::path& folder) {
  auto doc = json::parse(ReleaseKit::readFile(folder / "release.json"), nullptr, false);
  return doc.is_object() && doc["build"].is_number_integer() ? doc["build"].get<std::int64_t>() : -1;
}

bool processGone(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0; }

// An install of this build (A, build 1) updates itself from a feed served here, signed with a key made
// for the test and handed in through the setting, to the same files marked as build 2 (B): the check by
// the About page's button, the notice, the install by its button, the swap of the install folder (or, on a
// file system without the exchange, of the link the folder's program becomes), and the relaunch into B:
// by the About page's button, or by a new interface language chosen before that button was pressed.
enum class Restart { button, language };

void updatesItselfAndRelaunches(bool exchange, Restart restart = Restart::button) {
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
  if (!exchange) tolva.run.environment.push_back({"TOLVA_UPDATE_NO_EXCHANGE", "1"});
  if (restart == Restart::language) tolva.run.environment.push_back({"TOLVA_LANGUAGE_RELAUNCHES", "1"});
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
  const fs::path version = dir / "opt" / ".tolva.v2";
  if (exchange) {
    // The swap: B in the install folder, A beside it until this run ends.
    EXPECT_EQ(manifestBuild(folder), 2);
    EXPECT_TRUE(fs::exists(folder / "marker-of-b"));
    EXPECT_EQ(manifestBuild(dir / "opt" / "tolva.old"), 1);
  } else {
    // B beside the folder, and the program the desktop file names a link to it.
    EXPECT_EQ(fs::read_symlink(folder / "tolva"), fs::path("../.tolva.v2/tolva"));
    EXPECT_EQ(manifestBuild(version), 2);
    EXPECT_TRUE(fs::exists(version / "marker-of-b"));
    EXPECT_TRUE(fs::exists(folder / "tolva.desktop"));
  }
  EXPECT_FALSE(fs::exists(dir / "opt" / ".tolva-update-2"));

  // Relaunch: this run ends and B starts in its place, on the same profile.
  if (restart == Restart::button) {
    ASSERT_TRUE(tolva.clickIn(row["controlFrame"]));
  } else {
    json general, russian;
    for (const auto& c : panel["chips"])
      if (c["page"] == "general") general = c;
    ASSERT_TRUE(general.is_object()) << panel.dump();
    ASSERT_TRUE(tolva.clickIn(general["frame"]));
    ASSERT_TRUE(tolva.until([&] {
      panel = panelOf(tolva);
      if (panel["laidOut"] != true) return false;
      for (const auto& r : panel["rows"])
        if (r.contains("options"))
          for (const auto& option : r["options"])
            if (option["text"] == "Русский" && hasFrame(option["frame"])) russian = option;
      return russian.is_object();
    })) << panel.dump();
    ASSERT_TRUE(tolva.clickIn(russian["frame"]));
  }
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
  EXPECT_EQ(again["updater"]["kind"], "ownFolder");
  if (restart == Restart::language) {
    auto settings = json::parse(ReleaseKit::readFile(tolva.run.settingsFile()), nullptr, false);
    EXPECT_EQ(settings["tongue"], "ru") << settings.dump();
  }
  // The old copy went with the run that used it.
  for (const auto& item : fs::directory_iterator(dir / "opt"))
    EXPECT_TRUE(item.path() == folder || (!exchange && item.path() == version)) << item.path() << " left beside the folder";
  ::kill(static_cast<pid_t>(secondPid), SIGTERM);
  EXPECT_TRUE(tolva.until([&] { return processGone(secondPid); })) << "the relaunched run did not end";
}

TEST(SelfUpdate, AnInstallFolderUpdatesItselfAndRelaunchesIntoTheNewBuild) { updatesItselfAndRelaunches(true); }

TEST(SelfUpdate, WithoutTheFolderExchangeTheProgramLinkIsSwitchedAndRelaunchesIntoTheNewBuild) {
  updatesItselfAndRelaunches(false);
}

// A language chosen while an update waits for its relaunch starts the new build too, in that language.
TEST(SelfUpdate, ANewLanguageAfterAnUpdateRelaunchesIntoTheNewBuild) {
  updatesItselfAndRelaunches(true, Restart::language);
}

TEST(SelfUpdate, ANewLanguageAfterALinkedUpdateRelaunchesIntoTheNewBuild) {
  updatesItselfAndRelaunches(false, Restart::language);
}

// A release that cannot go in leaves the working install as it was and keeps running, and the toast and
// the About page say what happened: an archive changed after it was signed (the feed's hash matching the
// changed bytes) or signed by another key is not offered by hand; a swap blocked by another application's
// folder in the way is.
TEST(SelfUpdate, AReleaseThatCannotGoInSaysWhyAndLeavesTheInstallAsItWas) {
  TempDir dir;
  const fs::path pristine = dir / "pristine" / "tolva";
  ASSERT_TRUE(installInto(pristine));
  const fs::path staging = dir / "stage" / "tolva";
  fs::create_directories(staging);
  auto manifest = json::parse(ReleaseKit::readFile(pristine / "release.json"));
  manifest["version"] = "0.2.0";
  manifest["build"] = 2;
  ReleaseKit::writeFile(staging / "release.json", manifest.dump());
  ReleaseKit::writeFile(staging / "tolva", "not a program");
  ReleaseKit::tarFolder(staging, dir / "B.tar");
  const auto keys = ReleaseKit::makeKeys();
  const auto otherKeys = ReleaseKit::makeKeys();
  const std::string good = ReleaseKit::readFile(dir / "B.tar");
  std::string tampered = good;
  tampered[tampered.size() / 2] ^= 1;

  struct Case {
    const char* what;
    std::string archive;
    std::string signature;
    bool foreignOldCopy;
    std::string detail, label;
  };
  const std::string forged =
      "The download isn't what Tolva's release key signed — it may have been tampered with, and was deleted";
  const Case cases[] = {
      {"changed after signing", tampered, ReleaseKit::sign(keys, good), false, forged, "Check now"},
      {"signed by another key", good, ReleaseKit::sign(otherKeys, good), false, forged, "Check now"},
      {"another application's folder in the way", good, ReleaseKit::sign(keys, good), true,
       "Tolva couldn't put it in its folder — this version stays as it was", "Download"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path opt = dir / ("opt-" + std::to_string(&c - cases));
    const fs::path folder = opt / "tolva";
    fs::create_directories(opt);
    fs::copy(pristine, folder, fs::copy_options::recursive);
    if (c.foreignOldCopy) ReleaseKit::writeManifest(opt / "tolva.old", "org.other.app", "1.0", 1);
    const std::string programBefore = ReleaseKit::readFile(folder / "tolva");

    TestServer server;
    server.page("/plain", titledPage("Plain"));
    server.file("/B.tar", "application/x-tar", c.archive);
    server.file("/B.tar.sig", "application/octet-stream", c.signature);
    ReleaseKit::writeFile(dir / "served.tar", c.archive);
    const std::string feed = json{{"version", "0.2.0"},
                                  {"build", 2},
                                  {"url", server.url("/B.tar")},
                                  {"dmg", server.url("/download")},
                                  {"sha256", ReleaseKit::sha256Hex(dir / "served.tar")}}
                                 .dump();
    server.file("/appcast.json", "application/json", feed);
    server.file("/appcast.json.sig", "application/octet-stream", ReleaseKit::sign(keys, feed));

    LiveTolva tolva(LiveTolva::probeFor("selfupdate-refused-" + std::to_string(&c - cases)), false);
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
    EXPECT_TRUE(announced(state, "Tolva 0.2.0 wasn't installed. " + c.detail)) << state["announced"].dump();
    EXPECT_EQ(manifestBuild(folder), 1);
    EXPECT_EQ(ReleaseKit::readFile(folder / "tolva"), programBefore);
    EXPECT_EQ(fs::exists(opt / "tolva.old"), c.foreignOldCopy);
    EXPECT_FALSE(fs::exists(opt / ".tolva-update-2"));

    ASSERT_TRUE(openAbout(tolva, server.url("/plain")));
    json row, panel;
    ASSERT_TRUE(waitRow(tolva, "Tolva 0.2.0 wasn't installed", row, panel)) << panel.dump();
    EXPECT_EQ(row["detail"], c.detail);
    EXPECT_EQ(row["label"], c.label);
  }
}

// "Check now" against a feed that cannot be trusted or reached says so, in the toast and on the About
// page, instead of calling this the latest build or the check done.
TEST(SelfUpdate, ACheckThatFailsSaysWhy) {
  TempDir dir;
  const fs::path folder = dir / "opt" / "tolva";
  ASSERT_TRUE(installInto(folder));
  const auto keys = ReleaseKit::makeKeys();
  const auto otherKeys = ReleaseKit::makeKeys();

  TestServer server;
  server.page("/plain", titledPage("Plain"));
  const std::string good = json{{"version", "0.1.0"},
                                {"build", 1},
                                {"url", server.url("/B.tar")},
                                {"dmg", server.url("/download")},
                                {"sha256", std::string(64, 'a')}}
                               .dump();
  struct Served {
    int status;
    std::string body;
    std::optional<std::string> signature;  // nothing: no signature file
  };
  Served served{200, good, ReleaseKit::sign(keys, good)};
  server.handle("/appcast.json", [&](const TestServer::Request&) {
    return TestServer::Reply{served.status, "application/json", served.body, {}};
  });
  server.handle("/appcast.json.sig", [&](const TestServer::Request&) {
    return served.signature ? TestServer::Reply{200, "application/octet-stream", *served.signature, {}}
                            : TestServer::Reply{404, "text/plain", "missing", {}};
  });

  LiveTolva tolva(LiveTolva::probeFor("selfupdate-check"), false);
  tolva.run.program = (folder / "tolva").string();
  tolva.run.environment.push_back({"TOLVA_FEED", server.url("/appcast.json")});
  {
    auto settings = json::parse(ReleaseKit::readFile(tolva.run.settingsFile()));
    settings["update.key"] = keys.publicPem;
    ReleaseKit::writeFile(tolva.run.settingsFile(), settings.dump());
  }
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] {
    return server.hits("/appcast.json.sig") >= 1 && tolva.ask({{"do", "probe"}}, 30)["updater"]["checking"] == false;
  }));
  ASSERT_TRUE(openAbout(tolva, server.url("/plain")));

  const std::string notSigned = "The update feed isn't signed with Tolva's release key — it was ignored";
  const std::string bad = "[\"not a feed\"]";
  const struct {
    const char* what;
    Served served;
    std::string said;
  } cases[] = {
      {"signed by another key", {200, good, ReleaseKit::sign(otherKeys, good)}, notSigned},
      {"the server fails", {500, "down", std::nullopt},
       "Couldn't get the update feed from its server — Tolva will try again later"},
      {"no signature", {200, good, std::nullopt}, notSigned},
      {"not a feed", {200, bad, ReleaseKit::sign(keys, bad)}, "The update feed couldn't be read — it was ignored"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    served = c.served;
    json row, panel;
    ASSERT_TRUE(waitRow(tolva, "Updates", row, panel)) << panel.dump();
    ASSERT_EQ(row["label"], "Check now");
    const int before = timesAnnounced(tolva.ask({{"do", "probe"}}, 30), c.said);
    const int asked = server.hits("/appcast.json");
    ASSERT_TRUE(tolva.clickIn(row["controlFrame"]));
    json state;
    EXPECT_TRUE(tolva.until([&] {
      state = tolva.ask({{"do", "probe"}}, 30);
      return server.hits("/appcast.json") > asked && state["updater"]["checking"] == false &&
             timesAnnounced(state, c.said) > before;
    })) << state["announced"].dump();
    ASSERT_TRUE(waitRow(tolva, "Updates", row, panel)) << panel.dump();
    EXPECT_EQ(row["detail"], c.said);
  }
}

namespace self_update_test {

// The UI process's resident memory in MB.
double residentMB(long pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return -1;
}

}  // namespace self_update_test

// A feed server that floods: a feed that never ends, a feed stated as 50 GB, an endless signature after a
// good feed. Each is cut off at what a feed or a signature can be, off the window's thread, and the About
// page and a notice say so; the window keeps answering and its memory stays where it was.
TEST(SelfUpdate, AFloodingFeedServerIsCutOffAndTold) {
  TempDir dir;
  const fs::path folder = dir / "opt" / "tolva";
  ASSERT_TRUE(installInto(folder));
  const auto keys = ReleaseKit::makeKeys();
  FloodServer flood;
  TestServer server;
  server.page("/plain", titledPage("Plain"));
  const std::string good = json{{"version", "0.1.0"},
                                {"build", 1},
                                {"url", flood.url("/B.tar")},
                                {"dmg", flood.url("/download")},
                                {"sha256", std::string(64, 'a')}}
                               .dump();
  using Kind = FloodServer::Kind;
  const FloodServer::Route endless{Kind::endlessChunked, "", 0};
  flood.route("/appcast.json", endless);
  flood.route("/appcast.json.sig", {Kind::plain, ReleaseKit::sign(keys, good), 0});

  LiveTolva tolva(LiveTolva::probeFor("selfupdate-flood"), false);
  tolva.run.program = (folder / "tolva").string();
  tolva.run.environment.push_back({"TOLVA_FEED", flood.url("/appcast.json")});
  {
    auto settings = json::parse(ReleaseKit::readFile(tolva.run.settingsFile()));
    settings["update.key"] = keys.publicPem;
    ReleaseKit::writeFile(tolva.run.settingsFile(), settings.dump());
  }
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  const std::string said =
      "The update server sent more than an update can be — Tolva stopped reading and will try again later";
  // The check at start met the endless feed: told though no one asked.
  json state;
  ASSERT_TRUE(tolva.until([&] {
    state = tolva.ask({{"do", "probe"}}, 30);
    return flood.hits("/appcast.json") >= 1 && state["updater"]["checking"] == false && announced(state, said);
  })) << state["announced"].dump();
  ASSERT_TRUE(openAbout(tolva, server.url("/plain")));

  const struct {
    const char* what;
    FloodServer::Route feed, signature;
  } cases[] = {
      {"an endless feed", endless, {Kind::plain, ReleaseKit::sign(keys, good), 0}},
      {"a feed stated as 50 GB", {Kind::endlessUnderLength, "", std::int64_t(50) << 30}, {Kind::plain, "", 0}},
      {"an endless signature after a good feed", {Kind::plain, good, 0}, endless},
  };
  const double before = self_update_test::residentMB(tolva.run.pid);
  double most = before, slowest = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    flood.route("/appcast.json", c.feed);
    flood.route("/appcast.json.sig", c.signature);
    json row, panel;
    ASSERT_TRUE(waitRow(tolva, "Updates", row, panel)) << panel.dump();
    const int told = timesAnnounced(tolva.ask({{"do", "probe"}}, 30), said);
    const int asked = flood.hits("/appcast.json");
    ASSERT_TRUE(tolva.clickIn(row["controlFrame"]));
    EXPECT_TRUE(tolva.until([&] {
      const auto sent = std::chrono::steady_clock::now();
      state = tolva.ask({{"do", "probe"}}, 30);
      slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count());
      most = std::max(most, self_update_test::residentMB(tolva.run.pid));
      return flood.hits("/appcast.json") > asked && state["updater"]["checking"] == false &&
             timesAnnounced(state, said) > told;
    })) << state["announced"].dump();
    ASSERT_TRUE(waitRow(tolva, "Updates", row, panel)) << panel.dump();
    EXPECT_EQ(row["detail"], said);
  }
  tolva.shot("data-update-flood");
  std::printf("flood: memory %.0f MB at first, %.0f MB at most; slowest answer %.2f s\n", before, most, slowest);
  // A flood costs the window no more than a feed does.
  EXPECT_LT(most - before, 100) << "from " << before << " MB to " << most << " MB";
}

namespace self_update_test {

// A FUSE folder over another (bindfs), unmounted when it goes; `mounted` is false where FUSE is not at hand.
struct FuseFolder {
  fs::path back, mount;
  bool mounted = false;
  std::string why;
  explicit FuseFolder(const fs::path& under) : back(under / "back"), mount(under / "fuse") {
    fs::create_directories(back);
    fs::create_directories(mount);
    gchar* bindfs = g_find_program_in_path("bindfs");
    if (!fs::exists("/dev/fuse") || !bindfs) {
      why = !bindfs ? "bindfs is not installed (packages.txt)" : "/dev/fuse is not available here";
      g_free(bindfs);
      return;
    }
    g_free(bindfs);
    const std::string command = "bindfs --no-allow-other '" + back.string() + "' '" + mount.string() + "'";
    gint status = 1;
    gchar* error = nullptr;
    g_spawn_command_line_sync(command.c_str(), nullptr, &error, &status, nullptr);
    mounted = g_spawn_check_wait_status(status, nullptr);
    if (!mounted) why = std::string("bindfs could not mount: ") + (error ? error : "");
    g_free(error);
  }
  ~FuseFolder() {
    if (mounted) g_spawn_command_line_sync(("fusermount -u -z '" + mount.string() + "'").c_str(), nullptr, nullptr, nullptr, nullptr);
  }
};

// The folders beside the install folder, by name.
std::vector<std::string> besides(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(folder.parent_path(), ec)) out.push_back(item.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace self_update_test

// On a FUSE folder, which refuses the folder exchange, an install updated to build 2 runs from the copy
// beside the folder; started again with build 3 offered, installed on its own, a Ctrl+Q right after "is
// ready" ends the run: the copy it ran from (whose files this very run still holds open, which FUSE keeps
// under new hidden names each time they are deleted) is removed as far as it can be and the rest is left
// for the next start, which removes it.
TEST(SelfUpdate, OnAFuseInstallQuittingRightAfterTheSecondUpdateEnds) {
  TempDir dir;
  self_update_test::FuseFolder fuse(dir.path());
  if (!fuse.mounted) GTEST_SKIP() << "no FUSE folder: " << fuse.why;
  const fs::path folder = fuse.mount / "opt" / "tolva";
  ASSERT_TRUE(installInto(folder));
  const auto keys = ReleaseKit::makeKeys();
  TestServer server;
  server.page("/plain", titledPage("Plain"));
  // Builds 2 and 3: the same files with newer manifests, packed and signed.
  std::string feed;
  for (int build : {2, 3}) {
    const fs::path staging = dir / ("stage" + std::to_string(build)) / "tolva";
    fs::create_directories(staging.parent_path());
    fs::copy(folder, staging, fs::copy_options::recursive);
    auto manifest = json::parse(ReleaseKit::readFile(staging / "release.json"));
    manifest["version"] = "0." + std::to_string(build) + ".0";
    manifest["build"] = build;
    ReleaseKit::writeFile(staging / "release.json", manifest.dump());
    const fs::path tar = dir / ("B" + std::to_string(build) + ".tar");
    ReleaseKit::tarFolder(staging, tar);
    const std::string archive = ReleaseKit::readFile(tar);
    const std::string path = "/B" + std::to_string(build) + ".tar";
    server.file(path, "application/x-tar", archive);
    server.file(path + ".sig", "application/octet-stream", ReleaseKit::sign(keys, archive));
  }
  auto feedOf = [&](int build) {
    return json{{"version", "0." + std::to_string(build) + ".0"},
                {"build", build},
                {"url", server.url("/B" + std::to_string(build) + ".tar")},
                {"dmg", server.url("/download")},
                {"sha256", ReleaseKit::sha256Hex(dir / ("B" + std::to_string(build) + ".tar"))}}
        .dump();
  };
  server.handle("/appcast.json", [&](const TestServer::Request&) {
    return TestServer::Reply{200, "application/json", feed, {}};
  });
  server.handle("/appcast.json.sig", [&](const TestServer::Request&) {
    return TestServer::Reply{200, "application/octet-stream", ReleaseKit::sign(keys, feed), {}};
  });
  int runs = 0;
  // One run of what the desktop file starts; true once the offered build is ready and Ctrl+Q ended the run.
  auto updateAndQuit = [&](int build) {
    feed = feedOf(build);
    LiveTolva tolva(LiveTolva::probeFor("selfupdate-fuse" + std::to_string(++runs) + "-"), false);
    tolva.run.program = (folder / "tolva").string();
    tolva.run.environment.push_back({"TOLVA_FEED", server.url("/appcast.json")});
    auto settings = json::parse(ReleaseKit::readFile(tolva.run.settingsFile()));
    settings["update.key"] = keys.publicPem;
    ReleaseKit::writeFile(tolva.run.settingsFile(), settings.dump());
    tolva.start();
    if (!tolva.ready()) return false;
    const std::string ready = "Tolva 0." + std::to_string(build) + ".0 is ready — it's there the next time you open it";
    json state;
    if (!tolva.until([&] { return announced(state = tolva.ask({{"do", "probe"}}, 30), ready); }, 120)) {
      ADD_FAILURE() << state["announced"].dump() << state["updater"].dump();
      return false;
    }
    EXPECT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());
    EXPECT_TRUE(tolva.clickPage());
    EXPECT_TRUE(tolva.hands.key("ctrl+q"));
    const bool ended = tolva.until([&] { return !tolva.run.alive(); }, 60);
    EXPECT_TRUE(ended) << "the run did not end after Ctrl+Q; beside the folder: "
                       << json(self_update_test::besides(folder)).dump();
    // A run stuck in its removal ignores the polite signal: it must not outlive the test.
    if (!ended) ::kill(static_cast<pid_t>(tolva.run.pid), SIGKILL);
    return ended;
  };
  ASSERT_TRUE(updateAndQuit(2));
  ASSERT_EQ(fs::read_symlink(folder / "tolva"), fs::path("../.tolva.v2/tolva")) << "the exchange was refused";
  ASSERT_TRUE(updateAndQuit(3));
  EXPECT_EQ(fs::read_symlink(folder / "tolva"), fs::path("../.tolva.v3/tolva"));
  EXPECT_EQ(manifestBuild(folder.parent_path() / ".tolva.v3"), 3);
  // The next start finishes what this run's open files kept back.
  feed = feedOf(3);
  {
    LiveTolva tolva(LiveTolva::probeFor("selfupdate-fuse-last"), false);
    tolva.run.program = (folder / "tolva").string();
    tolva.run.environment.push_back({"TOLVA_FEED", server.url("/appcast.json")});
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    EXPECT_TRUE(tolva.until([&] {
      return self_update_test::besides(folder) == std::vector<std::string>{".tolva.v3", "tolva"};
    })) << json(self_update_test::besides(folder)).dump();
  }
}

// An install folder whose release says it updates itself but whose parent cannot be written says what is
// in the way, not that a package manager looks after it.
TEST(SelfUpdate, AFolderInstallThatCannotBeReplacedSaysWhy) {
  TempDir dir;
  const fs::path folder = dir / "opt" / "tolva";
  ASSERT_TRUE(installInto(folder));
  TestServer server;
  server.page("/plain", titledPage("Plain"));
  Immutable locked(folder.parent_path());
  ASSERT_TRUE(locked.held()) << "the test's folder cannot be made read-only";

  LiveTolva tolva(LiveTolva::probeFor("selfupdate-unwritable"), false);
  tolva.run.program = (folder / "tolva").string();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  EXPECT_EQ(tolva.ask({{"do", "probe"}}, 30)["updater"]["kind"], "unwritable");
  ASSERT_TRUE(openAbout(tolva, server.url("/plain")));
  json row, panel;
  ASSERT_TRUE(waitRow(tolva, "Updates", row, panel)) << panel.dump();
  EXPECT_EQ(row["detail"], "This Tolva updates itself, but it can't write to " + folder.parent_path().string() +
                               " — it stays as it is until that folder can be written");
  EXPECT_EQ(row["control"], "none");
}

// A run killed at any step of putting B in place, with the folder exchange or (on a file system without
// it) by the program's link, or while it removes the old copy an earlier swap left, leaves an install
// folder that starts, and the next run clears what the killed one left beside it: the work folder, the old
// copy, a link not yet in place and a copy not linked.
TEST(SelfUpdate, AKillAtAnyStepOfTheSwapLeavesACopyThatStarts) {
  TempDir dir;
  const fs::path pristine = dir / "pristine" / "tolva";
  ASSERT_TRUE(installInto(pristine));
  const fs::path staging = dir / "stage" / "tolva";
  fs::create_directories(staging.parent_path());
  fs::copy(pristine, staging, fs::copy_options::recursive);
  auto manifest = json::parse(ReleaseKit::readFile(staging / "release.json"));
  manifest["version"] = "0.2.0";
  manifest["build"] = 2;
  ReleaseKit::writeFile(staging / "release.json", manifest.dump());
  ReleaseKit::tarFolder(staging, dir / "B.tar");
  const auto keys = ReleaseKit::makeKeys();
  const std::string archive = ReleaseKit::readFile(dir / "B.tar");

  TestServer server;
  server.file("/B.tar", "application/x-tar", archive);
  server.file("/B.tar.sig", "application/octet-stream", ReleaseKit::sign(keys, archive));
  std::string feed;
  auto offer = [&](long long build) {
    feed = json{{"version", build == 2 ? "0.2.0" : "0.1.0"},
                {"build", build},
                {"url", server.url("/B.tar")},
                {"dmg", server.url("/download")},
                {"sha256", ReleaseKit::sha256Hex(dir / "B.tar")}}
               .dump();
  };
  server.handle("/appcast.json", [&](const TestServer::Request&) {
    return TestServer::Reply{200, "application/json", feed, {}};
  });
  server.handle("/appcast.json.sig", [&](const TestServer::Request&) {
    return TestServer::Reply{200, "application/octet-stream", ReleaseKit::sign(keys, feed), {}};
  });

  struct Case {
    const char* step;
    std::int64_t buildAfter;  // what the install folder starts once the run is gone
    bool oldCopyBefore;       // an earlier swap left A beside the folder
    bool exchange;            // the file system exchanges folders in one step
  };
  const Case cases[] = {{"unpacked", 1, false, true}, {"swapped", 2, false, true}, {"placed", 2, false, true},
                        {"removing", 1, true, true},  {"unpacked", 1, false, false}, {"moved", 1, false, false},
                        {"linked", 1, false, false},  {"swapped", 2, false, false}};
  for (const auto& c : cases) {
    const std::string name = std::string(c.step) + (c.exchange ? "" : "-linked");
    SCOPED_TRACE(name);
    const fs::path opt = dir / ("opt-" + name);
    const fs::path folder = opt / "tolva";
    fs::create_directories(opt);
    fs::copy(pristine, folder, fs::copy_options::recursive);
    if (c.oldCopyBefore) fs::copy(pristine, opt / "tolva.old", fs::copy_options::recursive);
    offer(2);

    LiveTolva tolva(LiveTolva::probeFor("selfupdate-kill-" + name), false);
    tolva.run.program = (folder / "tolva").string();
    tolva.run.environment.push_back({"TOLVA_FEED", server.url("/appcast.json")});
    if (!c.exchange) tolva.run.environment.push_back({"TOLVA_UPDATE_NO_EXCHANGE", "1"});
    tolva.run.environment.push_back({"TOLVA_UPDATE_HALT", c.step});
    {
      auto settings = json::parse(ReleaseKit::readFile(tolva.run.settingsFile()));
      settings["update.key"] = keys.publicPem;
      ReleaseKit::writeFile(tolva.run.settingsFile(), settings.dump());
    }
    // Installing on its own, the check at start takes B to the install, which stops the run at the step.
    tolva.start();
    ASSERT_TRUE(tolva.until([&] { return !tolva.run.alive(); })) << "the run was not stopped";
    ASSERT_TRUE(tolva.run.crashed());
    const bool linked = !c.exchange && c.buildAfter == 2;
    const fs::path version = opt / ".tolva.v2";
    EXPECT_EQ(manifestBuild(linked ? version : folder), c.buildAfter);
    EXPECT_EQ(fs::is_symlink(folder / "tolva"), linked);

    // The next run, with nothing newer offered, starts from the folder and clears what was left.
    offer(1);
    tolva.run.environment.pop_back();
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    const json seen = tolva.ask({{"do", "probe"}}, 30);
    ASSERT_TRUE(seen.is_object()) << "alive " << tolva.run.alive() << " " << tolva.crashLog();
    EXPECT_EQ(seen["updater"]["build"], c.buildAfter);
    EXPECT_FALSE(fs::exists(opt / ".tolva-update-2"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / ".tolva.next")));
    for (const auto& item : fs::directory_iterator(opt))
      EXPECT_TRUE(item.path() == folder || (linked && item.path() == version)) << item.path() << " left beside the folder";
  }
}

}  // namespace
