#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "TempDir.h"
#include "TestLoop.h"
#include "core/AtomicFile.h"
#include "core/Defaults.h"
#include "core/Space.h"
#include "pages/SpaceStores.h"

using namespace tolva;
namespace fs = std::filesystem;

namespace {
const char* A = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
const char* B = "7F9619FF-8B86-D011-B42D-00C04FC964FF";
}  // namespace

TEST(Space, LoadPutsTheFirstSpaceFirst) {
  test::TempDir dir;
  auto spaces = Space::load(dir.path());
  ASSERT_EQ(spaces.size(), 1u);
  EXPECT_EQ(spaces[0].name, "Personal");
  EXPECT_EQ(spaces[0].symbol(), "house");

  AtomicFile::write(dir / "spaces.json",
                    std::string(R"([{"id":")") + A + R"(","name":"Work","colour":0,"extra":1},)" +
                        R"({"id":")" + B + R"(","name":"Play","colour":3,"icon":"not.a.symbol"},)" +
                        R"({"id":")" + Space::defaultID + R"(","name":"Me","colour":0,"icon":"heart"},)" +
                        R"({"id":")" + A + R"(","name":"Twin","colour":0}])");
  spaces = Space::load(dir.path());
  ASSERT_EQ(spaces.size(), 4u);
  EXPECT_EQ(spaces[0].name, "Me");
  EXPECT_EQ(spaces[1].name, "Work");
  EXPECT_EQ(spaces[2].colour, 3);
  EXPECT_EQ(spaces[2].symbol(), "briefcase");  // unknown icon falls back
  EXPECT_EQ(spaces[3].name, "Twin");           // duplicate ids other than the first are kept

  Space::save(spaces, dir.path());
  auto written = *AtomicFile::loadJson(dir / "spaces.json");
  EXPECT_FALSE(written[1].contains("extra"));
  EXPECT_FALSE(written[1].contains("sharesSignIns"));
  EXPECT_EQ(written[0]["icon"], "heart");
}

TEST(Space, UndecodableFileIsSetAside) {
  test::TempDir dir;
  std::string text = std::string(R"([{"id":")") + A + R"(","name":"No colour"}])";
  AtomicFile::write(dir / "spaces.json", text);
  auto spaces = Space::load(dir.path());
  ASSERT_EQ(spaces.size(), 1u);
  EXPECT_FALSE(fs::exists(dir / "spaces.json"));
  bool kept = false;
  for (auto& e : fs::directory_iterator(dir.path())) kept |= *AtomicFile::read(e.path()) == text;
  EXPECT_TRUE(kept);
}

TEST(Space, NextIcon) {
  std::vector<Space> spaces{Space::first()};
  EXPECT_EQ(Space::nextIcon(spaces), "briefcase");
  spaces.push_back(Space{A, "W", 0, std::string("nonsense"), false, std::nullopt});
  EXPECT_EQ(Space::nextIcon(spaces), "building.2");
  for (const char* icon : Space::icons) spaces.push_back(Space{B, "x", 0, std::string(icon), false, {}});
  EXPECT_EQ(Space::nextIcon(spaces), "briefcase");
  EXPECT_TRUE(Space::isUUID(A));
  EXPECT_FALSE(Space::isUUID("../../etc"));
  EXPECT_FALSE(Space::isUUID(std::string(A) + "/x"));
}

TEST(SpaceStores, SeparateStoresAndSafeErasing) {
  test::TempDir dir;
  Defaults defaults(dir / "defaults.json");
  SpaceStores stores(dir / "Stores", defaults);
  auto* first = stores.session(Space::defaultID);
  auto* a = stores.session(A);
  EXPECT_NE(first, a);
  EXPECT_EQ(stores.session(A), a);
  Space::sharedIDs.insert(B);
  EXPECT_EQ(stores.session(B), first);
  Space::sharedIDs.clear();
  EXPECT_TRUE(fs::is_directory(dir / "Stores" / A / "data"));

  // A page still holds the store: the folder stays and the id stays pending.
  g_object_ref(a);
  stores.eraseData(A);
  EXPECT_EQ(stores.pending(), std::vector<std::string>{A});
  EXPECT_TRUE(fs::exists(dir / "Stores" / A));
  g_object_unref(a);
  // Once the second clear and WebKit's own work let go of the store, the folder goes.
  EXPECT_TRUE(test::TestLoop::runUntil([&] {
    stores.resumeErasing();
    return stores.pending().empty();
  }, 30));
  EXPECT_FALSE(fs::exists(dir / "Stores" / A));

  // A hostile pending entry never becomes a path; a link is removed without following it.
  fs::create_directories(dir / "victim");
  std::ofstream(dir / "victim" / "keep.txt") << "x";
  fs::create_directory_symlink(dir / "victim", dir / "Stores" / B);
  defaults.set("spaces.erasing", std::vector<std::string>{"../victim", B});
  stores.resumeErasing();
  EXPECT_EQ(stores.pending(), std::vector<std::string>{"../victim"});
  EXPECT_TRUE(fs::exists(dir / "victim" / "keep.txt"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "Stores" / B)));
}

namespace space_test {

// The engine's network process of this test process (the one that clears the stores); 0 when none runs.
pid_t networkProcess() {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, name, state, parent;
    if (!(stat >> pid >> name >> state >> parent)) continue;
    if (parent == std::to_string(::getpid()) && name.find("WebKitNetwork") != std::string::npos)
      return static_cast<pid_t>(std::stol(pid));
  }
  return 0;
}

}  // namespace space_test

