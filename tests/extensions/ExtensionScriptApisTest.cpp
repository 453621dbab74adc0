// The namespaces that act on tabs and pages, without views: the toolbar button's state, keyboard commands,
// context menu items, and what scripting accepts and which frames it picks.
#include <gtest/gtest.h>

#include "ExtensionApiHarness.h"
#include "FakeExtensionTabs.h"
#include "TempDir.h"
#include "core/ManualClock.h"
#include "extensions/engine/ExtensionApis.h"

namespace tolva {
namespace {

using nlohmann::json;
using test::Answer;
using test::ask;

// Stands in for the browser's side. It counts the button updates and records popup addresses, and
// it calls `done` before returning, so a test can check the outcome of a press right away.
struct CountingDelegate : test::AskingDelegate {
  int updates = 0;
  std::vector<std::string> popups;
  void didUpdateAction(ExtensionContext&) override { ++updates; }
  void presentPopup(ExtensionContext&, const std::string& url, std::function<void()> done) override {
    popups.push_back(url);
    done();
  }
};

// Each test starts with the "scripting" fixture extension loaded under a fixed id and with the
// real API objects behind it. Calls go in through `call`, and results are read from the answer,
// the recorded events or the delegate.
class ScriptApis : public ::testing::Test {
 protected:
  // ASSERT macros can't be used in a constructor, so a failed load is recorded with EXPECT and
  // `context` stays null.
  ScriptApis() {
    auto loaded = contexts.load(
        Extension::read(std::filesystem::path(TOLVA_TEST_FIXTURES) / "extensions" / "scripting", "en", id));
    EXPECT_TRUE(loaded) << loaded.error().message;
    if (loaded) context = *loaded;
  }
  // Without an `api` argument, the first API that answers the namespace gets the call. One of them
  // has to answer it, since the pointer is dereferenced without a check. The call is sent as if
  // from a page of the extension.
  std::shared_ptr<Answer> call(const std::string& space, const std::string& method, json args, ExtensionApi* api = nullptr) {
    for (auto* each : apis.all())
      if (!api && each->answers(space)) api = each;
    return ask(*api, test::pageSender(id), space, method, std::move(args));
  }

