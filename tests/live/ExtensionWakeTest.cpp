// A message to an extension's worker that is not running on the real program: a real click in the
// extension's page sends it, the worker is started again, and the message is answered once it runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "LiveExtensionPage.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TolvaPaths.h"

namespace extension_wake_test {

using nlohmann::json;
using tolva::test::LiveExtensionPage;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;

json extension(LiveTolva& tolva) {
  json list = tolva.ask({{"do", "extensions"}}, 20)["extensions"];
  return list.is_array() && list.size() == 1 ? list[0] : json();
}

std::string titleOf(LiveTolva& tolva, const std::string& tab) {
  for (const auto& one : LiveTabs::list(tolva))
    if (one["id"] == tab) return one.value("title", "");
  return "";
}

TEST(WakeLive, AMessageWakesAWorkerThatFailedAndIsAnsweredOnceItRuns) {
  LiveTolva tolva(LiveTolva::probeFor("extension-wake"));
  LiveExtensionPage page(tolva);
  ASSERT_TRUE(page.open(std::filesystem::path(TOLVA_TEST_FIXTURES) / "extensions" / "late-worker", "/page.html",
                        "Late Worker"));
  // The worker's first start fails.
  json seen;
  ASSERT_TRUE(tolva.until([&] { return (seen = extension(tolva))["background"] == "failed"; })) << seen.dump();

  tolva.ask({{"do", "select"}, {"id", page.tab}});
  ASSERT_TRUE(tolva.clickPage());
  std::string title;
  EXPECT_TRUE(tolva.until([&] { return (title = titleOf(tolva, page.tab)) != "Late Worker"; })) << title;
  EXPECT_EQ(title, "answered hello");
  EXPECT_EQ(extension(tolva)["background"], "running");
  EXPECT_TRUE(tolva.run.alive());
}

}  // namespace extension_wake_test