// The network process may still be clearing an erased space's store, and writing into its folder, after the
// last page let go of it: the folder waits until the engine has said the clears are done. A stopped network
// process holds the clears back for as long as the test needs.
TEST(SpaceStores, TheFolderWaitsForTheEngineToFinishClearing) {
  test::TempDir dir;
  Defaults defaults(dir / "defaults.json");
  SpaceStores stores(dir / "Stores", defaults);
  auto* a = stores.session(A);
  // A first clear answered: the network process is up.
  bool up = false;
  webkit_website_data_manager_clear(
      webkit_network_session_get_website_data_manager(a), WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
      [](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; }, &up);
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return up; }, 30));
  const pid_t network = space_test::networkProcess();
  ASSERT_GT(network, 0) << "no network process";
  ASSERT_EQ(::kill(network, SIGSTOP), 0);
  stores.eraseData(A);
  // Past the second clear and the retries after it, with both clears unanswered.
  test::TestLoop::runUntil([&] {
    stores.resumeErasing();
    return false;
  }, 4);
  const bool kept = fs::exists(dir / "Stores" / A);
  const auto pending = stores.pending();
  ASSERT_EQ(::kill(network, SIGCONT), 0);
  EXPECT_TRUE(kept) << "removed while the engine was still clearing it";
  EXPECT_EQ(pending, std::vector<std::string>{A});
  EXPECT_TRUE(test::TestLoop::runUntil([&] {
    stores.resumeErasing();
    return stores.pending().empty();
  }, 30));
  EXPECT_FALSE(fs::exists(dir / "Stores" / A));
}

TEST(Space, FileRoundTripTable) {
  const std::string first = Space::defaultID;
  struct Case {
    const char* what;
    std::optional<std::string> file;
    std::vector<std::string> names;
  };
  auto entry = [](const std::string& id, const std::string& name, const std::string& extra = "") {
    return R"({"id":")" + id + R"(","name":")" + name + R"(","colour":0)" + extra + "}";
  };
  const Case cases[] = {
      {"missing file", std::nullopt, {"Personal"}},
      {"first space stored third", "[" + entry(A, "W") + "," + entry(B, "P") + "," + entry(first, "Me") + "]",
       {"Me", "W", "P"}},
      {"a second first space is dropped", "[" + entry(first, "Me") + "," + entry(first, "Again") + "]", {"Me"}},
      {"other duplicates are kept", "[" + entry(A, "W") + "," + entry(A, "W2") + "]", {"Personal", "W", "W2"}},
      {"lower-case ids are read", "[" + entry("6f9619ff-8b86-d011-b42d-00c04fc964ff", "w") + "]", {"Personal", "w"}},
      {"not an array", R"({"id":1})", {"Personal"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    if (c.file) AtomicFile::write(dir / "spaces.json", *c.file);
    auto spaces = Space::load(dir.path());
    std::vector<std::string> names;
    for (const auto& s : spaces) names.push_back(s.name);
    EXPECT_EQ(names, c.names);
    // What is saved loads back the same.
    Space::save(spaces, dir.path());
    EXPECT_EQ(Space::load(dir.path()), spaces);
  }
  // Unknown keys are dropped at the next save; stored colours and booleans are kept as read.
  test::TempDir dir;
  AtomicFile::write(dir / "spaces.json", "[" + entry(A, "W", R"(,"colour2":5,"sharesSignIns":true)") + "]");
  Space::save(Space::load(dir.path()), dir.path());
  EXPECT_EQ(*AtomicFile::read(dir / "spaces.json"),
            std::string(R"([{"id":"00000000-0000-0000-0000-000000000001","name":"Personal","colour":0},)") +
                R"({"id":")" + A + R"(","name":"W","colour":0,"sharesSignIns":true}])");
}