  const std::string id = "local-5c41b70a";
  test::TempDir folder;
  ManualClock clock{1.8e9};
  CountingDelegate delegate;
  ExtensionContexts contexts{delegate, clock};
  test::RecordedEvents events;
  // Built from the contexts, events, clock and folder declared above. Members are initialised in
  // that order and destroyed in reverse, so this has to come after them.
  ExtensionApis apis{contexts, events, clock, folder / "Extension Storage", true};
  std::shared_ptr<ExtensionContext> context;
};

TEST(ShortcutText, ReadsWhatChromeAllowsAndRefusesTheRest) {
  // The flags of a ShortcutKey are Ctrl, Alt and Shift, in that order: "alt+shift+y" gives Y with
  // false, true, true. Command sets the same flag as Ctrl. Case doesn't matter, and a media key
  // stands alone, without modifiers.
  struct Case {
    const char* text;
    std::optional<ShortcutKey> press;
  } cases[] = {
      {"Ctrl+Shift+Y", ShortcutKey{"Y", true, false, true}},
      {"alt+shift+y", ShortcutKey{"Y", false, true, true}},
      {"Command+Comma", ShortcutKey{"Comma", true, false, false}},
      {"Ctrl+F5", ShortcutKey{"F5", true, false, false}},
      {"Alt+PageUp", ShortcutKey{"PageUp", false, true, false}},
      {"MediaPlayPause", ShortcutKey{"MediaPlayPause", false, false, false}},
      {"Ctrl+Alt+K", std::nullopt},      // AltGr
      {"Shift+K", std::nullopt},         // no Ctrl or Alt
      {"K", std::nullopt},
      {"Ctrl+Ctrl+K", std::nullopt},
      {"Ctrl+MediaStop", std::nullopt},
      {"Ctrl+Shift+Tab", std::nullopt},  // not a key extensions get
      {"Ctrl+F13", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtensionShortcut::parse(c.text), c.press) << c.text;
  // Names are brought to the form that shortcuts use: "page_up" becomes PageUp and a letter turns
  // to upper case. A key that extensions can't have gives an empty string.
  EXPECT_EQ(ExtensionShortcut::keyName("page_up"), "PageUp");
  EXPECT_EQ(ExtensionShortcut::keyName("y"), "Y");
  EXPECT_EQ(ExtensionShortcut::keyName("Tab"), "");
  // Modifiers are written in a fixed order, so "shift+alt+period" comes back with Alt first.
  EXPECT_EQ(ExtensionShortcut::text(*ExtensionShortcut::parse("shift+alt+period")), "Alt+Shift+Period");
}

TEST_F(ScriptApis, CommandsFollowTheirKeysAndPressTheButton) {
  const json tab = {{"id", 3}, {"url", "http://127.0.0.1:8/a"}};
  // The Linux key wins over the default one; a key nobody holds reaches the page.
  EXPECT_FALSE(apis.commands().handleKey({"Y", true, false, true}, tab));
  EXPECT_TRUE(apis.commands().handleKey({"Y", false, true, true}, tab));
  // The command behind Alt+Shift+Y is _execute_action. It presses the toolbar button, so
  // action.onClicked is sent and not commands.onCommand.
  EXPECT_EQ(events.named("action.onClicked").size(), 1u);
  EXPECT_TRUE(apis.commands().handleKey({"U", true, false, true}, tab));
  ASSERT_EQ(events.named("commands.onCommand").size(), 1u);
  // An ordinary command reports its name and then the tab it was pressed in.
  EXPECT_EQ(events.named("commands.onCommand")[0].args, json::array({"toggle", tab}));
  // Ctrl with Alt is a combination the parser refuses, so no command can hold this key and the
  // press goes through to the page.
  EXPECT_FALSE(apis.commands().handleKey({"K", true, true, false}, tab));
  // Pressing grants activeTab for that tab's origin only.
  auto* scripting = &apis.actions().activeTabs();
  // The path may differ, but the port belongs to the origin: 8 was granted, 9 was not. Another tab
  // at the very same address has no grant either.
  EXPECT_TRUE(scripting->allows(id, 3, "http://127.0.0.1:8/other"));
  EXPECT_FALSE(scripting->allows(id, 3, "http://127.0.0.1:9/"));
  EXPECT_FALSE(scripting->allows(id, 4, "http://127.0.0.1:8/a"));

  const auto all = call("commands", "getAll", json::array());
  ASSERT_FALSE(all->error) << *all->error;
  // A map makes the comparison independent of the order in which getAll lists the commands. The
  // command without a usable key is still listed, with an empty shortcut.
  std::map<std::string, std::string> shortcuts;
  for (const auto& entry : all->result) shortcuts[entry["name"].get<std::string>()] = entry["shortcut"].get<std::string>();
  EXPECT_EQ(shortcuts, (std::map<std::string, std::string>{
                           {"_execute_action", "Alt+Shift+Y"}, {"toggle", "Ctrl+Shift+U"}, {"unusable", ""}}));
}

TEST_F(ScriptApis, ActionValuesPerTabFallBackToTheDefault) {
  // Tabs 1 to 5 are open: values are kept only for tabs the browser reported.
  test::FakeExtensionWindow window;
  // The window's list holds plain pointers to the tabs. Owning them through unique_ptr keeps their
  // addresses stable while this vector grows.
  std::vector<std::unique_ptr<test::FakeExtensionTab>> tabs;
  apis.tabs().didOpenWindow(window);
  for (int i = 0; i < 5; ++i) {
    tabs.push_back(std::make_unique<test::FakeExtensionTab>());
    tabs.back()->home = &window;
    window.list.push_back(tabs.back().get());
    apis.tabs().didOpenTab(*tabs.back());
  }
  // Five tabs are open, so 6 is unknown and the call must fail.
  EXPECT_TRUE(call("action", "setTitle", json::array({{{"title", "Nowhere"}, {"tabId", 6}}}))->error);
  auto* state = apis.actions().state(id);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->title(), "Count");
  EXPECT_FALSE(call("action", "setBadgeText", json::array({{{"text", "4"}}}))->error);
  EXPECT_FALSE(call("action", "setBadgeText", json::array({{{"text", "9"}, {"tabId", 2}}}))->error);
  EXPECT_FALSE(call("action", "setTitle", json::array({{{"title", "Two"}, {"tabId", 2}}}))->error);
  EXPECT_FALSE(call("action", "setBadgeBackgroundColor", json::array({{{"color", "#0f0"}}}))->error);
  EXPECT_FALSE(call("action", "disable", json::array({2}))->error);
  EXPECT_EQ(state->badgeText(), "4");
  EXPECT_EQ(state->badgeText(2), "9");
  // Tab 5 has no text of its own, so it shows the default "4", while tab 2 keeps its "9".
  EXPECT_EQ(state->badgeText(5), "4");
  EXPECT_EQ(state->title(2), "Two");
  EXPECT_EQ(state->title(5), "Count");
  // In "#0f0" each digit is doubled, which gives 0, 255, 0, and the alpha is full. Tab 2 has no
  // colour of its own and so answers with the default.
  EXPECT_EQ(call("action", "getBadgeBackgroundColor", json::array({{{"tabId", 2}}}))->result, json::array({0, 255, 0, 255}));
  EXPECT_EQ(call("action", "isEnabled", json::array({2}))->result, false);
  EXPECT_EQ(call("action", "isEnabled", json::array({5}))->result, true);
  // Five calls changed something: two badge texts, one title, one colour and one disable. The
  // refused title for tab 6 and the reads add nothing.
  EXPECT_EQ(delegate.updates, 5);
  // A tab's own value set to null falls back; a closed tab's values go.
  EXPECT_FALSE(call("action", "setBadgeText", json::array({{{"text", nullptr}, {"tabId", 2}}}))->error);
  EXPECT_EQ(state->badgeText(2), "4");
  apis.actions().forgetTab(2);
  EXPECT_EQ(state->title(2), "Count");
  // The disable call for tab 2 went away with its other values, so the button is enabled there
  // again.
  EXPECT_TRUE(state->enabled(2));

  // A disabled button does nothing; with a popup, pressing it shows the popup instead of onClicked.
  state->setEnabled(8, false);
  // Tab 8 was never reported as open. Setting the state directly, as above, doesn't go through the
  // check that refused tab 6.
  EXPECT_FALSE(apis.actions().press(id, {{"id", 8}}));
  EXPECT_TRUE(apis.actions().press(id, {{"id", 9}}));
  // One event after two presses: the press in tab 9 sent it, the one on the disabled button sent
  // none.
  EXPECT_EQ(events.named("action.onClicked").size(), 1u);
  EXPECT_FALSE(call("action", "setPopup", json::array({{{"popup", "/popup.html"}}}))->error);
  // A popup set as a path is returned as a full address. The empty object names no tab, so the
  // default is asked for.
  EXPECT_EQ(call("action", "getPopup", json::array({json::object()}))->result, "chrome-extension://" + id + "/popup.html");
  EXPECT_TRUE(apis.actions().press(id, {{"id", 9}}));
  EXPECT_EQ(events.named("action.onClicked").size(), 1u);
  EXPECT_EQ(delegate.popups, std::vector<std::string>{"chrome-extension://" + id + "/popup.html"});
}

TEST_F(ScriptApis, ActionRefusesWhatItCannotUse) {
  // `error` is a part of the expected message. The icon cases cover a path that climbs out of the
  // folder, another extension's address and a web address inside a size map. The picture in the
  // last icon case claims 2 by 2 pixels but holds one number.
  struct Case {
    const char* space;
    const char* method;
    json args;
    const char* error;
  } cases[] = {
      {"action", "setBadgeBackgroundColor", json::array({{{"color", "green-ish"}}}), "could not be parsed"},
      {"action", "setBadgeTextColor", json::array({{{"color", json::array({1, 2, 3})}}}), "could not be parsed"},
      {"action", "setIcon", json::array({{{"path", "../../etc/icon.png"}}}), "inside the extension"},
      {"action", "setIcon", json::array({{{"path", "chrome-extension://another/i.png"}}}), "inside the extension"},
      {"action", "setIcon", json::array({{{"path", {{"19", "https://example.org/i.png"}}}}}), "inside the extension"},
      {"action", "setIcon", json::array({json::object()}), "Either the path or imageData"},
      {"action", "setIcon", json::array({{{"imageData", {{"width", 2}, {"height", 2}, {"data", json::array({1})}}}}}),
       "imageData"},
      {"action", "setPopup", json::array({{{"popup", "https://example.org/p.html"}}}), "page of the extension"},
      {"action", "setTitle", json::array({{{"title", 5}}}), "No matching signature"},
      {"action", "setTitle", json::array({{{"title", "x"}, {"tabId", -1}}}), "No tab with id"},
      {"action", "frobnicate", json::array(), "No matching signature"},
      {"browserAction", "setTitle", json::array({{{"title", "x"}}}), "no browserAction"},
      {"pageAction", "show", json::array(), "no pageAction"},
  };
  for (const auto& c : cases) {
    const auto answer = call(c.space, c.method, c.args);
    ASSERT_TRUE(answer->error) << c.method;
    EXPECT_NE(answer->error->find(c.error), std::string::npos) << c.method << ": " << *answer->error;
  }
  // A refused call must not tell the delegate to redraw the button.
  EXPECT_EQ(delegate.updates, 0);
  // An ImageData of the right size is taken.
  json pixels = json::array();
  // A picture needs width times height times four numbers, here 2 * 2 * 4 = 16. The highest value
  // is 15 * 10 = 150, which fits in a byte.
  for (int i = 0; i < 16; ++i) pixels.push_back(i * 10);
  EXPECT_FALSE(call("action", "setIcon", json::array({{{"imageData", {{"width", 2}, {"height", 2}, {"data", pixels}}}}}))->error);
  // The picture is filed under its size, 2, with its 16 bytes.
  EXPECT_EQ(apis.actions().state(id)->icon().pictures.at(2).rgba.size(), 16u);
  // The extension's own full addresses are paths in it, as runtime.getURL gives them.
  const std::string own = "chrome-extension://" + id + "/";
  EXPECT_FALSE(call("action", "setIcon", json::array({{{"path", own + "icons/on.png"}}}))->error);
  // A single path without a size is filed under 16, and the extension's address in front of it is
  // removed.
  EXPECT_EQ(apis.actions().state(id)->icon().paths.at(16), "icons/on.png");
  // With a map of sizes, each path is filed under its own size. The query of a.png?v=2 is dropped
  // and so is the leading slash of /b.png.
  EXPECT_FALSE(call("action", "setIcon", json::array({{{"path", {{"19", own + "a.png?v=2"}, {"38", "/b.png"}}}}}))->error);
  EXPECT_EQ(apis.actions().state(id)->icon().paths.at(19), "a.png");
  EXPECT_EQ(apis.actions().state(id)->icon().paths.at(38), "b.png");
  // A file that is not there fails the call, and the icon set before stays.
  const int updates = delegate.updates;
  // The second case mixes a file that exists with one that doesn't. One missing size fails the
  // whole call, so a partly replaced icon can't result.
  for (const json& path : {json("missing.png"), json{{"16", "icons/on.png"}, {"32", "icons/gone.png"}}}) {
    const auto answer = call("action", "setIcon", json::array({{{"path", path}}}));
    ASSERT_TRUE(answer->error) << path.dump();
    EXPECT_EQ(*answer->error, "Failed to fetch");
  }
  EXPECT_EQ(apis.actions().state(id)->icon().paths.at(38), "b.png");
  EXPECT_EQ(delegate.updates, updates);
}

TEST_F(ScriptApis, MenuItemsShowWhereTheyApplyAndReportTheirClicks) {
  // Properties are wrapped in a list because a call takes its arguments as a JSON array.
  auto create = [&](json properties) { return call("contextMenus", "create", json::array({properties})); };
  // Without contexts, an item applies to the page itself. That is why it is missing below when
  // text is selected or a link is the target.
  ASSERT_FALSE(create({{"id", "page"}, {"title", "On page"}})->error);
  ASSERT_FALSE(create({{"id", "sel"}, {"title", "Look up \"%s\""}, {"contexts", {"selection"}}})->error);
  ASSERT_FALSE(create({{"id", "link"}, {"title", "Link"}, {"contexts", {"link"}}, {"targetUrlPatterns", {"*://*.example.org/*"}}})->error);
  ASSERT_FALSE(create({{"id", "local"}, {"title", "Here"}, {"contexts", {"all"}}, {"documentUrlPatterns", {"http://127.0.0.1/*"}}})->error);
  // This id is a number, unlike the parent's, and the two kinds must stay apart. Both radio items
  // hang under "local", with this one checked at first.
  ASSERT_FALSE(create({{"id", 1}, {"title", "Small"}, {"type", "radio"}, {"checked", true}, {"parentId", "local"}})->error);
  ASSERT_FALSE(create({{"id", 2}, {"title", "Large"}, {"type", "radio"}, {"parentId", "local"}})->error);

  // Turns the items into short labels: the id as JSON text, followed by "+" if the item has
  // children. String ids therefore carry quotes, as in "\"page\"", while the number 2 would read
  // as 2.
  auto shown = [&](MenuTarget target) {
    std::vector<std::string> ids;
    for (const auto& item : apis.menus().itemsFor(target)) ids.push_back(item.id + (item.children.empty() ? "" : "+"));
    return ids;
  };
  MenuTarget page{"https://site.test/a"};
  MenuTarget local{"http://127.0.0.1:9/"};
  MenuTarget selected{"https://site.test/a"};
  selected.selectionText = "word";
  MenuTarget link{"https://site.test/a"};
  link.linkUrl = "https://www.example.org/x";
  MenuTarget otherLink = link;
  otherLink.linkUrl = "https://elsewhere.test/";
  struct Case {
    MenuTarget target;
    std::vector<std::string> ids;
  } cases[] = {
      {page, {"\"page\""}},
      {local, {"\"page\"", "\"local\"+"}},
      {selected, {"\"sel\""}},
      {link, {"\"link\""}},
      {otherLink, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.target), c.ids) << c.target.pageUrl << c.target.linkUrl;
  // The %s in the title is replaced by the selected text when the items are listed.
  EXPECT_EQ(apis.menus().itemsFor(selected)[0].title, "Look up \"word\"");

  const json tab = {{"id", 4}};
  // The id is passed as JSON text, so "2" means the number 2, and the event below reports it as a
  // number again.
  ASSERT_TRUE(apis.menus().click(id, "2", local, tab));
  const auto clicked = events.named("contextMenus.onClicked");
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked[0].args[0]["menuItemId"], 2);
  EXPECT_EQ(clicked[0].args[0]["parentMenuItemId"], "local");
  // `wasChecked` is the state before the click and `checked` the state after it: "Large" started
  // unchecked and the click selected it.
  EXPECT_EQ(clicked[0].args[0]["wasChecked"], false);
  EXPECT_EQ(clicked[0].args[0]["checked"], true);
  EXPECT_EQ(clicked[0].args[0]["pageUrl"], "http://127.0.0.1:9/");
  EXPECT_EQ(clicked[0].args[1], tab);
  // The radio group has one checked item.
  const auto local0 = apis.menus().itemsFor(local)[1];
  // Selecting "Large" has to clear "Small", which was created as checked.
  EXPECT_FALSE(local0.children[0].checked);
  EXPECT_TRUE(local0.children[1].checked);

