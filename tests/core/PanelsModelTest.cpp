/*
 * Runs the same rules over each panel listed in everyPanel: showing, toggling and closing change
 * that panel's flag, and the tests count what the flags announce. A PanelsRules object makes a
 * fresh model with an Announcements listening to the listed flags, and the test then acts on the
 * panel it was given. Two further tests check that search texts outlive their open panels and that
 * summoning the tab switcher closes one panel and leaves others open.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BrowserFixture.h"
#include "browser/PanelsModel.h"

using namespace tolva;
using Panel = PanelsModel::Panel;

namespace {

// Each panel with the flag the window and the automation read for it.
struct PanelCase {
  Panel panel;
  // A pointer to member, so one test body can reach this panel's flag in whatever model it has.
  Published<bool> PanelsModel::*flag;
  const char* name;
};

// Positions here are also the indexes into counts and last, and the test parameters come from this
// list. A panel without a row is not tested.
const std::vector<PanelCase> everyPanel = {
    {Panel::settings, &PanelsModel::settingsShown, "settings"},
    {Panel::welcome, &PanelsModel::welcoming, "welcome"},
    {Panel::bookmarksMenu, &PanelsModel::bookmarking, "bookmarksMenu"},
    {Panel::bookmarks, &PanelsModel::bookmarksOpen, "bookmarks"},
    {Panel::passwords, &PanelsModel::passwordsShown, "passwords"},
    {Panel::history, &PanelsModel::historyShown, "history"},
    {Panel::downloads, &PanelsModel::downloadsShown, "downloads"},
    {Panel::review, &PanelsModel::reviewing, "review"},
};

// How many times each panel's flag announced, and the last value it announced.
struct Announcements {
  std::vector<int> counts = std::vector<int>(everyPanel.size(), 0);
  std::vector<bool> last = std::vector<bool>(everyPanel.size(), false);
  // The handlers keep this, so the object must stay in place for as long as the model can
  // announce.
  explicit Announcements(PanelsModel& model) {
    for (std::size_t i = 0; i < everyPanel.size(); ++i)
      (model.*everyPanel[i].flag).changed.connect([this, i](const bool& on) {
        ++counts[i];
        last[i] = on;
      });
  }
};

struct PanelsRules : ::testing::TestWithParam<PanelCase> {
  PanelsModel model;
  // Declared after model, because members are built in order and this one connects to it.
  Announcements told{model};
  std::size_t index() const {
    for (std::size_t i = 0; i < everyPanel.size(); ++i)
      if (everyPanel[i].panel == GetParam().panel) return i;
    // Out of range for counts and last; not reached as long as the parameters come from
    // everyPanel.
    return everyPanel.size();
  }
};

}  // namespace

TEST_P(PanelsRules, ShowingOpensThatPanelAndNoOther) {
  model.show(GetParam().panel);
  for (std::size_t i = 0; i < everyPanel.size(); ++i) {
    const bool mine = i == index();
    EXPECT_EQ((model.*everyPanel[i].flag)(), mine) << everyPanel[i].name;
    EXPECT_EQ(model.shown(everyPanel[i].panel), mine) << everyPanel[i].name;
    // The other flags must stay silent, not merely announce false.
    EXPECT_EQ(told.counts[i], mine ? 1 : 0) << everyPanel[i].name;
  }
  // Compares addresses: flag() must return the member itself, not a copy with the same value.
  EXPECT_EQ(&model.flag(GetParam().panel), &(model.*GetParam().flag));
}

TEST_P(PanelsRules, ToggleFlipsAndAnnouncesEachTime) {
  model.toggle(GetParam().panel);
  EXPECT_TRUE(model.shown(GetParam().panel));
  EXPECT_TRUE(told.last[index()]);
  model.toggle(GetParam().panel);
  EXPECT_FALSE(model.shown(GetParam().panel));
  EXPECT_FALSE(told.last[index()]);
  EXPECT_EQ(told.counts[index()], 2);
}

TEST_P(PanelsRules, ClosingAnnouncesOnlyWhenOpen) {
  model.close(GetParam().panel);
  EXPECT_EQ(told.counts[index()], 0) << "a closed panel closed again says nothing";
  model.show(GetParam().panel);
  model.close(GetParam().panel);
  EXPECT_FALSE(model.shown(GetParam().panel));
  EXPECT_FALSE(told.last[index()]);
  // One announcement from show and one from close; the second close below adds none.
  EXPECT_EQ(told.counts[index()], 2);
  model.close(GetParam().panel);
  EXPECT_EQ(told.counts[index()], 2);
}

// Showing an open panel announces again, as assigning the flag always did; the views showing it decide.
TEST_P(PanelsRules, ShowingAnOpenPanelAnnouncesAgain) {
  model.show(GetParam().panel);
  model.show(GetParam().panel);
  EXPECT_TRUE(model.shown(GetParam().panel));
  EXPECT_EQ(told.counts[index()], 2);
}

INSTANTIATE_TEST_SUITE_P(Each, PanelsRules, ::testing::ValuesIn(everyPanel),
                         [](const ::testing::TestParamInfo<PanelCase>& info) { return std::string(info.param.name); });

TEST(PanelsModel, SearchesStayWhileThePanelsClose) {
  PanelsModel model;
  model.show(Panel::history);
  model.historySearch.set("trees");
  model.show(Panel::passwords);
  model.passwordsSearch.set("arbor");
  model.close(Panel::history);
  model.close(Panel::passwords);
  EXPECT_EQ(model.historySearch(), "trees");
  EXPECT_EQ(model.passwordsSearch(), "arbor");
}

namespace {
struct BrowserPanels : test::BrowserFixture {};
}  // namespace

// Calling up the tab switcher ends the review of hidden elements; the other panels stay as they are.
TEST_F(BrowserPanels, SummoningEndsTheReviewOnly) {
  add("https://start.test/");
  browser->panels.show(Panel::review);
  browser->panels.show(Panel::history);
  browser->panels.show(Panel::downloads);
  browser->summon();
  EXPECT_TRUE(browser->address.summoning());
  EXPECT_FALSE(browser->panels.reviewing());
  EXPECT_TRUE(browser->panels.historyShown());
  EXPECT_TRUE(browser->panels.downloadsShown());
}
