#include <gtest/gtest.h>

#include <fstream>

#include "TempDir.h"
#include "core/AtomicFile.h"
#include "core/DownloadName.h"
#include "places/DownloadList.h"

using namespace tolva;
namespace fs = std::filesystem;

namespace {
DownloadRecord keep(int i) { return {"f" + std::to_string(i), "a.test", "/d/f" + std::to_string(i), double(i)}; }
}  // namespace

TEST(DownloadList, KeepsFiftyNewestAndUniquePaths) {
  test::TempDir dir;
  auto file = dir / "downloads.json";
  {
    DownloadList downloadList(file);
    for (int i = 1; i <= 51; ++i) downloadList.add(keep(i));
    ASSERT_EQ(downloadList.kept().size(), 50u);
    EXPECT_EQ(downloadList.kept().front().name, "f51");
    EXPECT_EQ(downloadList.kept().back().name, "f2");  // the oldest went
    auto again = keep(10);
    again.name = "renamed";
    downloadList.add(again);
    EXPECT_EQ(downloadList.kept().size(), 50u);
    EXPECT_EQ(downloadList.kept().front().name, "renamed");
    downloadList.remove(keep(999));  // not listed: still written
    downloadList.flush();
  }
  auto json = *AtomicFile::loadJson(file);
  ASSERT_EQ(json.size(), 50u);
  EXPECT_EQ(json[0]["name"], "renamed");
  EXPECT_EQ(json[0]["date"], 10.0);
  DownloadList reread(file);
  EXPECT_EQ(reread.kept().size(), 50u);
  EXPECT_EQ(reread.kept()[0], (DownloadRecord{"renamed", "a.test", "/d/f10", 10}));
}

TEST(DownloadList, BadFileIsSetAsideNotOverwritten) {
  test::TempDir dir;
  auto file = dir / "downloads.json";
  std::ofstream(file) << R"([{"name":"a","path":"/x","date":1}])";  // "from" missing
  DownloadList downloadList(file);
  EXPECT_TRUE(downloadList.kept().empty());
  EXPECT_FALSE(fs::exists(file));
  int aside = 0;
  for (auto& e : fs::directory_iterator(dir.path()))
    aside += e.path().filename().string().rfind("downloads.unreadable-", 0) == 0;
  EXPECT_EQ(aside, 1);

  // Oversized and duplicate lists load unchanged.
  auto many = nlohmann::json::array();
  for (int i = 0; i < 60; ++i) many.push_back({{"name", "n"}, {"from", ""}, {"path", "/same"}, {"date", 0}});
  AtomicFile::write(file, many.dump());
  DownloadList loaded(file);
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

// Names the file system could not take (with the engine's ".wkdownload" while the download runs) are
// cut before the extension on a character boundary; bytes that are not UTF-8 become U+FFFD.
TEST(DownloadName, ShorteningTable) {
  const std::string e = "\xC3\xA9", snow = "\xE2\x98\x83";  // é, ☃
  std::string accented = "x", snowy;
  for (int i = 0; i < 130; ++i) accented += e;
  for (int i = 0; i < 90; ++i) snowy += snow;
  struct Case {
    std::string in, out;
  } cases[] = {
      {std::string(240, 'a') + ".txt", std::string(240, 'a') + ".txt"},   // 244 bytes: fits
      {std::string(241, 'a') + ".txt", std::string(240, 'a') + ".txt"},   // 245
      {std::string(246, 'b') + ".txt", std::string(240, 'b') + ".txt"},   // 250
      {std::string(251, 'b') + ".txt", std::string(240, 'b') + ".txt"},   // 255
      {std::string(600, 'c') + ".tar.gz", std::string(241, 'c') + ".gz"},
      {std::string(300, 'd'), std::string(244, 'd')},                        // no extension
      {"f." + std::string(300, 'g'), "f." + std::string(242, 'g')},          // an "extension" that is the name
      {accented + ".txt", "x" + accented.substr(1, 2 * 119) + ".txt"},       // é would be split at 240
      {snowy + ".pdf", snowy.substr(0, 3 * 80) + ".pdf"},
      {std::string(239, 'h') + "  .txt", std::string(239, 'h') + ".txt"},   // no space left before the dot
      {std::string(250, 'i') + " .txt", std::string(240, 'i') + ".txt"},
      {"bad\xC3(.txt", "bad\xEF\xBF\xBD(.txt"},                              // a cut-off é from a server
      {"\xE9t\xE9.pdf", "\xEF\xBF\xBDt\xEF\xBF\xBD.pdf"},                     // Latin-1 bytes
      {"ok\xF0\x9F\x98\x80.png", "ok\xF0\x9F\x98\x80.png"},                   // a four-byte character stays
  };
  for (const auto& c : cases) {
    std::string got = DownloadName::safe(c.in);
    EXPECT_EQ(got, c.out) << c.in.size() << " bytes: " << c.in;
    EXPECT_LE(got.size(), DownloadName::longest);
  }
  // Numbering keeps the name within the limit too.
  const std::string full = std::string(240, 'n') + ".txt";
  EXPECT_EQ(DownloadName::numbered(full, 2), std::string(238, 'n') + " 2.txt");
  EXPECT_EQ(DownloadName::numbered(accented + ".txt", 10), "x" + accented.substr(1, 2 * 118) + " 10.txt");
  test::TempDir dir;
  auto first = DownloadName::claim(dir.path(), full), second = DownloadName::claim(dir.path(), full);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->filename(), std::string(238, 'n') + " 2.txt");
}
