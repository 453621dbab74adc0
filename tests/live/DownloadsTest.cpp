#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "LivePages.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::sizedPage;
using tolva::test::TestLoop;
using tolva::test::TestServer;

namespace {

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Serves `body` as an attachment named `name` (UTF-8, sent percent-encoded) at `path`, and a page whose
// whole surface is a link to it at `path` + "/page", titled after the path so each load is told apart.
void serveDownload(TestServer& server, const std::string& path, const std::string& name, const std::string& body) {
  char* escaped = g_uri_escape_string(name.c_str(), nullptr, FALSE);
  std::string disposition = std::string("attachment; filename*=UTF-8''") + escaped;
  g_free(escaped);
  server.handle(path, [=](const TestServer::Request&) {
    TestServer::Reply reply;
    reply.contentType = "application/octet-stream";
    reply.body = body;
    reply.headers["Content-Disposition"] = disposition;
    return reply;
  });
  server.page(path + "/page",
              sizedPage("Get " + path, "<a href='" + path + "' style='position:fixed;inset:0;display:block'>get it</a>"));
}

// Loads the download page in the first tab and clicks its link with the real pointer.
void clickDownload(LiveTolva& tolva, TestServer& server, const std::string& path) {
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url(path + "/page"), "Get " + path).empty())
      << (tolva.run.alive() ? "tabs: " + LiveTabs::list(tolva).dump()
                            : "tolva ended (" + std::to_string(tolva.run.exitStatus) + "): " + tolva.crashLog());
  ASSERT_TRUE(tolva.clickPage());
}

bool told(const json& probe, const std::string& text) {
  const json& list = probe["announced"];
  return list.is_array() && std::find(list.begin(), list.end(), json(text)) != list.end();
}

// The downloads list on disk, once it names `file`.
bool recorded(LiveTolva& tolva, const std::filesystem::path& file) {
  auto list = json::parse(contents(tolva.run.support / "downloads.json"), nullptr, false);
  if (!list.is_array()) return false;
  return std::any_of(list.begin(), list.end(), [&](const json& k) { return k.value("path", "") == file.string(); });
}

// The first download after a start is saved, recorded and announced when it starts and when it ends.
// Three starts, each a case of its own, since the race it guards is new on every start.
class FirstDownload : public ::testing::TestWithParam<int> {};

