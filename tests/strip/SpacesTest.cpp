#include <gtest/gtest.h>

#include "FakePage.h"
#include "OwnSettings.h"
#include "TempDir.h"
#include "browser/Browser.h"
#include "browser/gestures/BrowserSwipe.h"
#include "browser/KeyRules.h"
#include "core/AtomicFile.h"
#include "core/Defaults.h"
#include "core/ManualClock.h"
#include "core/PreferenceHooks.h"
#include "core/Preferences.h"
#include "core/Session.h"
#include "pages/SpaceData.h"
#include "pages/Tab.h"
#include "strip/SpaceDot.h"

using namespace tolva;

namespace {

// Records the spaces whose website data the browser erases.
struct ErasedData : SpaceData {
  std::vector<std::string> erased;
  int resumed = 0;
  void eraseData(const std::string& id) override { erased.push_back(id); }
  void resumeErasing() override { ++resumed; }
};

struct Spaces : ::testing::Test, test::OwnSettings {
  Browser browser{test::fakePages(log), {}, clock};
  ErasedData data;
  std::vector<std::string>& erased = data.erased;

  void SetUp() override {
    browser.spacesModel.spacesFolder = dir.path();
    browser.attachPreferences(prefs);
    browser.spaces.spaceData = &data;
    prefs.usesSpaces.set(true);
    browser.spaces.begin();
    std::error_code ec;  // no saved tabs from an earlier case of this process
    std::filesystem::remove(*Session::url(Space::defaultID), ec);
    browser.session.restore();
  }
  std::vector<Tab*> shown() const {
    std::vector<Tab*> out;
    for (const auto& t : browser.tabList.tabs()) out.push_back(t.get());
    return out;
  }
  std::string added(const std::string& name, bool shares) {
    browser.spaces.add(name, std::nullopt, shares);
    return browser.spacesModel.spaces().back().id;
  }
  std::vector<std::string> storedNames() const {
    std::vector<std::string> names;
    auto stored = AtomicFile::loadJson(dir / "spaces.json");
    if (!stored) return names;
    for (const auto& s : *stored) names.push_back(s["name"]);
    return names;
  }
};

}  // namespace

TEST_F(Spaces, SwitchingThereAndBackKeepsTheSameTabObjects) {
  browser.current()->go("https://a.example/");
  browser.openTab("https://b.example/", Focus::select, Placement::afterCurrent, nullptr);
  auto before = shown();
  auto active = browser.tabList.activeID();

  std::string work = added("Work", false);
  EXPECT_EQ(browser.spacesModel.spaceID(), work);
  EXPECT_EQ(browser.spacesModel.spaceStep(), 1);
  EXPECT_EQ(browser.tabList.tabs().size(), 1u);  // no session file: one blank tab
  EXPECT_TRUE(browser.address.editing());
  EXPECT_EQ(browser.toast.text(), "Work");
  ASSERT_EQ(browser.spaces.parked.count(Space::defaultID), 1u);
  auto workTab = browser.tabList.tabs()[0].get();

  browser.spaces.switchTo(Space::defaultID);
  EXPECT_EQ(shown(), before);
  EXPECT_EQ(browser.tabList.activeID(), active);
  EXPECT_EQ(browser.spacesModel.spaceStep(), -1);
  EXPECT_FALSE(browser.address.editing());
  EXPECT_EQ(browser.toast.text(), "Personal");
  EXPECT_EQ(browser.spaces.parked.at(work).tabs[0].get(), workTab);
  EXPECT_EQ(Space::currentID, Space::defaultID);
  EXPECT_EQ(defaults.string("space.current"), Space::defaultID);

  // Nothing happens for the current space or an unknown id.
  browser.toast.text.set(std::nullopt);
  browser.spaces.switchTo(Space::defaultID);
  browser.spaces.switchTo("6F9619FF-8B86-D011-B42D-00C04FC964FF");
  EXPECT_FALSE(browser.toast.text());
  EXPECT_EQ(shown(), before);
}