  // Removing the parent takes its children; removeAll takes everything.
  ASSERT_FALSE(call("contextMenus", "remove", json::array({"local"}))->error);
  // Item 1 was never removed by name. It went with its parent "local", so a click on it finds
  // nothing and an update of it fails.
  EXPECT_FALSE(apis.menus().click(id, "1", local, tab));
  EXPECT_TRUE(call("contextMenus", "update", json::array({1, {{"title", "x"}}}))->error);
  ASSERT_FALSE(call("contextMenus", "removeAll", json::array())->error);
  EXPECT_TRUE(apis.menus().itemsFor(page).empty());
}

TEST_F(ScriptApis, MenuCallsWithBadPropertiesFailAndChangeNothing) {
  ASSERT_FALSE(call("contextMenus", "create", json::array({{{"id", "a"}, {"title", "A"}}}))->error);
  // The child is needed for the update case below: moving "a" under "b" would make it its own
  // descendant.
  ASSERT_FALSE(call("contextMenus", "create", json::array({{{"id", "b"}, {"title", "B"}, {"parentId", "a"}}}))->error);
  // Each case breaks one rule: a unique id that must be given, a title, known contexts and types,
  // a valid url pattern, and a parent or item that exists.
  struct Case {
    const char* method;
    json args;
    const char* error;
  } cases[] = {
      {"create", json::array({{{"id", "a"}, {"title", "again"}}}), "duplicate id"},
      {"create", json::array({{{"title", "no id"}}}), "an id"},
      {"create", json::array({{{"id", "c"}}}), "'title' is required"},
      {"create", json::array({{{"id", "c"}, {"title", "C"}, {"contexts", {"nowhere"}}}}), "contexts"},
      {"create", json::array({{{"id", "c"}, {"title", "C"}, {"documentUrlPatterns", {"not a pattern"}}}}), "url pattern"},
      {"create", json::array({{{"id", "c"}, {"title", "C"}, {"parentId", "missing"}}}), "Cannot find"},
      {"create", json::array({{{"id", "c"}, {"title", "C"}, {"type", "slider"}}}), "type"},
      {"update", json::array({"a", {{"parentId", "b"}}}), "itself or one of its children"},
      {"update", json::array({"zzz", {{"title", "x"}}}), "Cannot find"},
      {"remove", json::array({"zzz"}), "Cannot find"},
  };
  for (const auto& c : cases) {
    const auto answer = call("contextMenus", c.method, c.args);
    ASSERT_TRUE(answer->error) << c.args.dump();
    EXPECT_NE(answer->error->find(c.error), std::string::npos) << c.args.dump() << ": " << *answer->error;
  }
  // After ten refused calls the menu is as it was: "A" at the top with its one child. The title
  // "again" wasn't taken over, and no item "c" was left behind.
  const auto items = apis.menus().itemsFor(MenuTarget{"https://site.test/"});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].title, "A");
  ASSERT_EQ(items[0].children.size(), 1u);
  // Only extensions with the permission have menus.
  auto other = test::apiFixture();
  ASSERT_TRUE(contexts.load(other));
  EXPECT_TRUE(ask(apis.menus(), test::pageSender(other->id()), "contextMenus", "create",
                  json::array({{{"id", "z"}, {"title", "Z"}}}))->error);
}

