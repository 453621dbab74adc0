#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <string>

#include "LiveTolva.h"
#include "TempDir.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTolva;
using tolva::test::TempDir;
using tolva::test::TestServer;

namespace {

// Copies a fixture extension and tells it where the test's server is.
std::filesystem::path extensionFor(const TempDir& dir, const std::string& name, const TestServer& server) {
  const auto folder = dir / name;
  std::filesystem::copy(std::filesystem::path(TOLVA_TEST_FIXTURES) / "extensions" / name, folder,
                        std::filesystem::copy_options::recursive);
  std::ofstream(folder / "server.js") << "const SERVER = '" << server.url("") << "';\n";
  return folder;
}

std::vector<std::string> urls(const json& tabs) {
  std::vector<std::string> out;
  for (const auto& tab : tabs) out.push_back(tab.contains("url") ? tab["url"].get<std::string>() : "(hidden)");
  return out;
}

// Two extensions in the real program: one with the "tabs" permission drives the tabs (opens one, queries,
// moves it first, closes it) and listens to the events; one without any permission only looks. Each
// reports what it saw by opening a page of the test's server.
TEST(ExtensionTabs, AnExtensionDrivesTheTabsAndOnlyThePermittedOneReadsThem) {
  TestServer server;
  server.page("/one", "<title>One</title><p>one</p>");
  std::map<std::string, json> reports;
  for (const std::string who : {"driver", "viewer"})
    server.handle("/report/" + who, [&reports, who](const TestServer::Request& request) {
      char* text = g_uri_unescape_string(request.query.c_str(), nullptr);
      reports[who] = json::parse(text ? text : "", nullptr, false);
      g_free(text);
      return TestServer::Reply{200, "text/html; charset=utf-8", "<title>Report</title>", {}};
    });
  TempDir dir;
  LiveTolva tolva(LiveTolva::probeFor("extension-tabs"), false);
  tolva.run.environment.push_back(
      {"TOLVA_TEST_EXTENSIONS",
       extensionFor(dir, "tabs-driver", server).string() + ":" + extensionFor(dir, "tabs-viewer", server).string()});
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return reports.size() == 2; }, LiveTolva::patience)) << "reports: " << reports.size();

  const json& driver = reports["driver"];
  ASSERT_TRUE(driver.is_object()) << driver.dump();
  ASSERT_FALSE(driver.contains("error")) << driver.dump();
  const std::string one = server.url("/one");
  EXPECT_EQ(driver["made"]["url"], one);
  EXPECT_EQ(driver["made"]["active"], true);
  const int made = driver["made"]["id"].get<int>();
  EXPECT_GT(made, 0);
  // With the permission every tab's address shows, and the pattern finds the server's page.
  // (the other extension's report may be open by then too)
  const auto found = urls(driver["byUrl"]);
  EXPECT_EQ(std::count(found.begin(), found.end(), one), 1) << driver["byUrl"].dump();
  const auto all = urls(driver["all"]);
  EXPECT_EQ(std::count(all.begin(), all.end(), "(hidden)"), 0) << driver["all"].dump();
  EXPECT_EQ(std::count(all.begin(), all.end(), one), 1) << driver["all"].dump();
  EXPECT_EQ(driver["moved"]["index"], 0);
  EXPECT_EQ(driver["got"]["index"], 0);
  EXPECT_EQ(driver["window"]["tabs"][0]["id"], made);
  EXPECT_EQ(driver["gone"], "No tab with id: " + std::to_string(made) + ".");
  EXPECT_TRUE(driver["refused"].is_string()) << "a javascript: address is refused";
  EXPECT_EQ(driver["events"], json({"onCreated", "onActivated", "onMoved", "onRemoved"}));

  // Without the permission or host access: the tabs are there, their addresses and titles are not, and
  // an address pattern finds nothing.
  const json& viewer = reports["viewer"];
  ASSERT_TRUE(viewer.is_object()) << viewer.dump();
  ASSERT_FALSE(viewer.contains("error")) << viewer.dump();
  ASSERT_FALSE(viewer["all"].empty());
  for (const auto& tab : viewer["all"]) {
    EXPECT_FALSE(tab.contains("url")) << tab.dump();
    EXPECT_FALSE(tab.contains("title")) << tab.dump();
    EXPECT_TRUE(tab["id"].is_number_integer());
  }
  EXPECT_TRUE(viewer["byUrl"].empty()) << viewer["byUrl"].dump();

  // The browser itself: the driven tab is gone, the reports are open.
  auto tabs = tolva.ask({{"do", "tabs"}})["tabs"];
  for (const auto& tab : tabs) EXPECT_NE(tab.value("url", ""), one);
}

}  // namespace