TEST_F(Spaces, DeletingTheCurrentSpace) {
  browser.current()->go("https://a.example/");
  std::string work = added("Work", false);
  browser.current()->go("https://w.example/");
  std::weak_ptr<Tab> workTab = browser.tabList.tabs()[0];
  browser.spaces.switchTo(Space::defaultID);
  browser.spaces.switchTo(work);
  ASSERT_TRUE(Session::url(work) && std::filesystem::exists(*Session::url(work)));

  browser.spaces.remove(work);
  EXPECT_EQ(browser.spacesModel.spaceID(), Space::defaultID);
  EXPECT_EQ(browser.toast.text(), "Personal");
  EXPECT_EQ(browser.spaces.parked.count(work), 0u);
  EXPECT_FALSE(workTab.lock());  // torn down with its space
  EXPECT_FALSE(std::filesystem::exists(*Session::url(work)));
  EXPECT_EQ(erased, std::vector<std::string>{work});
  EXPECT_EQ(storedNames(), std::vector<std::string>{"Personal"});

  // A space that shares sign-ins leaves the shared data alone; the first space is never deleted.
  std::string friends = added("Friends", true);
  browser.spaces.remove(friends);
  browser.spaces.remove(Space::defaultID);
  EXPECT_EQ(erased, std::vector<std::string>{work});
  EXPECT_EQ(browser.spacesModel.spaces().size(), 1u);
}

TEST_F(Spaces, TurningSpacesOffAndOn) {
  std::string work = added("Work", false);
  browser.current()->go("https://w.example/");
  std::weak_ptr<Tab> workTab = browser.tabList.tabs()[0];

  prefs.usesSpaces.set(false);
  EXPECT_EQ(browser.spacesModel.spaceID(), Space::defaultID);
  EXPECT_TRUE(browser.spaces.parked.empty());
  EXPECT_FALSE(workTab.lock());
  browser.spaces.switchAt(1);  // Control-2 does nothing with spaces off
  EXPECT_EQ(browser.spacesModel.spaceID(), Space::defaultID);

  prefs.usesSpaces.set(true);
  ASSERT_EQ(browser.spaces.parked.count(work), 1u);
  const auto& back = browser.spaces.parked.at(work);
  ASSERT_EQ(back.tabs.size(), 1u);
  EXPECT_EQ(back.tabs[0]->address(), "https://w.example/");
  EXPECT_TRUE(back.tabs[0]->isAsleep());  // brought back from the file, not loaded
  EXPECT_EQ(back.active, back.tabs[0]->id());
  browser.spaces.switchAt(1);
  EXPECT_EQ(browser.spacesModel.spaceID(), work);
}

TEST_F(Spaces, AddedSpacesAndTheStoredCurrentSpace) {
  EXPECT_EQ(data.resumed, 1);  // pending erasures of an earlier run go on at start
  added("Work", true);
  std::string play = added("Play", false);
  EXPECT_EQ(browser.spacesModel.spaces()[1].icon, "briefcase");
  EXPECT_EQ(browser.spacesModel.spaces()[2].icon, "building.2");
  EXPECT_EQ(storedNames(), (std::vector<std::string>{"Personal", "Work", "Play"}));
  browser.spacesModel.setDownloads(play, std::filesystem::path("/tmp/Work Files"));
  EXPECT_EQ(browser.spacesModel.downloadsFolder(prefs), "/tmp/Work Files");  // Play is current
  browser.spacesModel.setDownloads(play, std::nullopt);
  EXPECT_EQ(browser.spacesModel.downloadsFolder(prefs), prefs.downloads.get());

  // A restart returns to the stored current space; with spaces off it starts in the first.
  Browser again{test::fakePages(log), {}, clock};
  again.spacesModel.spacesFolder = dir.path();
  again.attachPreferences(prefs);
  again.spaces.begin();
  EXPECT_EQ(again.spacesModel.spaces()[0].id, Space::defaultID);
  EXPECT_EQ(again.spacesModel.spaceID(), play);
  EXPECT_EQ(Space::currentID, play);
  prefs.usesSpaces.set(false);
  again.spaces.begin();
  EXPECT_EQ(again.spacesModel.spaceID(), Space::defaultID);
  EXPECT_EQ(again.spacesModel.spaces().size(), 3u);
}

TEST_F(Spaces, SwipeEndsInASwitchOrTheCard) {
  std::string work = added("Work", false);
  browser.spaces.switchTo(Space::defaultID);
  auto& host = browser.swipe();
  EXPECT_EQ(host.spaceCount(), 2);
  host.finishAt(2);
  EXPECT_TRUE(browser.spacesModel.makingSpace());
  EXPECT_EQ(host.currentPosition(), 2);
  // Leaving the card for a space switches to it and takes the step from the positions.
  browser.spacesModel.spaceStep.set(-1);
  host.finishAt(1);
  EXPECT_FALSE(browser.spacesModel.makingSpace());
  EXPECT_EQ(browser.spacesModel.spaceID(), work);
  EXPECT_EQ(browser.spacesModel.spaceStep(), 1);
}

