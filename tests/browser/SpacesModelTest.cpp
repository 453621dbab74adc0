/*
 * Exercises the ordered list of spaces, its current space and the JSON file that mirrors it. Each
 * test starts from three known spaces in a temporary folder, changes the model, and compares the
 * list in memory with the names read back from disk. Ids are created afresh by every setup, so
 * tables refer to spaces by name and translate at the moment of use. Loading is tested with a
 * second model over the same folder, both for a good file and for ones that cannot be read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "OwnSettings.h"
#include "TempDir.h"
#include "browser/SpacesModel.h"
#include "core/AtomicFile.h"
#include "core/Preferences.h"
#include "core/Space.h"

using namespace tolva;
namespace fs = std::filesystem;

namespace {

// A model over its own folder with the spaces "Personal", "Work" and "Play", Work current. Table cases
// start each row afresh by calling SetUp again.
struct SpacesModelCase : ::testing::Test {
  // Declared before the model, which takes its path while being constructed.
  test::TempDir dir;
  SpacesModel model{dir.path()};
  std::string work, play;

  // The order matters: the file goes first, so that loading yields the first space alone, and the
  // two additions then settle the positions 0, 1 and 2. The current space is set last because
  // adding leaves it alone. Play is added with true and Work with false, which is why only Play
  // turns up among the shared ids.
  void SetUp() override {
    fs::remove(dir / "spaces.json");
    model.makingSpace.set(false);
    model.load(std::nullopt);
    work = model.add("Work", std::nullopt, false);
    play = model.add("Play", std::nullopt, true);
    model.spaceID.set(work);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& s : model.spaces()) out.push_back(s.name);
    return out;
  }
  // Reads the file anew on each call, so it shows what was saved and not what the model holds.
  // When nothing can be loaded the list is empty.
  std::vector<std::string> storedNames() const {
    std::vector<std::string> out;
    if (auto stored = AtomicFile::loadJson(dir / "spaces.json"))
      for (const auto& s : *stored) out.push_back(s["name"]);
    return out;
  }
  // The ids by name, so cases can name spaces before they exist in a fixture.
  std::string id(const std::string& name) const {
    if (name == "Personal") return Space::defaultID;
    if (name == "Work") return work;
    if (name == "Play") return play;
    // Anything but the three names passes through unchanged, which lets a row give a raw id that
    // no space has.
    return name;
  }
};

}  // namespace

TEST_F(SpacesModelCase, AddingKeepsTheOrderAndSaves) {
  EXPECT_EQ(names(), (std::vector<std::string>{"Personal", "Work", "Play"}));
  EXPECT_EQ(storedNames(), names());
  EXPECT_EQ(model.spaceID(), work);  // adding never switches; the browser does
  // The icon given, else the first one no space shows yet ("Personal" shows the house).
  EXPECT_EQ(model.spaces()[1].icon, "briefcase");
  // Work took "briefcase" as the first free icon, so Play gets the one after it. Office then
  // claims "desktopcomputer" explicitly, and the next suggestion has to skip it as well.
  EXPECT_EQ(model.spaces()[2].icon, "building.2");
  EXPECT_EQ(model.nextSpaceIcon(), "desktopcomputer");
  auto office = model.add("Office", std::string("desktopcomputer"), false);
  EXPECT_EQ(model.find(office)->icon, "desktopcomputer");
  EXPECT_EQ(model.nextSpaceIcon(), "laptopcomputer");
  EXPECT_EQ(model.find("6F9619FF-8B86-D011-B42D-00C04FC964FF"), nullptr);
  // Code without a browser reads which spaces share sign-ins and which one is current.
  EXPECT_EQ(Space::sharedIDs, (std::set<std::string>{play}));
  // These two are static members of Space, so they reflect the fixture's model without any
  // reference to it.
  EXPECT_EQ(Space::currentID, work);
}

TEST_F(SpacesModelCase, RemovingTable) {
  struct Case {
    const char* what;
    std::vector<std::string> removed;  // by name, in order
    // One result per entry in removed, in the same order; the loop below indexes both lists
    // together.
    std::vector<bool> done;
    std::vector<std::string> left;
    std::string current;
  };
  const Case cases[] = {
      {"another space", {"Play"}, {true}, {"Personal", "Work"}, "Work"},
      {"the current space: the first becomes current", {"Work"}, {true}, {"Personal", "Play"}, "Personal"},
      {"the first space is refused", {"Personal"}, {false}, {"Personal", "Work", "Play"}, "Work"},
      {"an unknown id is refused", {"6F9619FF-8B86-D011-B42D-00C04FC964FF"}, {false}, {"Personal", "Work", "Play"}, "Work"},
      {"all but the last remaining one", {"Work", "Play", "Personal"}, {true, true, false}, {"Personal"}, "Personal"},
      {"twice", {"Play", "Play"}, {true, false}, {"Personal", "Work"}, "Work"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // Names are translated just before each removal. In "all but the last remaining one", removing
    // Work hands the current place to Personal, removing Play leaves it there, and removing
    // Personal returns false, so one space remains.
    for (std::size_t i = 0; i < c.removed.size(); ++i) EXPECT_EQ(model.remove(id(c.removed[i])), c.done[i]) << i;
    EXPECT_EQ(names(), c.left);
    // Checked for refused removals too: the file must still list the same spaces as before.
    EXPECT_EQ(storedNames(), c.left);
    EXPECT_EQ(model.spaceID(), id(c.current));
    EXPECT_EQ(model.currentSpace().name, c.current);
  }
}

TEST_F(SpacesModelCase, MovingTable) {
  struct Case {
    const char* what;
    std::string moved;
    // The index the space has once the move is done. Personal moved to 1 gives Work, Personal,
    // Play, so with three spaces the valid range is 0 to 2.
    int to;
    bool done;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"to the front", "Play", 0, true, {"Play", "Personal", "Work"}},
      {"one right", "Personal", 1, true, {"Work", "Personal", "Play"}},
      {"to the end", "Work", 2, true, {"Personal", "Play", "Work"}},
      {"where it is", "Work", 1, false, {"Personal", "Work", "Play"}},
      {"past the end", "Work", 3, false, {"Personal", "Work", "Play"}},
      {"before the start", "Work", -1, false, {"Personal", "Work", "Play"}},
      {"unknown", "6F9619FF-8B86-D011-B42D-00C04FC964FF", 0, false, {"Personal", "Work", "Play"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    EXPECT_EQ(model.move(id(c.moved), c.to), c.done);
    EXPECT_EQ(names(), c.order);
    if (c.done) EXPECT_EQ(storedNames(), c.order);
    EXPECT_EQ(model.spaceID(), work);  // moving never changes the current space
  }
}

TEST_F(SpacesModelCase, EditingOneSpace) {
  // An empty name is refused and so is an unknown id; the single accepted rename is the only one
  // that shows in the file.
  EXPECT_FALSE(model.rename(play, ""));
  EXPECT_TRUE(model.rename(play, "Games"));
  EXPECT_FALSE(model.rename("6F9619FF-8B86-D011-B42D-00C04FC964FF", "Nobody"));
  EXPECT_EQ(storedNames(), (std::vector<std::string>{"Personal", "Work", "Games"}));
  EXPECT_TRUE(model.setIcon(play, "heart"));
  EXPECT_EQ(model.find(play)->symbol(), "heart");
  EXPECT_TRUE(model.setDownloads(play, fs::path("/tmp/Play Files")));
  // Index 2 is Play's place in the stored array. Clearing the folder has to remove the key, not
  // leave an empty or null value behind.
  EXPECT_EQ((*AtomicFile::loadJson(dir / "spaces.json"))[2]["downloads"], "/tmp/Play Files");
  EXPECT_TRUE(model.setDownloads(play, std::nullopt));
  EXPECT_FALSE((*AtomicFile::loadJson(dir / "spaces.json"))[2].contains("downloads"));
}

TEST_F(SpacesModelCase, PositionCountsTheCardPastTheLastSpace) {
  struct Case {
    std::string current;
    bool making;
    // With three spaces the card for a new one sits at 3, whichever space is current: Work alone
    // is at 1, but Work while making gives 3.
    int position;
  };
  const Case cases[] = {
      {"Personal", false, 0}, {"Work", false, 1}, {"Play", false, 2},
      {"Work", true, 3},      {"6F9619FF-8B86-D011-B42D-00C04FC964FF", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current + (c.making ? " making" : ""));
    // The last row leaves an unknown id set, and the check after the loop depends on that.
    model.spaceID.set(id(c.current));
    model.makingSpace.set(c.making);
    EXPECT_EQ(model.spacePosition(), c.position);
  }
  // An id that is gone shows the first space rather than nothing.
  EXPECT_EQ(model.currentSpace().id, Space::defaultID);
}

TEST_F(SpacesModelCase, DownloadsGoToTheSpacesFolderOnlyWithSpacesOn) {
  test::OwnSettings settings;
  auto& prefs = settings.prefs;
  // Only Work gets a folder, so the Play row shows the fallback to the preference even while
  // spaces are on.
  model.setDownloads(work, fs::path("/tmp/Work Files"));
  struct Case {
    bool spacesOn;
    std::string current;
    std::string folder;  // empty: the one in Settings
  };
  const Case cases[] = {{true, "Work", "/tmp/Work Files"}, {false, "Work", ""}, {true, "Play", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current + (c.spacesOn ? " on" : " off"));
    prefs.usesSpaces.set(c.spacesOn);
    model.spaceID.set(id(c.current));
    EXPECT_EQ(model.downloadsFolder(prefs), c.folder.empty() ? prefs.downloads.get() : fs::path(c.folder));
  }
}

TEST_F(SpacesModelCase, TheFileComesBackAsWritten) {
  model.setIcon(play, "heart");
  // Play goes ahead of Work, so the reload has to preserve an order that differs from the order of
  // creation.
  model.move(play, 1);
  SpacesModel again{dir.path()};
  // An empty result means there was no problem to report; a failed load returns a message instead.
  EXPECT_EQ(again.load(play), std::nullopt);
  EXPECT_EQ(again.spaces(), model.spaces());
  EXPECT_EQ(again.spaceID(), play);
  // A stored current space that is gone, or none, starts in the first space.
  for (const std::optional<std::string>& current :
       {std::optional<std::string>("6F9619FF-8B86-D011-B42D-00C04FC964FF"), std::optional<std::string>()}) {
    // Play is made current before each load, so the first space can only be the outcome of the
    // load and not a leftover.
    again.spaceID.set(play);
    again.load(current);
    EXPECT_EQ(again.spaceID(), Space::defaultID);
  }
}

TEST_F(SpacesModelCase, AnUnreadableFileIsToldAndKept) {
  const std::string broken = "[{\"id\":\"" + work + "\",\"name\":\"Work\"";  // cut off mid-write
  // The first text is not valid JSON. The second parses, but its entry has an id and no name, and
  // it must be treated just like the first.
  for (const std::string& text : {broken, std::string(R"([{"id":"x"}])")}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(AtomicFile::write(dir / "spaces.json", text));
    SpacesModel again{dir.path()};
    // Work's id is passed as the current space, yet no such space could be read, so the model
    // falls back to the first one.
    auto problem = again.load(work);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find((dir / "spaces.json").string()), std::string::npos) << *problem;
    EXPECT_EQ(again.spaces(), std::vector<Space>{Space::first()});
    EXPECT_EQ(again.spaceID(), Space::defaultID);
    // The next save writes a new file; the unreadable one stays aside with what it held.
    again.add("Fresh", std::nullopt, false);
    bool kept = false;
    // The search goes by content because the name of the kept file is not fixed here. In the
    // second round the file kept in the first is still in the folder, and only a matching text
    // counts.
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename() != "spaces.json") kept |= AtomicFile::read(e.path()) == text;
    EXPECT_TRUE(kept);
  }
}