TEST(ScriptInjectionDetails, ReadsEachFormAndRefusesMixedOnes) {
  // In the newer form everything sits in one object, and the target must name a tab. In the legacy
  // form the tab id is an optional first argument, so both `[{...}]` and `[4, {...}]` are
  // accepted.
  struct Case {
    const char* method;
    json args;
    bool legacy;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"executeScript", json::array({{{"target", {{"tabId", 1}}}, {"func", "() => 1"}, {"args", {1, "two"}}}}), false, nullptr},
      {"executeScript", json::array({{{"target", {{"tabId", 1}, {"frameIds", {0, 17}}}}, {"files", {"/a.js"}}}}), false, nullptr},
      {"executeScript", json::array({{{"target", {{"tabId", 1}}}, {"func", "f"}, {"files", {"a.js"}}}}), false, "Exactly one of 'func' and 'files'"},
      {"executeScript", json::array({{{"target", {{"tabId", 1}}}}}), false, "Exactly one of 'func' and 'files'"},
      {"executeScript", json::array({{{"target", {{"tabId", 1}}}, {"files", {"a.js"}}, {"args", {1}}}}), false, "'args' may only be used with 'func'"},
      {"executeScript", json::array({{{"target", {{"tabId", 1}, {"allFrames", true}, {"frameIds", {0}}}}, {"func", "f"}}}), false, "Cannot specify both"},
      {"executeScript", json::array({{{"target", {{"tabId", 1}}}, {"files", {"../outside.js"}}}}), false, "Could not load file"},
      {"executeScript", json::array({{{"target", {{"tabId", 1}}}, {"func", "f"}, {"world", "PAGE"}}}), false, "world"},
      {"executeScript", json::array({{{"target", {{"frameIds", {0}}}}, {"func", "f"}}}), false, "No matching signature"},
      {"executeScript", json::array({{{"target", {{"tabId", 1}, {"frameIds", {-3}}}}, {"func", "f"}}}), false, "No matching signature"},
      {"insertCSS", json::array({{{"target", {{"tabId", 1}}}, {"css", "b{}"}}}), false, nullptr},
      {"removeCSS", json::array({{{"target", {{"tabId", 1}}}, {"css", "b{}"}, {"files", {"a.css"}}}}), false, "Exactly one of 'css' and 'files'"},
      {"legacyExecuteScript", json::array({{{"code", "1"}}}), true, nullptr},
      {"legacyExecuteScript", json::array({4, {{"file", "a.js"}, {"frameId", 9}}}), true, nullptr},
      {"legacyExecuteScript", json::array({4, {{"file", "a.js"}, {"code", "1"}}}), true, "should not be specified at the same time"},
      {"legacyInsertCSS", json::array({4, {{"code", "b{}"}, {"allFrames", true}, {"frameId", 2}}}), true, "Cannot specify both"},
  };
  for (const auto& c : cases) {
    // A new object per case keeps what an earlier case filled in from hiding an error in a later
    // one.
    ScriptInjection out;
    const auto error = ScriptInjection::read(c.method, c.args, c.legacy, out);
    if (!c.error) {
      // The message runs only when the check fails, so `error` holds a text whenever it is
      // dereferenced.
      EXPECT_FALSE(error) << c.args.dump() << ": " << *error;
    } else {
      ASSERT_TRUE(error) << c.args.dump();
      EXPECT_NE(error->find(c.error), std::string::npos) << c.args.dump() << ": " << *error;
    }
  }
  ScriptInjection out;
  ASSERT_FALSE(ScriptInjection::read("executeScript",
                                     json::array({{{"target", {{"tabId", 6}, {"frameIds", {0, 17}}}}, {"func", "(a) => a"},
                                                   {"args", {{{"x", "'); alert(1); ('"}}}}, {"world", "MAIN"}}}),
                                     false, out));
  EXPECT_EQ(out.tabId, 6);
  // Frame ids arrive as the numbers 0 and 17 and are kept as strings, the form in which the page's
  // frames are named.
  EXPECT_EQ(out.frameIds, (std::vector<std::string>{"0", "17"}));
  EXPECT_TRUE(out.mainWorld);
  // The quotes and brackets in this argument would end a string if it were pasted into a script as
  // it stands. Arguments have to be kept as JSON values, unchanged.
  EXPECT_EQ(out.args[0]["x"], "'); alert(1); ('");
  ASSERT_FALSE(ScriptInjection::read("legacyInsertCSS", json::array({{{"code", "b{}"}}}), true, out));
  EXPECT_EQ(out.kind, ScriptInjection::Kind::css);
  // `out` still held tab 6 from the read before. A legacy call without a tab has to clear it, or
  // the styles would go to the old tab.
  EXPECT_FALSE(out.tabId);
}

