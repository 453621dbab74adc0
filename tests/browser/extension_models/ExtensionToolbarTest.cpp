// The toolbar model on a real engine without a window: which extensions get a button, what each button
// shows in the current tab, and what a press does while a popup is open or just closed.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "browser/extension_models/ExtensionManager.h"
#include "browser/extension_models/ExtensionToolbar.h"
#include "core/Defaults.h"
#include "core/ManualClock.h"
#include "extensions/InstalledExtensions.h"
#include "extensions/engine/ExtensionActions.h"
#include "extensions/engine/ExtensionApis.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionEngine.h"

namespace tolva {
namespace extension_toolbar_test {

namespace fs = std::filesystem;
using nlohmann::json;

struct Toolbar {
  test::TempDir dir;
  ManualClock clock;
  Defaults defaults{dir / "defaults.json"};
  fs::path root = dir / "Extensions";
  std::unique_ptr<ExtensionManager> manager;
  std::unique_ptr<ExtensionEngine> engine;
  std::unique_ptr<ExtensionToolbar> toolbar;
  std::vector<std::pair<std::string, std::string>> popups;  // id, URL
  json tab;                                                 // the current tab, null for none

  // Each extension: its folder's manifest; the records in this order, with their pins and sources.
  void start(const std::vector<std::pair<InstalledExtension, json>>& extensions) {
    std::vector<InstalledExtension> records;
    for (const auto& [record, manifest] : extensions) {
      fs::create_directories(root / record.id);
      std::ofstream(root / record.id / "manifest.json") << manifest.dump();
      std::ofstream(root / record.id / "options.html") << "<title>Options</title>";
      records.push_back(record);
    }
    InstalledExtensions(root / "installed.json").write(records);
    manager = std::make_unique<ExtensionManager>(ExtensionsFolder(root), clock, defaults, true);
    engine = std::make_unique<ExtensionEngine>(*manager, clock, ExtensionEngine::Options{});
    manager->useEngine(*engine);
    manager->showPopup = [this](const std::string& id, const std::string& url) { popups.emplace_back(id, url); };
    toolbar = std::make_unique<ExtensionToolbar>(*manager, engine->apis().actions(), clock, defaults);
    toolbar->currentTab = [this] { return tab; };
    manager->startUp();
  }
  ExtensionActionState& action(const std::string& id) {
    return *engine->apis().actions().state(manager->context(id)->id());
  }
  ~Toolbar() {
    toolbar.reset();
    if (manager) manager->leaveEngine();
    engine.reset();
    manager.reset();
  }
};

InstalledExtension record(const std::string& id, const std::string& name, bool enabled = true, bool pinned = false,
                          std::optional<std::string> source = std::nullopt) {
  return {id, name, "1.0", enabled, false, {}, pinned ? std::optional<bool>(true) : std::nullopt, source};
}

json manifest(const std::string& name, const json& action, bool options = false) {
  json m = {{"manifest_version", 3}, {"name", name}, {"version", "1.0"}};
  if (!action.is_null()) m["action"] = action;
  if (options) m["options_page"] = "options.html";
  return m;
}

TEST(ExtensionToolbar, ButtonsFollowTheInstalledOrderAndShowEachActionAsTheCurrentTabSeesIt) {
  Toolbar t;
  t.start({
      {record("local-0000000a", "alpha", true, true, "/src/alpha"), manifest("alpha", {{"default_title", "Alpha's title"}}, true)},
      {record("local-0000000b", "Bare"), manifest("Bare", nullptr)},                      // no action: no button
      {record("local-0000000c", "Off", false, true), manifest("Off", json::object())},   // not running: no button
      {record("local-0000000d", "", true), manifest("Dee", json::object())},             // no title, no name
      {record("local-0000000e", "élan"), manifest("élan", {{"default_popup", "popup.html"}})},
  });
  ASSERT_TRUE(t.toolbar->anyInstalled());
  auto buttons = t.toolbar->buttons();
  ASSERT_EQ(buttons.size(), 3u);
  struct Expect {
    std::string id, label, letter;
    bool pinned, fromFolder, hasOptions;
  } expected[] = {
      {"local-0000000a", "Alpha's title", "A", true, true, true},
      {"local-0000000d", "", "?", false, false, false},
      {"local-0000000e", "élan", "É", false, false, false},
  };
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(buttons[i].id, expected[i].id);
    EXPECT_EQ(buttons[i].label, expected[i].label) << expected[i].id;
    EXPECT_EQ(buttons[i].letter(), expected[i].letter) << expected[i].id;
    EXPECT_EQ(buttons[i].pinned, expected[i].pinned) << expected[i].id;
    EXPECT_EQ(buttons[i].fromFolder, expected[i].fromFolder) << expected[i].id;
    EXPECT_EQ(buttons[i].hasOptions, expected[i].hasOptions) << expected[i].id;
    EXPECT_TRUE(buttons[i].enabled);
    EXPECT_EQ(buttons[i].badge, "");
  }
  EXPECT_FALSE(t.toolbar->presentsPopup("local-0000000a"));
  EXPECT_TRUE(t.toolbar->presentsPopup("local-0000000e"));