// The space dot's hint names the chord that really switches spaces: the window reads the Super key as
// the control flag of a key press, and the rules switch spaces on that flag with a digit, not on Ctrl.
TEST_F(Spaces, TheDotsHintNamesTheKeysThatSwitch) {
  added("Work", false);
  KeyState state;
  state.usesSpaces = true;
  KeyPress super;
  super.control = true;
  super.digit = 1;
  super.characters = "1";
  KeyRules rules;
  auto outcome = rules.handle(super, state);
  EXPECT_EQ(outcome.command, Command::switchSpace);
  EXPECT_EQ(outcome.argument, 0);
  KeyPress ctrl = super;
  ctrl.control = false;
  ctrl.command = true;
  EXPECT_NE(KeyRules().handle(ctrl, state).command, Command::switchSpace);

  std::string hint = SpaceDot::tooltip(browser.spacesModel, prefs);
  EXPECT_NE(hint.find("Super+1"), std::string::npos) << hint;
  EXPECT_EQ(hint.find("Ctrl+"), std::string::npos) << hint;
}

// A committed swipe slides the list on by the sidebar's width along the ease-out of the commit, frame by
// frame, without turning back; once there the space changes and the offset is 0 again.
TEST_F(Spaces, ACommitSlidesTheListOnFrameByFrame) {
  std::string work = added("Work", false);
  browser.spaces.switchTo(Space::defaultID);
  prefs.sidebar.set(true);
  const double width = prefs.sideWidth.get();
  SpaceSwipe& gesture = browser.swipe().gesture();
  gesture.commit(1, 0);
  std::vector<double> seen{browser.spacesModel.spaceSwipe()};
  for (int frame = 0; frame < 12 && browser.spacesModel.spaceID() != work; ++frame) {
    clock.advance(BrowserSwipe::frame);
    seen.push_back(browser.spacesModel.spaceSwipe());
  }
  ASSERT_GE(seen.size(), 10u);
  EXPECT_EQ(seen.front(), 0);
  for (size_t i = 1; i + 1 < seen.size(); ++i) {
    EXPECT_LT(seen[i], seen[i - 1]) << "frame " << i;
    EXPECT_GE(seen[i], -width) << "frame " << i;
  }
  // Ease-out: the first frames cover more ground than the last ones.
  EXPECT_GT(seen[0] - seen[2], seen[seen.size() - 4] - seen[seen.size() - 2]);
  EXPECT_LT(seen[seen.size() - 2], -width * 0.9);
  clock.advance(1);
  EXPECT_EQ(browser.spacesModel.spaceID(), work);
  EXPECT_EQ(browser.spacesModel.spaceSwipe(), 0);
  EXPECT_FALSE(browser.swipe().sliding());
}

// A swipe that falls short springs back to 0 on the quick spring, from wherever the fingers left it.
TEST_F(Spaces, AShortSwipeSpringsBack) {
  added("Work", false);
  browser.spaces.switchTo(Space::defaultID);
  prefs.sidebar.set(true);
  SpaceSwipe& gesture = browser.swipe().gesture();
  gesture.begin();
  for (int i = 0; i < 4; ++i) gesture.scroll(-10);
  EXPECT_EQ(browser.spacesModel.spaceSwipe(), -40);
  gesture.end(false);
  EXPECT_EQ(browser.spacesModel.spaceSwipe(), -40);  // not yet: the spring takes it back over frames
  double last = -40;
  int frames = 0;
  while (browser.swipe().sliding() && frames < 120) {
    clock.advance(BrowserSwipe::frame);
    ++frames;
    // On its way back, but for the quick spring's overshoot of under a point.
    EXPECT_GE(browser.spacesModel.spaceSwipe(), last - 0.5);
    EXPECT_LE(browser.spacesModel.spaceSwipe(), 0.5);
    last = browser.spacesModel.spaceSwipe();
  }
  EXPECT_GT(frames, 10);
  EXPECT_LT(frames, 60);  // the quick spring settles well within a second
  EXPECT_EQ(browser.spacesModel.spaceSwipe(), 0);
  EXPECT_EQ(browser.spacesModel.spaceID(), Space::defaultID);
}

// The dot's new symbol comes in along the list, from the side the space change went to.
TEST(SpaceDotPush, TheNewSymbolComesFromTheDirectionOfTheChange) {
  using Edge = SpaceDot::Edge;
  struct Case {
    bool sidebar;
    int step;
    Edge from;
  } cases[] = {{true, 1, Edge::trailing}, {true, 0, Edge::leading}, {true, -1, Edge::leading},
               {false, 1, Edge::bottom},  {false, 0, Edge::top},    {false, -2, Edge::top}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sidebar) + " " + std::to_string(c.step));
    EXPECT_EQ(SpaceDot::pushFrom(c.sidebar, c.step), c.from);
  }
}