TEST(ScriptFrames, PicksNamedFramesAndOnlyAccessibleOnes) {
  const std::vector<PageFrame> frames = {
      {"11", "http://127.0.0.1:1/", true}, {"12", "http://127.0.0.1:2/f", false}, {"13", "https://other.test/", false}};
  // Accepts both local frames, whatever their port, and refuses the one at other.test.
  auto mayAccess = [](const std::string& url) { return url.rfind("http://127.0.0.1", 0) == 0; };
  // With neither frame ids nor `allFrames`, the main frame is chosen. Frame id 0 names the main
  // frame, whose own id is "11", and a repeated id counts once: 0, 12, 0 gives 11 and 12. A frame
  // without access is skipped when all frames are asked for, but is an error when named.
  struct Case {
    std::vector<std::string> frameIds;
    bool allFrames;
    std::vector<std::string> chosen;
    const char* error;
  } cases[] = {
      {{}, false, {"11"}, nullptr},
      {{"12"}, false, {"12"}, nullptr},
      {{"0", "12", "0"}, false, {"11", "12"}, nullptr},
      {{}, true, {"11", "12"}, nullptr},            // the frame it may not access is left out
      {{"13"}, false, {}, "Cannot access contents of url \"https://other.test/\""},
      {{"11"}, false, {}, "No frame with id 11"},    // the main frame is 0, never its own id
      {{"99"}, false, {}, "No frame with id 99 in tab with id 5"},
  };
  for (const auto& c : cases) {
    ScriptInjection injection;
    injection.frameIds = c.frameIds;
    injection.allFrames = c.allFrames;
    std::vector<PageFrame> chosen;
    const auto error = ExtensionScripting::chooseFrames(injection, 5, frames, mayAccess, chosen);
    // Comparing the ids checks the choice and its order together.
    std::vector<std::string> ids;
    for (const auto& frame : chosen) ids.push_back(frame.frameId);
    if (c.error) {
      // A missing error ends the test here, before the next line dereferences it.
      ASSERT_TRUE(error);
      EXPECT_NE(error->find(c.error), std::string::npos) << *error;
    } else {
      EXPECT_FALSE(error) << *error;
      EXPECT_EQ(ids, c.chosen);
    }
  }
  std::vector<PageFrame> chosen;
  ScriptInjection everywhere;
  everywhere.allFrames = true;
  // If access is refused for every frame, nothing is left to run in. That has to be an error, not
  // a success with an empty choice.
  EXPECT_TRUE(ExtensionScripting::chooseFrames(everywhere, 5, frames, [](const std::string&) { return false; }, chosen));
  // The main frame is reported as 0 whatever its own id is, and the other frame keeps its id as a
  // number. This mirrors the choice above, where 0 leads to frame "11".
  EXPECT_EQ(ExtensionScripting::publicFrameId(frames[0]), 0);
  EXPECT_EQ(ExtensionScripting::publicFrameId(frames[1]), 12);
}

}  // namespace
}  // namespace tolva
