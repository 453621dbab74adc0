#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <vector>

#include "TempDir.h"
#include "core/AtomicFile.h"
#include "core/Defaults.h"
#include "core/Storage.h"

using namespace tolva;
namespace fs = std::filesystem;

TEST(Storage, ProbeNames) {
  struct Case {
    const char* raw;
    const char* name;
  } cases[] = {{nullptr, "test"}, {"", "test"},     {"1", "test"},         {"TEST", "test"},
               {"test", "test"},  {"My Run/2", "myrun2"}, {"a.b_c-D", "abc-d"}, {"Ünï", "n"}};
  for (const auto& c : cases) EXPECT_EQ(Storage::probeNameFrom(c.raw), c.name) << (c.raw ? c.raw : "(unset)");
}

TEST(Storage, SuiteNames) {
  EXPECT_EQ(Storage::suiteName(std::nullopt), "app.tolva.browser");
  EXPECT_EQ(Storage::suiteName(std::string("test")), "app.tolva.browser.test");
  EXPECT_EQ(Storage::suiteName(std::string("myrun2")), "app.tolva.browser.test.myrun2");
}

TEST(Storage, StoreIdentifiers) {
  EXPECT_EQ(Storage::storeIdentifier(1, std::nullopt), "5E4C0000-0000-4000-8000-000000000001");
  EXPECT_EQ(Storage::storeIdentifier(1, std::string("test")), "5E4C0000-0000-4000-8000-000000000001");
  EXPECT_EQ(Storage::storeIdentifier(2, std::string("test")), "5E4C0000-0000-4000-8000-000000000002");
  EXPECT_EQ(Storage::storeIdentifier(1, std::string("a")), "5E4CE40C-292C-4000-8000-000000000001");
  EXPECT_NE(Storage::storeIdentifier(1, std::string("b")), Storage::storeIdentifier(1, std::string("a")));
}

TEST(Storage, TestRunIsIsolated) {
  // The test environment always sets the probe variable.
  ASSERT_TRUE(Storage::isProbe());
  EXPECT_EQ(Storage::supportFolder().filename().string(), "Tolva (" + *Storage::probeName() + ")");
  EXPECT_NE(Storage::supportFolder().string().find(g_get_user_data_dir()), std::string::npos);
}

TEST(Storage, QuarantineKeepsEveryUnreadableFile) {
  test::TempDir dir;
  auto file = dir / "history.json";
  EXPECT_FALSE(Storage::quarantine(file).has_value());  // missing: nothing happens
  EXPECT_TRUE(fs::is_empty(dir.path()));

  std::ofstream(file) << "{broken";
  auto first = Storage::quarantine(file);
  ASSERT_TRUE(first);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(first->parent_path(), dir.path());
  auto name = first->filename().string();
  EXPECT_EQ(name.rfind("history.unreadable-", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 5), ".json");

  // A second one in the same second must not be left in place to be overwritten.
  std::ofstream(file) << "{also broken";
  auto second = Storage::quarantine(file);
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);
  EXPECT_FALSE(fs::exists(file));
  std::ifstream in(*first);
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "{broken");
}

TEST(AtomicFile, WritesPrivatelyAndLoadsOrQuarantines) {
  test::TempDir dir;
  auto file = dir / "deep" / "er" / "state.json";
  ASSERT_TRUE(AtomicFile::write(file, R"({"a":1})"));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ((*AtomicFile::loadJson(file))["a"], 1);
  // No temp files are left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), {}), 1);

  EXPECT_FALSE(AtomicFile::loadJson(dir / "missing.json"));
  auto bad = dir / "bad.json";
  std::ofstream(bad) << "not json";
  EXPECT_FALSE(AtomicFile::loadJson(bad));
  EXPECT_FALSE(fs::exists(bad));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2);  // deep/ and the quarantined file
}

TEST(Defaults, KeepsTypesAcrossReopen) {
  test::TempDir dir;
  auto file = dir / "suite.json";
  {
    Defaults d(file);
    d.set("flag", true);
    d.set("width", 300.5);
    d.set("text", "YES");
    d.set("list", nlohmann::json::array({"b", "a"}));
    d.set("gone", 1);
    d.remove("gone");
  }
  Defaults d(file);
  EXPECT_EQ(d.boolean("flag"), true);
  EXPECT_EQ(d.number("width"), 300.5);
  EXPECT_FALSE(d.boolean("text"));  // typed read: a text is not a boolean
  EXPECT_TRUE(d.boolValue("text"));  // converting read
  EXPECT_EQ(d.strings("list"), (std::vector<std::string>{"b", "a"}));
  EXPECT_FALSE(d.has("gone"));
  EXPECT_FALSE(d.boolValue("missing"));
}

