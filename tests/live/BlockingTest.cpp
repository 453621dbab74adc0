#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

namespace {

// The listed host stands in the address's user part: the rule sees it, while a request that is made at
// all reaches the local server. The title changes once every image has loaded or failed.
const char* page = R"(<!doctype html><title>Harbour</title>
<body><p>The tide comes in at noon.</p>
<img src="http://ad.doubleclick.net:x@127.0.0.1:PORT/doubleclick.png">
<img src="http://static.doubleclick.net:x@127.0.0.1:PORT/static.png">
<img src="http://harbour.example:x@127.0.0.1:PORT/unlisted.png">
<img src="/plain.png">
<script>window.onload = () => { document.title = 'Harbour settled'; };</script>
</body>)";

// The list is in the store and in the pages: the copy handed to the compiler goes only after that.
bool rulesCompiled(const std::filesystem::path& support) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(support / "Shield", error))
    if (entry.path().filename().string().rfind("compiling-", 0) == 0) return false;
  for (const auto& entry : std::filesystem::directory_iterator(support / "Shield" / "Rules", error))
    if (entry.path().filename().string().rfind("ContentRuleList", 0) == 0 && entry.file_size(error) > 0) return true;
  return false;
}

TEST(Blocking, WellKnownAdHostsAreNeverRequested) {
  TestServer server;
  std::string html = page;
  for (std::size_t at; (at = html.find("PORT")) != std::string::npos;) html.replace(at, 4, std::to_string(server.port()));
  server.page("/harbour", html);
  for (const char* image : {"/doubleclick.png", "/static.png", "/unlisted.png", "/plain.png"})
    server.file(image, "image/png", "none");

  LiveTolva tolva("blocking" + std::to_string(::getpid()), false);
  tolva.run.rulesCompiled = false;  // a fresh profile's own compile is part of what is checked
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return rulesCompiled(tolva.run.support); }, 120)) << "the bundled list was not compiled";

  const std::string id = LiveTabs::first(tolva);
  ASSERT_FALSE(id.empty());
  tolva.ask({{"do", "go"}, {"id", id}, {"url", server.url("/harbour")}});
  ASSERT_TRUE(tolva.until([&] {
    json now = tolva.ask({{"do", "tabs"}}, 5);
    return now["tabs"][0]["title"] == "Harbour settled";
  }, 30));

  EXPECT_EQ(server.hits("/plain.png"), 1);
  EXPECT_EQ(server.hits("/unlisted.png"), 1);
  EXPECT_EQ(server.hits("/doubleclick.png"), 0);
  EXPECT_EQ(server.hits("/static.png"), 0);
}

}  // namespace