TEST_P(FirstDownload, IsAnnouncedSavedAndRecorded) {
  TestServer server;
  const std::string body = "report body\n";
  serveDownload(server, "/report", "report.txt", body);
  LiveTolva tolva(LiveTolva::probeFor("download-first-" + std::to_string(GetParam()) + "-"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_NO_FATAL_FAILURE(clickDownload(tolva, server, "/report"));
  const auto file = tolva.run.support / "Downloads" / "report.txt";
  json probe;
  EXPECT_TRUE(tolva.until([&] {
    probe = tolva.ask({{"do", "probe"}}, 5);
    return told(probe, "Saved report.txt");
  }, 30)) << probe.dump();
  EXPECT_TRUE(told(probe, "Downloading report.txt")) << probe.dump();
  EXPECT_EQ(contents(file), body);
  EXPECT_TRUE(tolva.until([&] { return recorded(tolva, file); }, 10)) << contents(tolva.run.support / "downloads.json");
  EXPECT_EQ(server.hits("/report"), 1);
}

INSTANTIATE_TEST_SUITE_P(AfterStart, FirstDownload, ::testing::Values(0, 1, 2));

// The download's own address typed as the first thing of a run, and one the automation's `go` starts:
// each is saved, recorded and told, and the tab does not stay loading.
TEST(Downloads, AnAddressThatDownloadsIsSavedWhenTypedFirstOrGoneTo) {
  TestServer server;
  serveDownload(server, "/typed", "typed.txt", "typed body\n");
  serveDownload(server, "/went", "went.txt", "went body\n");
  LiveTolva tolva(LiveTolva::probeFor("download-typed"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::first(tolva);
  ASSERT_FALSE(id.empty());
  auto saved = [&](const std::string& name, const std::string& body) {
    json probe;
    const auto file = tolva.run.support / "Downloads" / name;
    EXPECT_TRUE(tolva.until([&] {
      probe = tolva.ask({{"do", "probe"}}, 5);
      return told(probe, "Saved " + name);
    }, 30)) << probe.dump();
    EXPECT_EQ(contents(file), body);
    EXPECT_TRUE(tolva.until([&] { return recorded(tolva, file); }, 10)) << contents(tolva.run.support / "downloads.json");
    EXPECT_TRUE(tolva.until([&] { return LiveTabs::list(tolva)[0]["loading"] == false; }, 10)) << LiveTabs::list(tolva).dump();
  };
  ASSERT_TRUE(tolva.hands.key("ctrl+l"));
  ASSERT_TRUE(tolva.until([&] { return tolva.ask({{"do", "probe"}}, 30)["address"]["shown"] == true; }, 10));
  ASSERT_TRUE(tolva.hands.type(server.url("/typed")));
  ASSERT_TRUE(tolva.hands.key("Return"));
  saved("typed.txt", "typed body\n");

  tolva.ask({{"do", "go"}, {"id", id}, {"url", server.url("/went")}});
  saved("went.txt", "went body\n");
}

// A page shown, then Ctrl+T, the address of a file typed and Return: the file is saved, and the tab
// opened only for it does not stay behind as an empty tab; the page's tab stays as it was.
TEST(Downloads, ATabOpenedForATypedDownloadGoesWithIt) {
  TestServer server;
  serveDownload(server, "/fresh", "fresh.txt", "fresh body\n");
  server.page("/home", "<!doctype html><title>Home</title><p>home");
  LiveTolva tolva(LiveTolva::probeFor("download-newtab"));
  ASSERT_TRUE(tolva.ready());
  const std::string first = LiveTabs::loadFirst(tolva, server.url("/home"), "Home");
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(tolva.hands.key("ctrl+t"));
  json tabs;
  ASSERT_TRUE(tolva.until([&] {
    tabs = LiveTabs::list(tolva);
    return tabs.size() == 2 && tolva.ask({{"do", "probe"}}, 30)["address"]["focused"] == true;
  }, 10)) << tabs.dump();
  ASSERT_TRUE(tolva.hands.type(server.url("/fresh")));
  ASSERT_TRUE(tolva.hands.key("Return"));
  json probe;
  const auto file = tolva.run.support / "Downloads" / "fresh.txt";
  EXPECT_TRUE(tolva.until([&] {
    probe = tolva.ask({{"do", "probe"}}, 5);
    return told(probe, "Saved fresh.txt");
  }, 30)) << probe.dump();
  EXPECT_EQ(contents(file), "fresh body\n");
  EXPECT_TRUE(tolva.until([&] {
    tabs = LiveTabs::list(tolva);
    return tabs.size() == 1;
  }, 10)) << tabs.dump();
  ASSERT_EQ(tabs.size(), 1u) << tabs.dump();
  EXPECT_EQ(tabs[0]["id"], first) << tabs.dump();
  EXPECT_EQ(tabs[0]["url"], server.url("/home")) << tabs.dump();
  EXPECT_EQ(server.hits("/fresh"), 1);
  tolva.shot("download-newtab-gone");
}

// A person's route on a fresh start: Ctrl+T, the address of a file typed, Return; then a second file the
// same way. Each file is saved and told, and the window keeps only the tab it started with (Ctrl+T brings
// that blank tab forward), blank and not loading: no empty tab is left behind for a download.
TEST(Downloads, FilesTypedInANewTabOnAFreshStartLeaveNoTabBehind) {
  TestServer server;
  serveDownload(server, "/first", "first.txt", "first body\n");
  serveDownload(server, "/second", "second.txt", "second body\n");
  LiveTolva tolva(LiveTolva::probeFor("download-fresh-"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::first(tolva).empty());
  for (const std::string name : {"first", "second"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(tolva.hands.key("ctrl+t"));
    ASSERT_TRUE(tolva.until([&] { return tolva.ask({{"do", "probe"}}, 30)["address"]["focused"] == true; }, 10));
    ASSERT_TRUE(tolva.hands.type(server.url("/" + name)));
    ASSERT_TRUE(tolva.hands.key("Return"));
    json probe;
    EXPECT_TRUE(tolva.until([&] {
      probe = tolva.ask({{"do", "probe"}}, 5);
      return told(probe, "Saved " + name + ".txt") || told(probe, "Download failed");
    }, 30)) << probe.dump();
    EXPECT_TRUE(told(probe, "Saved " + name + ".txt")) << probe.dump();
    EXPECT_EQ(contents(tolva.run.support / "Downloads" / (name + ".txt")), name + " body\n");
    json tabs;
    EXPECT_TRUE(tolva.until([&] {
      tabs = LiveTabs::list(tolva);
      return tabs.size() == 1 && tabs[0]["loading"] == false;
    }, 10)) << tabs.dump();
    ASSERT_EQ(tabs.size(), 1u) << tabs.dump();
    EXPECT_TRUE(tabs[0]["url"].is_null() || tabs[0]["url"] == "") << tabs.dump();
    EXPECT_EQ(server.hits("/" + name), 1);
  }
  tolva.shot("dlpaste-download-fresh-start");
}

// However a download starts (the automation's `go`, an address typed, a link clicked), its tab stays on
// the page it showed: that page's address and title, not loading, Back as it was.
TEST(Downloads, ADownloadLeavesItsTabOnThePageItShowed) {
  TestServer server;
  serveDownload(server, "/went", "went.txt", "went\n");
  serveDownload(server, "/typed", "typed.txt", "typed\n");
  serveDownload(server, "/clicked", "clicked.txt", "clicked\n");
  server.page("/home", "<!doctype html><title>Home</title><p>home");
  LiveTolva tolva(LiveTolva::probeFor("download-stays"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/home"), "Home");
  ASSERT_FALSE(id.empty());
  auto staysOn = [&](const std::string& url, const std::string& title, const std::string& file) {
    json probe;
    EXPECT_TRUE(tolva.until([&] {
      probe = tolva.ask({{"do", "probe"}}, 5);
      return told(probe, "Saved " + file);
    }, 30)) << probe.dump();
    json tab;
    EXPECT_TRUE(tolva.until([&] {
      tab = LiveTabs::list(tolva)[0];
      return tab["loading"] == false;
    })) << tab.dump();
    EXPECT_EQ(tab["url"], url) << file;
    EXPECT_EQ(tab["title"], title) << file;
  };

  tolva.ask({{"do", "go"}, {"id", id}, {"url", server.url("/went")}});
  staysOn(server.url("/home"), "Home", "went.txt");

  ASSERT_TRUE(tolva.hands.key("ctrl+l"));
  ASSERT_TRUE(tolva.until([&] { return tolva.ask({{"do", "probe"}}, 30)["address"]["focused"] == true; }, 10));
  ASSERT_TRUE(tolva.hands.type(server.url("/typed")));
  ASSERT_TRUE(tolva.hands.key("Return"));
  staysOn(server.url("/home"), "Home", "typed.txt");

  ASSERT_TRUE(LiveTabs::load(tolva, id, server.url("/clicked/page"), "Get /clicked"));
  ASSERT_TRUE(tolva.clickPage());
  staysOn(server.url("/clicked/page"), "Get /clicked", "clicked.txt");
}

// Names too long for the file system (with the engine's temporary suffix) are shortened; a name in
// several-byte characters is cut between characters. Each file holds what the server sent.
TEST(Downloads, LongAndMultibyteNamesAreSavedUnderAShortenedValidName) {
  const std::string e = "\xC3\xA9";  // é
  std::string accented = "x";
  for (int i = 0; i < 130; ++i) accented += e;
  struct Case {
    std::string path, name, saved;
  } cases[] = {
      {"/b250", std::string(246, 'b') + ".txt", std::string(240, 'b') + ".txt"},
      {"/c300", std::string(296, 'c') + ".txt", std::string(240, 'c') + ".txt"},
      {"/accented", accented + ".txt", accented.substr(0, 1 + 2 * 119) + ".txt"},
  };
  TestServer server;
  for (const auto& c : cases) serveDownload(server, c.path, c.name, "bytes of " + c.path);
  LiveTolva tolva(LiveTolva::probeFor("download-names-"));
  ASSERT_TRUE(tolva.ready());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_NO_FATAL_FAILURE(clickDownload(tolva, server, c.path));
    const auto file = tolva.run.support / "Downloads" / c.saved;
    json probe;
    EXPECT_TRUE(tolva.until([&] {
      probe = tolva.ask({{"do", "probe"}}, 5);
      return told(probe, "Saved " + c.saved) || told(probe, "Download failed");
    }, 30)) << probe.dump();
    EXPECT_TRUE(told(probe, "Saved " + c.saved)) << probe.dump();
    EXPECT_EQ(contents(file), "bytes of " + c.path);
    EXPECT_TRUE(tolva.until([&] { return recorded(tolva, file); }, 10)) << contents(tolva.run.support / "downloads.json");
  }
  // Nothing else was left in the folder (no empty or half-named files).
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(tolva.run.support / "Downloads")) {
    names.push_back(entry.path().filename().string());
    EXPECT_TRUE(g_utf8_validate(names.back().c_str(), -1, nullptr)) << names.back();
  }
  EXPECT_EQ(names.size(), std::size(cases));
}

// A download is the person's file: it and a Downloads folder made for it get the modes the person's umask
// gives, while the program's own files and WebKit's stores stay private. And "downloads.json", read only at
// the first download, is set aside when something other than a file stands in its place.
TEST(Downloads, FollowThePersonsUmaskWhileTheProgramsOwnFilesStayPrivate) {
  TestServer server;
  serveDownload(server, "/report", "report.txt", "report body\n");
  LiveTolva tolva(LiveTolva::probeFor("download-modes-"), false);
  const auto support = tolva.run.support;
  std::filesystem::create_directories(support);
  ASSERT_EQ(::mkfifo((support / "downloads.json").c_str(), 0600), 0);
  const mode_t before = ::umask(027);  // the program inherits it at start
  tolva.start();
  ::umask(before);
  ASSERT_TRUE(tolva.ready());
  ASSERT_NO_FATAL_FAILURE(clickDownload(tolva, server, "/report"));
  const auto file = support / "Downloads" / "report.txt";
  json probe;
  ASSERT_TRUE(tolva.until([&] {
    probe = tolva.ask({{"do", "probe"}}, 5);
    return told(probe, "Saved report.txt");
  }, 30)) << probe.dump();
  EXPECT_TRUE(tolva.until([&] { return recorded(tolva, file); }, 10)) << contents(support / "downloads.json");
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(support / "downloads.json")));
  bool setAside = false;
  for (const auto& entry : std::filesystem::directory_iterator(support))
    setAside |= entry.path().filename().string().rfind("downloads.unreadable-", 0) == 0;
  EXPECT_TRUE(setAside);

  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0750u);
  // Everything else the program and WebKit wrote under the support folder is its owner's alone.
  std::error_code ec;
  int seen = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(support, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().parent_path() == file.parent_path() || it->path() == file.parent_path()) continue;
    if (::lstat(it->path().c_str(), &info) != 0 || S_ISLNK(info.st_mode)) continue;
    ++seen;
    EXPECT_EQ(info.st_mode & 077, 0u) << it->path() << " " << std::oct << (info.st_mode & 0777);
  }
  // WebKit's stores were among them.
  EXPECT_TRUE(std::filesystem::is_directory(support / "Stores"));
  EXPECT_GT(seen, 5);
}

// Types an address into the address field with the keys and sends it.
void typeAddress(LiveTolva& tolva, const std::string& url) {
  ASSERT_TRUE(tolva.hands.key("ctrl+l"));
  ASSERT_TRUE(tolva.until([&] { return tolva.ask({{"do", "probe"}}, 30)["address"]["focused"] == true; }, 10));
  ASSERT_TRUE(tolva.hands.type(url));
  ASSERT_TRUE(tolva.hands.key("Return"));
}

// A download that is still arriving when its tab goes elsewhere (an address typed, or the tab closed)
// keeps going: the whole file is saved and listed once the server has sent the rest.
class DownloadOutlivesItsTab : public ::testing::TestWithParam<std::string> {};

TEST_P(DownloadOutlivesItsTab, AndArrivesWholeAndListed) {
  TestServer server;
  std::string body;
  for (int i = 0; body.size() < 300000; ++i) body += "line " + std::to_string(i) + " of a slow file\n";
  TestServer::Reply slow;
  slow.contentType = "application/octet-stream";
  slow.body = body;
  slow.headers["Content-Disposition"] = "attachment; filename=slow.log";
  server.holdBack("/slow", slow, 4096);
  server.page("/home", "<!doctype html><title>Home</title><p>home");
  server.page("/elsewhere", "<!doctype html><title>Elsewhere</title><p>elsewhere");
  LiveTolva tolva(LiveTolva::probeFor("download-outlives-"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/home"), "Home");
  ASSERT_FALSE(id.empty());
  if (GetParam() == "closed") ASSERT_FALSE(LiveTabs::openLoaded(tolva, server.url("/home"), "Home").empty());

  ASSERT_NO_FATAL_FAILURE(typeAddress(tolva, server.url("/slow")));
  // The server has sent the start of the file and the program has given it a place.
  json probe;
  ASSERT_TRUE(tolva.until([&] {
    probe = tolva.ask({{"do", "probe"}}, 5);
    return told(probe, "Downloading slow.log");
  }, 30)) << probe.dump();
  ASSERT_EQ(server.hits("/slow"), 1);

  if (GetParam() == "elsewhere") {
    ASSERT_NO_FATAL_FAILURE(typeAddress(tolva, server.url("/elsewhere")));
    json tab;
    ASSERT_TRUE(tolva.until([&] {
      tab = LiveTabs::list(tolva)[0];
      return tab["title"] == "Elsewhere" && tab["loading"] == false;
    }, 30)) << tab.dump();
  } else {
    const size_t before = LiveTabs::list(tolva).size();
    ASSERT_TRUE(tolva.hands.key("ctrl+w"));
    ASSERT_TRUE(tolva.until([&] { return LiveTabs::list(tolva).size() == before - 1; }, 30));
  }
  EXPECT_FALSE(told(tolva.probe(), "Saved slow.log"));

  server.release("/slow");
  const auto file = tolva.run.support / "Downloads" / "slow.log";
  EXPECT_TRUE(tolva.until([&] {
    probe = tolva.ask({{"do", "probe"}}, 5);
    return told(probe, "Saved slow.log") || told(probe, "Download failed");
  }, 30)) << probe.dump();
  EXPECT_TRUE(told(probe, "Saved slow.log")) << probe.dump();
  EXPECT_EQ(contents(file).size(), body.size());
  EXPECT_TRUE(contents(file) == body);
  EXPECT_TRUE(tolva.until([&] { return recorded(tolva, file); }, 10)) << contents(tolva.run.support / "downloads.json");
  EXPECT_EQ(server.hits("/slow"), 1);
}

INSTANTIATE_TEST_SUITE_P(WhenItsTab, DownloadOutlivesItsTab, ::testing::Values("elsewhere", "closed"));

// A download typed while a page is shown, and Back (Alt+Left) pressed as soon as the server has answered:
// the engine is slowest with its first download, and the tab has gone elsewhere before it hands the
// download over. The file is still saved whole and listed, and the tab shows the page it went back to.
TEST(Downloads, ADownloadIsSavedWhenItsTabGoesBackBeforeTheDownloadBegins) {
  TestServer server;
  serveDownload(server, "/first", "first.txt", "first body\n");
  server.page("/before", "<!doctype html><title>Before</title><p>before");
  server.page("/home", "<!doctype html><title>Home</title><p>home");
  LiveTolva tolva(LiveTolva::probeFor("download-left-"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/before"), "Before");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(LiveTabs::load(tolva, id, server.url("/home"), "Home"));
  ASSERT_NO_FATAL_FAILURE(typeAddress(tolva, server.url("/first")));
  ASSERT_TRUE(TestLoop::runUntil([&] { return server.hits("/first") > 0; }, 30));
  ASSERT_TRUE(tolva.hands.key("alt+Left"));

  json tab;
  EXPECT_TRUE(tolva.until([&] {
    tab = LiveTabs::list(tolva)[0];
    return tab["title"] == "Before" && tab["loading"] == false;
  }, 30)) << tab.dump();
  const auto file = tolva.run.support / "Downloads" / "first.txt";
  json probe;
  EXPECT_TRUE(tolva.until([&] {
    probe = tolva.ask({{"do", "probe"}}, 5);
    return told(probe, "Saved first.txt") || told(probe, "Download failed");
  }, 30)) << probe.dump();
  EXPECT_TRUE(told(probe, "Saved first.txt")) << probe.dump();
  EXPECT_EQ(contents(file), "first body\n");
  EXPECT_TRUE(tolva.until([&] { return recorded(tolva, file); }, 10)) << contents(tolva.run.support / "downloads.json");
  EXPECT_EQ(LiveTabs::list(tolva)[0]["url"], server.url("/before"));
}


}  // namespace

namespace {

bool hasLabel(const json& labels, const std::string& text) {
  return labels.is_array() && std::find(labels.begin(), labels.end(), json(text)) != labels.end();
}

json buttonNamed(const json& probe, const std::string& text) {
  for (const auto& b : probe["downloadButtons"])
    if (b.value("text", "") == text) return b;
  return nullptr;
}

// A download from the page shows in the downloads panel (opened with its keys) with its host; "Clear
// list" empties the panel and leaves the file where it is.
TEST(Downloads, TheDownloadsPanelListsAFinishedDownloadAndClearsItsList) {
  TestServer server;
  serveDownload(server, "/notes", "notes.txt", "some notes\n");
  LiveTolva tolva(LiveTolva::probeFor("download-panel-"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_NO_FATAL_FAILURE(clickDownload(tolva, server, "/notes"));
  const auto file = tolva.run.support / "Downloads" / "notes.txt";
  ASSERT_TRUE(tolva.until([&] { return recorded(tolva, file); }, 30));

  ASSERT_TRUE(tolva.hands.key("ctrl+shift+j"));
  json seen;
  EXPECT_TRUE(tolva.until([&] {
    seen = tolva.ask({{"do", "probe"}, {"labels", true}}, 5);
    return seen["downloads"] == true && hasLabel(seen["labels"], "notes.txt") &&
           hasLabel(seen["labels"], "Clearing the list leaves the files where they are") &&
           buttonNamed(seen, "Clear list").is_object();
  }, 20)) << seen["labels"].dump() << seen["downloadButtons"].dump();
  const std::string detailStart = "127.0.0.1 \u00B7 ";
  EXPECT_TRUE(std::any_of(seen["labels"].begin(), seen["labels"].end(), [&](const json& l) {
    return l.get<std::string>().rfind(detailStart, 0) == 0 && l.get<std::string>().find("sec. ago") != std::string::npos;
  })) << seen["labels"].dump();

  ASSERT_TRUE(tolva.clickIn(buttonNamed(seen, "Clear list")["frame"]));
  EXPECT_TRUE(tolva.until([&] {
    seen = tolva.ask({{"do", "probe"}, {"labels", true}}, 5);
    return hasLabel(seen["labels"], "Nothing downloaded yet.") && hasLabel(seen["labels"], "Files land in Downloads") &&
           !hasLabel(seen["labels"], "notes.txt") && buttonNamed(seen, "Clear list").is_null();
  }, 20)) << seen["labels"].dump();
  EXPECT_EQ(contents(file), "some notes\n");
  EXPECT_TRUE(tolva.until([&] { return contents(tolva.run.support / "downloads.json") == "[]"; }, 10))
      << contents(tolva.run.support / "downloads.json");
}

}  // namespace