// Only regular files are read, and only up to the limit: anything else in a store's place is refused at
// once (a FIFO never blocks, a device is never read without end), set aside, and the next write works.
TEST(AtomicFile, ReadsOnlyRegularFilesWithinTheLimit) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
    AtomicFile::Refusal refusal;
  };
  const std::vector<Case> cases = {
      {"fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, AtomicFile::Refusal::notRegular},
      {"endless device", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, AtomicFile::Refusal::notRegular},
      {"folder", [](const fs::path& f) { fs::create_directories(f / "inside"); }, AtomicFile::Refusal::notRegular},
      {"too large", [](const fs::path& f) { std::ofstream(f) << "[" << std::string(2000, ' ') << "]"; },
       AtomicFile::Refusal::tooLarge},
      {"dangling link", [](const fs::path& f) { fs::create_symlink("nowhere.json", f); }, AtomicFile::Refusal::missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    auto file = dir / "store.json";
    ASSERT_NO_FATAL_FAILURE(c.plant(file));
    AtomicFile::Refusal refusal = AtomicFile::Refusal::failed;
    EXPECT_FALSE(AtomicFile::read(file, 1000, &refusal));
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_FALSE(AtomicFile::loadJson(file, 1000));
    const bool missing = c.refusal == AtomicFile::Refusal::missing;
    std::size_t aside = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      aside += entry.path().filename().string().rfind("store.unreadable-", 0) == 0;
    EXPECT_EQ(aside, missing ? 0u : 1u);
    EXPECT_TRUE(AtomicFile::write(file, "[]"));
    EXPECT_EQ(AtomicFile::loadJson(file, 1000), nlohmann::json::array());
  }
}

// What a killed run leaves between a temp write and its rename goes at the next start; everything else,
// a link's target and what lies deeper than asked stay.
TEST(AtomicFile, SweepsOnlyTheTempFilesItsWritesLeave) {
  test::TempDir dir;
  test::TempDir outside;
  auto touch = [](const fs::path& f) {
    fs::create_directories(f.parent_path());
    std::ofstream(f) << "{";
  };
  const std::vector<fs::path> gone = {dir / "session.json.tmp-123456", dir / "Extensions" / "installed.json.tmp-7",
                                      dir / "a" / "b" / "hidden.json.tmp-0"};
  const std::vector<fs::path> kept = {dir / "session.json", dir / "notes.tmp-12ab", dir / "x.tmp-", dir / ".tmp-5",
                                      dir / "big.tmp-12345678901", dir / "a" / "b" / "c" / "deep.json.tmp-1",
                                      outside / "theirs.json.tmp-9"};
  for (const auto& f : gone) touch(f);
  for (const auto& f : kept) touch(f);
  fs::create_directory_symlink(outside.path(), dir / "linked");
  fs::create_directories(dir / "folder.json.tmp-3");
  EXPECT_EQ(AtomicFile::sweepTemps(dir.path()), 3);
  for (const auto& f : gone) EXPECT_FALSE(fs::exists(f)) << f;
  for (const auto& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_TRUE(fs::is_directory(dir / "folder.json.tmp-3"));
  // A name `write` makes is one the sweep takes.
  ASSERT_TRUE(AtomicFile::write(dir / "fresh.json", "[]"));
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (entry.is_regular_file()) EXPECT_FALSE(AtomicFile::isTempName(entry.path().filename().string())) << entry.path();
  EXPECT_TRUE(AtomicFile::isTempName("fresh.json.tmp-999999999"));
}

// A settings file that parses but is no object is someone's file all the same: set aside, not overwritten.
TEST(Defaults, SetsAsideAFileOfTheWrongType) {
  test::TempDir dir;
  auto file = dir / "suite.json";
  std::ofstream(file) << "[true]";
  {
    Defaults d(file);
    EXPECT_TRUE(d.keys().empty());
    d.set("flag", true);
  }
  std::vector<std::string> aside;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (entry.path() != file) aside.push_back(entry.path().filename().string());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(aside[0].rfind("suite.unreadable-", 0), 0u);
  std::ifstream in(dir / aside[0]);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "[true]");
  EXPECT_EQ(Defaults(file).boolean("flag"), true);
}
