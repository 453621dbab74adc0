#include <gtest/gtest.h>

#include <fstream>

#include "TempDir.h"
#include "core/AtomicFile.h"
#include "core/DownloadName.h"
#include "places/Loot.h"

using namespace tolva;
namespace fs = std::filesystem;

namespace {
Keep keep(int i) { return {"f" + std::to_string(i), "a.test", "/d/f" + std::to_string(i), double(i)}; }
}  // namespace

TEST(Loot, KeepsFiftyNewestAndUniquePaths) {
  test::TempDir dir;
  auto file = dir / "downloads.json";
  {
    Loot loot(file);
    for (int i = 1; i <= 51; ++i) loot.add(keep(i));
    ASSERT_EQ(loot.kept().size(), 50u);
    EXPECT_EQ(loot.kept().front().name, "f51");
    EXPECT_EQ(loot.kept().back().name, "f2");  // the oldest went
    auto again = keep(10);
    again.name = "renamed";
    loot.add(again);
    EXPECT_EQ(loot.kept().size(), 50u);
    EXPECT_EQ(loot.kept().front().name, "renamed");
    loot.remove(keep(999));  // not listed: still written
    loot.flush();
  }
  auto json = *AtomicFile::loadJson(file);
  ASSERT_EQ(json.size(), 50u);
  EXPECT_EQ(json[0]["name"], "renamed");
  EXPECT_EQ(json[0]["date"], 10.0);
  Loot reread(file);
  EXPECT_EQ(reread.kept().size(), 50u);
  EXPECT_EQ(reread.kept()[0], (Keep{"renamed", "a.test", "/d/f10", 10}));
}

TEST(Loot, BadFileIsSetAsideNotOverwritten) {
  test::TempDir dir;
  auto file = dir / "downloads.json";
  std::ofstream(file) << R"([{"name":"a","path":"/x","date":1}])";  // "from" missing
  Loot loot(file);
  EXPECT_TRUE(loot.kept().empty());
  EXPECT_FALSE(fs::exists(file));
  int aside = 0;
  for (auto& e : fs::directory_iterator(dir.path()))
    aside += e.path().filename().string().rfind("downloads.unreadable-", 0) == 0;
  EXPECT_EQ(aside, 1);

  // Oversized and duplicate lists load unchanged.
  auto many = nlohmann::json::array();
  for (int i = 0; i < 60; ++i) many.push_back({{"name", "n"}, {"from", ""}, {"path", "/same"}, {"date", 0}});
  AtomicFile::write(file, many.dump());
  Loot loaded(file);
  EXPECT_EQ(loaded.kept().size(), 60u);
}

TEST(DownloadName, NumberingAndSafety) {
  EXPECT_EQ(DownloadName::numbered("report.pdf", 2), "report 2.pdf");
  EXPECT_EQ(DownloadName::numbered("notes", 2), "notes 2");
  EXPECT_EQ(DownloadName::numbered("archive.tar.gz", 2), "archive.tar 2.gz");
  struct Case {
    std::string in, out;
  } cases[] = {{"../../etc/passwd", "passwd"}, {"a/b\\c.txt", "c.txt"}, {"..", "download"},
               {"", "download"},                {"x\x01y\n.txt", "xy.txt"}, {".hidden", "hidden"},
               {std::string("nu\0l.txt", 8), "nul.txt"}};
  for (const auto& c : cases) EXPECT_EQ(DownloadName::safe(c.in), c.out) << c.in;

  test::TempDir dir;
  auto first = DownloadName::claim(dir.path(), "report.pdf");
  auto second = DownloadName::claim(dir.path(), "report.pdf");
  auto third = DownloadName::claim(dir.path(), "../report.pdf");
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->filename(), "report.pdf");
  EXPECT_EQ(second->filename(), "report 2.pdf");
  EXPECT_EQ(third->filename(), "report 3.pdf");
  EXPECT_EQ(third->parent_path(), dir.path());
  EXPECT_EQ(DownloadName::uniqueDestination(dir.path(), "report.pdf").filename(), "report 4.pdf");
}
