/*
 * Builds a real settings panel over its own preferences and store, then finds rows by their titles
 * in the widget tree and works their switches. Changes are checked in both directions: from a
 * switch or page choice into the store, and from a preference back to the panel. The panel puts
 * some updates off to an idle handler, so a test calls settle() between a change and a look at the
 * rows.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <gtkmm/init.h>

#include "OwnSettings.h"
#include "controls/Chip.h"
#include "controls/SettingLine.h"
#include "controls/Switch.h"
#include "panels/SettingsPanel.h"

namespace tolva {
namespace settings_panel_test {

bool toolkit() {
  static const bool ready = [] {
    if (!gtk_init_check()) return false;
    Gtk::init_gtkmm_internals();
    return true;
  }();
  return ready;
}

// Walks the tree depth first, parents before children, and appends without clearing out, so the
// first match is the first in widget order. The cast also accepts subclasses of T.
template <class T>
void collect(Gtk::Widget& widget, std::vector<T*>& out) {
  if (auto* found = dynamic_cast<T*>(&widget)) out.push_back(found);
  for (Gtk::Widget* child = widget.get_first_child(); child; child = child->get_next_sibling()) collect(*child, out);
}

// The row of that title, and its switch.
std::pair<SettingLine*, Switch*> row(Gtk::Widget& panel, const std::string& title) {
  std::vector<SettingLine*> lines;
  collect(panel, lines);
  for (SettingLine* line : lines)
    if (line->title() == title) {
      std::vector<Switch*> switches;
      collect(*line, switches);
      // A row without a switch gives null as the second pointer and an unknown title gives two
      // nulls, so callers check before using either.
      return {line, switches.empty() ? nullptr : switches.front()};
    }
  return {nullptr, nullptr};
}

struct PanelFixture {
  test::OwnSettings own;
  std::vector<std::string> acted;
  std::unique_ptr<SettingsPanel> panel;
  // The model is built here, so a test that wants another starting page stores settings.page
  // first.
  void open() {
    SettingsPanel::Services services;
    services.act = [this](const std::string& action) { acted.push_back(action); };
    panel = std::make_unique<SettingsPanel>(own.prefs, std::make_unique<SettingsPanelModel>(own.defaults), services);
  }
  // Runs what the panel put off until the change was stored (an idle handler), and nothing else is waited for.
  void settle() {
    // FALSE keeps each call from blocking; the loop ends once nothing is ready to run.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
};

TEST(SettingsPanelView, OpensOnTheStoredPageOrGeneral) {
  if (!toolkit()) GTEST_SKIP() << "no display";
  // Page names match exactly: "Privacy" with a capital is not recognised and falls back to
  // General.
  for (auto [stored, chip] : {std::pair{"privacy", "privacy"}, {"Privacy", "general"}, {"", "general"}}) {
    PanelFixture f;
    f.own.defaults.set("settings.page", stored);
    f.open();
    std::vector<Chip*> chips;
    collect(*f.panel, chips);
    ASSERT_EQ(chips.size(), 7u);
    int on = 0;
    for (Chip* c : chips)
      if (c->on()) {
        ++on;
        EXPECT_EQ(c->get_name(), chip);
      }
    EXPECT_EQ(on, 1);
  }
}

TEST(SettingsPanelView, ASwitchWritesItsSettingAndFollowsChangesFromElsewhere) {
  if (!toolkit()) GTEST_SKIP() << "no display";
  PanelFixture f;
  f.open();
  auto [line, toggle] = row(*f.panel, "Show where links go");
  ASSERT_TRUE(line && toggle);
  EXPECT_FALSE(toggle->on());
  toggle->flipped.emit(true);
  EXPECT_TRUE(f.own.prefs.showsLinks.get());
  EXPECT_EQ(f.own.defaults.boolean("links.show"), true);
  // Changed elsewhere: the same switch moves, nothing is rebuilt.
  f.own.prefs.showsLinks.set(false);
  f.settle();
  EXPECT_EQ(row(*f.panel, "Show where links go").second, toggle);
  EXPECT_FALSE(toggle->on());
}

TEST(SettingsPanelView, TheSidebarSwitchSwapsTheSecondRowInPlace) {
  if (!toolkit()) GTEST_SKIP() << "no display";
  PanelFixture f;
  f.own.defaults.set("settings.page", "tabs");
  f.open();
  ASSERT_TRUE(row(*f.panel, "Tabs along the bottom").first);
  auto [line, toggle] = row(*f.panel, "Sidebar tabs");
  ASSERT_TRUE(toggle);
  toggle->flipped.emit(true);
  EXPECT_TRUE(f.own.prefs.sidebar.get());
  f.settle();
  EXPECT_FALSE(row(*f.panel, "Tabs along the bottom").first);
  ASSERT_TRUE(row(*f.panel, "Hide the sidebar until the pointer reaches the edge").first);
  EXPECT_TRUE(row(*f.panel, "Sidebar tabs").second->on());
}

TEST(SettingsPanelView, ChoosingAPageStoresIt) {
  if (!toolkit()) GTEST_SKIP() << "no display";
  PanelFixture f;
  f.open();
  // Opening on the fallback page writes nothing; the key appears once a page is chosen.
  EXPECT_FALSE(f.own.defaults.has("settings.page"));
  f.panel->model().choose(SettingsPanelModel::Page::downloads);
  f.settle();
  EXPECT_EQ(f.own.defaults.string("settings.page"), "downloads");
  EXPECT_TRUE(row(*f.panel, "Save to").first);
  EXPECT_TRUE(row(*f.panel, "Ask where to save each file").second);
}

}  // namespace settings_panel_test
}  // namespace tolva
