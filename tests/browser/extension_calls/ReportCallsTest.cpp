// What extensions report and set through the browser's own api names: errors for the extension's list,
// the popup of its action per tab or for every tab, and the user scripts' calls behind their permission.
// A real engine with loaded extensions, no window.
#include <gtest/gtest.h>


#include "BrowserCallsFixture.h"
#include "browser/extension_models/ActionPopups.h"
#include "browser/extension_calls/ReportCalls.h"
#include "browser/extension_calls/UserScriptCalls.h"
#include "extensions/engine/ExtensionContext.h"
#include "pages/Tab.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kScripts = "local-0000000c";  // asks for userScripts
constexpr const char* kReporter = "local-0000000d";

// Two extensions are loaded whose manifests differ in name and permission, so one can be checked
// for what the other must not cause. ReportCalls writes popups into the same ActionPopups that the
// manager reads when an action is pressed, which lets a test set a popup by call and then ask
// popupPage for the outcome.
struct Reports : test::BrowserCallsFixture {
  ActionPopups popups;
  // A tab's position here is the number that action.popup takes as its second argument.
  std::vector<std::string> openTabs{"tab-one", "tab-two"};
  std::unique_ptr<ReportCalls> reports;
  UserScriptCalls userScripts;

  void SetUp() override {
    makeExtension(kScripts, "Scripts", json::array({"userScripts"}));
    makeExtension(kReporter, "Plain", json::array({"storage"}));
    start({{kScripts, "Scripts", "1.0", true, false, {}, std::nullopt, std::nullopt},
           {kReporter, "Plain", "1.0", true, false, {}, std::nullopt, std::nullopt}});
    manager->usePopups(&popups);
    // The list is read anew through this callback, so a test can assign openTabs later without
    // building ReportCalls again.
    reports = std::make_unique<ReportCalls>(popups, [this] { return openTabs; });
    dispatcher->plug(BrowserCallDispatcher::Group::reports, reports.get());
    dispatcher->plug(BrowserCallDispatcher::Group::userScripts, &userScripts);
  }
  // popups belongs to this class and is destroyed before the base fixture's members, so the
  // manager has to let go of its pointer first.
  void unplug() override { manager->usePopups(nullptr); }

  void makeExtension(const std::string& id, const std::string& name, const json& permissions) {
    // default.html is the engine's own popup, the one a press falls back to when no usable popup
    // was set by call.
    writeManifest(id, json{{"manifest_version", 3}, {"name", name}, {"version", "1.0"}, {"permissions", permissions},
                           {"action", {{"default_popup", "default.html"}}}});
  }

  json call(const std::string& api, const json& args, const std::string& id = kReporter) { return callFrom(id, api, args); }
  std::vector<std::string> errors(const std::string& id) {
    // An extension without an entry gives an empty list, the same as one whose list is empty.
    const auto found = manager->errors().find(id);
    return found == manager->errors().end() ? std::vector<std::string>() : found->second;
  }
};

TEST_F(Reports, ErrorsGoToTheExtensionsListAsTextsTheNewest40Kept) {
  const json null = {{"value", nullptr}};
  // A missing text and one that is not a string are both recorded as "?" instead of being refused.
  EXPECT_EQ(call("debug.error", json::array()), null);
  EXPECT_EQ(call("debug.error", json::array({42})), null);
  EXPECT_EQ(call("debug.error", json::array({"boom @ worker.js:3"})), null);
  EXPECT_EQ(errors(kReporter), std::vector<std::string>({"?", "?", "boom @ worker.js:3"}));
  EXPECT_TRUE(errors(kScripts).empty());
  // With the three entries above this makes 44, so the oldest four go: both "?", the boom line and
  // e0. The list then starts at e1.
  for (int i = 0; i < 41; ++i) call("debug.error", json::array({"e" + std::to_string(i)}));
  const auto kept = errors(kReporter);
  ASSERT_EQ(kept.size(), 40u);
  EXPECT_EQ(kept.front(), "e1");
  EXPECT_EQ(kept.back(), "e40");
}

