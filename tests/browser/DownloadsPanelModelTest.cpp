#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "TempDir.h"
#include "browser/DownloadsPanelModel.h"
#include "core/Download.h"
#include "core/InterfaceLanguage.h"
#include "places/DownloadList.h"
#include "platform/DesktopFiles.h"

using namespace tolva;

namespace {

constexpr double since1970 = 978307200.0;

// The desktop as far as the panel sees it: which files are there, and what was opened or shown.
struct FakeFiles : DesktopFiles {
  std::set<std::string> present;
  std::vector<std::string> opened, shown;
  bool exists(const std::string& path) const override { return present.count(path) > 0; }
  void open(const std::string& path) override { opened.push_back(path); }
  void reveal(const std::string& path) override { shown.push_back(path); }
};

struct DownloadsPanel : ::testing::Test {
  test::TempDir dir;
  DownloadList list{dir / "downloads.json"};
  DownloadsPanelModel::Running running;
  FakeFiles files;
  double now = since1970 + 10000;
  DownloadsPanelModel model{list, running, files, [] { return std::filesystem::path("/home/u/Downloads"); },
                            [this] { return now; }};
  ~DownloadsPanel() override { list.flush(); }

  DownloadRecord keep(const std::string& name, const std::string& from, double secondsAgo) {
    return {name, from, "/home/u/Downloads/" + name, now - since1970 - secondsAgo};
  }
};

TEST_F(DownloadsPanel, EmptyListTellsWhereFilesLandAndOffersNoClearing) {
  EXPECT_TRUE(model.rows().empty());
  EXPECT_EQ(model.emptyText(), "Nothing downloaded yet.");
  EXPECT_EQ(model.footText(), "Files land in Downloads");
  EXPECT_FALSE(model.offersClear());
}

TEST_F(DownloadsPanel, NewestFirstWithHostAndAgoTexts) {
  list.add(keep("old.zip", "", 3 * 86400));
  list.add(keep("new.pdf", "files.example", 125));
  files.present = {"/home/u/Downloads/new.pdf", "/home/u/Downloads/old.zip"};
  auto rows = model.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "new.pdf");
  EXPECT_EQ(rows[0].detail, "files.example \u00B7 2 min. ago");
  EXPECT_EQ(rows[1].name, "old.zip");
  EXPECT_EQ(rows[1].detail, "3 days ago");  // no host: the time alone
  EXPECT_EQ(model.footText(), "Clearing the list leaves the files where they are");
  EXPECT_TRUE(model.offersClear());
}

TEST_F(DownloadsPanel, AgoTextsUseTheLargestWholeUnit) {
  const std::pair<double, const char*> cases[] = {
      {-30, "0 sec. ago"},  // a clock set back is never "in the future"
      {0, "0 sec. ago"},        {59.9, "59 sec. ago"},  {60, "1 min. ago"},   {3599, "59 min. ago"},
      {3600, "1 hr. ago"},      {86399, "23 hr. ago"},  {86400, "1 day ago"}, {6 * 86400, "6 days ago"},
      {7 * 86400, "1 wk. ago"}, {29 * 86400, "4 wk. ago"}, {30 * 86400, "1 mo. ago"},
      {364 * 86400, "12 mo. ago"}, {365 * 86400, "1 yr. ago"}, {800 * 86400, "2 yr. ago"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(DownloadsPanelModel::agoText(seconds), text) << seconds;
}

TEST_F(DownloadsPanel, RussianAgoTextsTakeTheirPluralForm) {
  InterfaceLanguage::setChosenCode("ru");
  InterfaceLanguage::applyCode("ru");
  const std::pair<int, const char*> cases[] = {
      {1, "1 день назад"}, {2, "2 дня назад"}, {5, "5 дней назад"}, {6, "6 дней назад"}};
  for (const auto& [days, text] : cases) EXPECT_EQ(DownloadsPanelModel::agoText(days * 86400.0), text) << days;
  EXPECT_EQ(model.emptyText(), "Пока ничего не скачано.");
  InterfaceLanguage::setChosenCode(std::nullopt);
  InterfaceLanguage::applyCode(std::nullopt);
}

// A present file opens and can be shown; a missing one does neither, and only "Remove" stays.
TEST_F(DownloadsPanel, WhatARowOffersFollowsWhetherTheFileIsThere) {
  list.add(keep("gone.txt", "a.test", 5));
  list.add(keep("here.txt", "a.test", 5));
  files.present = {"/home/u/Downloads/here.txt"};
  auto rows = model.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].present);
  EXPECT_TRUE(rows[0].showsInFolder);
  EXPECT_TRUE(rows[0].removable);
  EXPECT_FALSE(rows[1].present);
  EXPECT_FALSE(rows[1].showsInFolder);
  EXPECT_TRUE(rows[1].removable);

  EXPECT_TRUE(model.open(*rows[0].keep));
  EXPECT_FALSE(model.open(*rows[1].keep));
  EXPECT_TRUE(model.showInFolder(*rows[0].keep));
  EXPECT_FALSE(model.showInFolder(*rows[1].keep));
  EXPECT_EQ(files.opened, std::vector<std::string>{"/home/u/Downloads/here.txt"});
  EXPECT_EQ(files.shown, std::vector<std::string>{"/home/u/Downloads/here.txt"});

  // Asked afresh each time: a file deleted while the panel is open is missing at the next look.
  files.present.clear();
  EXPECT_FALSE(model.rows()[0].present);
  EXPECT_FALSE(model.open(*rows[0].keep));
}

TEST_F(DownloadsPanel, RemovingAndClearingForgetRecordsOnly) {
  test::TempDir folder;
  auto path = folder / "kept.txt";
  std::ofstream(path) << "x";
  list.add({"kept.txt", "a.test", path.string(), 1});
  list.add(keep("other.txt", "", 1));
  int changes = 0;
  model.changed.connect([&] { ++changes; });
  const DownloadRecord target = list.kept().back();  // a copy: removing changes the list
  ASSERT_EQ(target.path, path.string());
  model.remove(target);
  ASSERT_EQ(list.kept().size(), 1u);
  EXPECT_EQ(list.kept()[0].name, "other.txt");
  model.clearList();
  EXPECT_TRUE(list.kept().empty());
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(model.footText(), "Files land in Downloads");
}

// Running downloads sit above the kept ones, the last started first, with their progress; they offer
// nothing to open or remove until they are kept.
TEST_F(DownloadsPanel, RunningDownloadsShowTheirProgress) {
  list.add(keep("done.txt", "", 60));
  auto first = std::make_shared<Download>("http://a.test/one.bin");
  first->name = "one.bin";
  auto second = std::make_shared<Download>("http://b.test/two.bin");
  second->name = "two.bin";
  int changes = 0;
  model.changed.connect([&] { ++changes; });
  running.set({first, second});
  second->progress.set(0.425);
  auto rows = model.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "two.bin");
  EXPECT_TRUE(rows[0].running);
  EXPECT_DOUBLE_EQ(rows[0].progress, 0.425);
  EXPECT_EQ(rows[0].detail, "b.test \u00B7 42%");
  EXPECT_FALSE(rows[0].removable);
  EXPECT_FALSE(rows[0].keep);
  EXPECT_EQ(rows[1].name, "one.bin");
  EXPECT_EQ(rows[2].name, "done.txt");
  EXPECT_EQ(changes, 2);  // the list and the progress
  // A download that has ended is no longer shown as running.
  first->fail();
  EXPECT_EQ(model.rows().size(), 2u);
}

}  // namespace