  // What an extension sets for one tab shows only while that tab is current; its default elsewhere.
  int changes = 0;
  t.toolbar->changed.connect([&] { ++changes; });
  auto& alpha = t.action("local-0000000a");
  alpha.setBadgeText(std::nullopt, std::string("all"));
  alpha.setBadgeText(7, std::string("7"));
  alpha.setBadgeBackground(7, ExtensionActionState::Colour{0, 128, 0, 255});
  alpha.setTitle(7, std::string(""));
  alpha.setEnabled(7, false);
  EXPECT_GE(changes, 5);
  struct TabCase {
    json tab;
    std::string badge, label;
    int green;
    bool enabled;
  } tabs[] = {
      {nullptr, "all", "Alpha's title", 48, true},
      {{{"id", 7}, {"url", "http://127.0.0.1/"}}, "7", "alpha", 128, false},
      {{{"id", 8}, {"url", "http://127.0.0.1/"}}, "all", "Alpha's title", 48, true},
  };
  for (const auto& c : tabs) {
    t.tab = c.tab;
    auto shown = t.toolbar->button("local-0000000a");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->badge, c.badge) << c.tab.dump();
    EXPECT_EQ(shown->label, c.label) << c.tab.dump();
    EXPECT_EQ(shown->badgeBackground[1], c.green) << c.tab.dump();
    EXPECT_EQ(shown->enabled, c.enabled) << c.tab.dump();
  }

  // Pins come from the record and a change of pin reads at once.
  t.toolbar->setPinned("local-0000000e", true);
  EXPECT_TRUE(t.toolbar->button("local-0000000e")->pinned);
}

TEST(ExtensionToolbar, APressOpensThePopupClosesItOnItsOwnButtonAndIsIgnoredRightAfterThatButtonClosedIt) {
  Toolbar t;
  t.start({
      {record("local-0000000a", "Pop", true, true), manifest("Pop", {{"default_popup", "popup.html"}})},
      {record("local-0000000b", "Plain", true, true), manifest("Plain", json::object())},
  });
  int closes = 0;
  t.toolbar->closePopup.connect([&] { ++closes; });
  const std::string base = t.manager->context("local-0000000a")->baseUrl();

  t.toolbar->press("local-0000000a");
  ASSERT_EQ(t.popups.size(), 1u);
  EXPECT_EQ(t.popups[0], std::make_pair(std::string("local-0000000a"), base + "popup.html"));

  // The window side opened it on its own button: the next press on that button closes it.
  t.toolbar->presses().opened("local-0000000a", true);
  t.toolbar->press("local-0000000a");
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(t.popups.size(), 1u);
  t.toolbar->presses().closed(false);

  // Closed by the mouse going down on its own button: that same click's press only dismisses.
  t.toolbar->presses().opened("local-0000000a", true);
  t.toolbar->presses().closed(true);
  t.clock.advance(0.5);
  t.toolbar->press("local-0000000a");
  EXPECT_EQ(t.popups.size(), 1u);
  t.toolbar->press("local-0000000a");
  EXPECT_EQ(t.popups.size(), 2u);

  // A popup path set while running wins; an empty one for the tab means the action fires instead.
  t.tab = {{"id", 3}, {"url", "http://127.0.0.1/"}};
  t.action("local-0000000a").setPopup(std::nullopt, std::string("other.html"));
  t.toolbar->press("local-0000000a");
  ASSERT_EQ(t.popups.size(), 3u);
  EXPECT_EQ(t.popups.back().second, base + "other.html");
  t.action("local-0000000a").setPopup(3, std::string(""));
  t.toolbar->press("local-0000000a");
  EXPECT_EQ(t.popups.size(), 3u);
  EXPECT_FALSE(t.toolbar->presentsPopup("local-0000000a"));

  // No popup at all, and ids that do not run: nothing opens.
  t.toolbar->press("local-0000000b");
  t.toolbar->press("local-ffffffff");
  EXPECT_EQ(t.popups.size(), 3u);
  EXPECT_EQ(closes, 1);
}

// The popup made ready after the start is that of the first pinned button that shows one on the current
// tab; unpinned buttons and pinned ones without a popup are passed over.
TEST(ExtensionToolbar, TheLikelyPopupIsTheFirstPinnedButtonsThatShowsOne) {
  Toolbar t;
  t.start({
      {record("local-0000000a", "Unpinned", true, false), manifest("Unpinned", {{"default_popup", "a.html"}})},
      {record("local-0000000b", "Plain", true, true), manifest("Plain", json::object())},
      {record("local-0000000c", "Pinned", true, true), manifest("Pinned", {{"default_popup", "c.html"}})},
      {record("local-0000000d", "Later", true, true), manifest("Later", {{"default_popup", "d.html"}})},
  });
  const auto base = [&](const std::string& id) { return t.manager->context(id)->baseUrl(); };
  auto likely = t.toolbar->likelyPopup();
  ASSERT_TRUE(likely);
  EXPECT_EQ(*likely, std::make_pair(std::string("local-0000000c"), base("local-0000000c") + "c.html"));

  // The current tab's own popup counts; a tab without one passes to the next pinned button.
  t.tab = {{"id", 4}, {"url", "http://127.0.0.1/"}};
  t.action("local-0000000c").setPopup(4, std::string(""));
  likely = t.toolbar->likelyPopup();
  ASSERT_TRUE(likely);
  EXPECT_EQ(likely->first, "local-0000000d");

  t.toolbar->setPinned("local-0000000d", false);
  EXPECT_FALSE(t.toolbar->likelyPopup());
  t.toolbar->setPinned("local-0000000a", true);
  likely = t.toolbar->likelyPopup();
  ASSERT_TRUE(likely);
  EXPECT_EQ(*likely, std::make_pair(std::string("local-0000000a"), base("local-0000000a") + "a.html"));
}

}  // namespace extension_toolbar_test
}  // namespace tolva