TEST_F(Reports, APopupIsKeptPerTabOrForEveryTabAndEveryTabWipesTheOthers) {
  using Entries = std::map<std::string, std::string>;
  // The steps build on each other, so their order matters. A valid position sets that tab's entry
  // and keeps the rest. A position of -1, 99 or 0.5, or none, sets "*" and wipes the tab entries:
  // after a.html and b.html, c.html with -1 stands alone. A page that is not a string is stored as
  // empty text.
  struct Step {
    json args;
    Entries after;
  } steps[] = {
      {json::array({"a.html", 0}), {{"tab-one", "a.html"}}},
      {json::array({"b.html", 1}), {{"tab-one", "a.html"}, {"tab-two", "b.html"}}},
      {json::array({"c.html", -1}), {{"*", "c.html"}}},
      {json::array({"d.html", 1}), {{"*", "c.html"}, {"tab-two", "d.html"}}},
      {json::array({"e.html", 99}), {{"*", "e.html"}}},
      {json::array({"f.html", 0}), {{"*", "e.html"}, {"tab-one", "f.html"}}},
      {json::array({"g.html"}), {{"*", "g.html"}}},
      {json::array({"h.html", 0.5}), {{"*", "h.html"}}},
      {json::array({"", -1}), {{"*", ""}}},
      {json::array({7, 1}), {{"*", ""}, {"tab-two", ""}}},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(call("action.popup", step.args), json({{"value", nullptr}})) << step.args.dump();
    EXPECT_EQ(popups.entries(kReporter), step.after) << step.args.dump();
  }
  EXPECT_TRUE(popups.entries(kScripts).empty());
}

TEST_F(Reports, APressOpensTheTabsPopupElseTheOneForEveryTabElseTheEnginesOwn) {
  auto context = manager->context(kReporter);
  ASSERT_TRUE(context);
  auto tab = browser->openTab("https://a.test/", Focus::select, Placement::atEnd, nullptr);
  const std::string engines = context->url("default.html");
  // The selected tab gets position 1, and position 0 names a tab that is not the one pressed.
  openTabs = {"elsewhere", tab->id()};
  EXPECT_EQ(manager->popupPage(*context, engines), engines);
  call("action.popup", json::array({"all.html", -1}));
  EXPECT_EQ(manager->popupPage(*context, engines), context->url("all.html"));
  // The leading slash makes no difference: the page resolves to the same address as mine.html.
  call("action.popup", json::array({"/mine.html", 1}));
  EXPECT_EQ(manager->popupPage(*context, engines), context->url("mine.html"));
  call("action.popup", json::array({"theirs.html", 0}));
  EXPECT_EQ(manager->popupPage(*context, engines), context->url("mine.html"));
  // Not a page of the extension, or no popup at all: the engine's own decision stands.
  call("action.popup", json::array({"https://elsewhere.test/popup.html", 1}));
  // all.html is still set for every tab at this point, yet it is not used: an unusable entry of
  // the tab itself leads straight to the engine's popup.
  EXPECT_EQ(manager->popupPage(*context, engines), engines);
  call("action.popup", json::array({"", -1}));
  EXPECT_EQ(manager->popupPage(*context, engines), engines);
}

TEST_F(Reports, UserScriptCallsNeedTheirPermissionAndWriteInTheExtensionsFolder) {
  const std::string never = "The extension never asked for \u201cuserScripts\u201d";
  EXPECT_EQ(call("userScripts.list", json::array(), kReporter), json({{"error", never}}));
  EXPECT_EQ(call("userScripts.file", json::array({{{"js", {{{"code", "x"}}}}}}), kReporter), json({{"error", never}}));
  // The refused call must not leave a folder on disk either.
  EXPECT_FALSE(fs::exists(root / kReporter / "_varnel"));

  EXPECT_EQ(call("userScripts.list", json::array(), kScripts), json({{"value", json::array()}}));
  // The reply is a path relative to the extension's own folder, which is why it is joined to that
  // folder below. The argument reads [{"js":[{"code":"x"}]}].
  const json file = call("userScripts.file", json::array({{{"js", {{{"code", "x"}}}}}}), kScripts);
  ASSERT_TRUE(file["value"].is_string()) << file.dump();
  EXPECT_TRUE(fs::is_regular_file(root / kScripts / file["value"].get<std::string>()));
  const json list = json::array({{{"id", "s"}, {"js", {{{"code", "x"}}}}}});
  // save takes the whole list as its one argument, so the list is wrapped in a second array.
  EXPECT_EQ(call("userScripts.save", json::array({list}), kScripts), json({{"value", nullptr}}));
  EXPECT_EQ(call("userScripts.list", json::array(), kScripts), json({{"value", list}}));
  EXPECT_EQ(call("userScripts.world", json::array({{{"worldId", "w"}}}), kScripts), json({{"value", nullptr}}));
  // world was given a single object, while worlds answers with an array of those saved.
  EXPECT_EQ(call("userScripts.worlds", json::array(), kScripts), json({{"value", json::array({{{"worldId", "w"}}})}}));
}

}  // namespace
}  // namespace tolva
