// The browser's answers to the chrome.* calls extensions forward to it: the message check, the sender,
// the gates every namespace shares in their order, the index with its prefix groups, the permissions the
// browser grants itself and Chrome's settings objects. A real engine with loaded extensions, no window.
#include <gtest/gtest.h>


#include <nlohmann/json.hpp>

#include "BrowserCallsFixture.h"
#include "browser/extension_calls/BookmarkCalls.h"
#include "browser/extension_calls/BrowserCallGroup.h"
#include "browser/extension_calls/IdentityCalls.h"
#include "browser/extension_calls/SessionCalls.h"
#include "browser/extension_calls/TabGroupCalls.h"
#include "browser/extension_models/ExtensionQuestions.h"
#include "browser/extension_calls/PermissionCalls.h"
#include "browser/extension_calls/SettingCalls.h"
#include "places/Bookmarks.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kPlain = "local-0000000a";  // asks for little, offers more as optional
constexpr const char* kRich = "local-0000000b";   // asks for bookmarks, tabs, proxy, browsing data

// Arguments whose first is a list of names: [["a", "b"]].
json names(std::initializer_list<const char*> list) {
  // Filled one by one because a brace list such as {{"a", "b"}} would become the object {"a":
  // "b"}.
  json inner = json::array();
  for (const char* name : list) inner.push_back(name);
  return json::array({inner});
}

// Answers with the group's name and the call's first argument; one member answers nothing.
struct Recorder : BrowserCallGroup {
  std::string name;
  explicit Recorder(std::string group) : name(std::move(group)) {}
  void call(const BrowserCall& call, ExtensionReply reply) override {
    // Lets a test see a null value pass through the dispatcher, as with
    // "fontSettings.clear.nothing".
    if (call.api.ends_with(".nothing")) return reply(nullptr, std::nullopt);
    // The name shows which plugged group got the call. first() is null for a call without
    // arguments and 1 for [1, 2].
    reply({{"group", name}, {"api", call.api}, {"first", call.first()}}, std::nullopt);
  }
};

// Two extensions with different manifests in front of a dispatcher with four groups plugged: the
// real permissions and settings, and recorders for fonts and browsing data. Calls to a namespace
// with no group plugged end in "isn't available" once they are past the gates, which the tests use
// to tell an open gate from a closed one.
struct Dispatcher : test::BrowserCallsFixture {
  std::unique_ptr<PermissionCalls> permissions;
  std::unique_ptr<SettingCalls> settings;
  Recorder fonts{"fonts"}, data{"data"};
  // Stands for the browser's own password setting. SettingCalls reads it through a callback, so a
  // change shows in the next answer.
  bool savesPasswords = true;
  // Each question put to the person, in order, whether or not it gets an answer.
  std::vector<ExtensionQuestions::Question> questions;
  std::optional<bool> answer;  // how the person answers; none leaves the question open
  std::vector<std::function<void(bool)>> open;  // the questions left open

  void SetUp() override {
    // Plain holds storage from its manifest and may ask for bookmarks, idle and system.cpu later;
    // the permission tests build on this split.
    makeExtension(kPlain, "Plain", json::array({"storage", "privacy"}), json::array({"bookmarks", "idle", "system.cpu"}));
    makeExtension(kRich, "Rich", json::array({"bookmarks", "tabs", "proxy", "browsingData", "fontSettings"}), json::array());
    start({{kPlain, "Plain", "1.0", true, false, {}, std::nullopt, std::nullopt},
           {kRich, "Rich", "1.0", true, false, {}, std::nullopt, std::nullopt}});
    manager->questions().setPresenter([this](const ExtensionQuestions::Question& question, std::function<void(bool)> done) {
      questions.push_back(question);
      // With an answer set, done runs inside the presenter, so the request has its reply before
      // the call returns. Otherwise the test holds the callback and decides when to run it.
      if (answer)
        done(*answer);
      else
        open.push_back(std::move(done));
    });
    permissions = std::make_unique<PermissionCalls>(defaults);
    settings = std::make_unique<SettingCalls>(defaults, [this] { return savesPasswords; });
    // The dispatcher is handed plain pointers while the fixture keeps owning the groups, so they
    // have to stay alive as long as calls may reach them.
    dispatcher->plug(BrowserCallDispatcher::Group::permissions, permissions.get());
    dispatcher->plug(BrowserCallDispatcher::Group::settings, settings.get());
    dispatcher->plug(BrowserCallDispatcher::Group::fontSettings, &fonts);
    dispatcher->plug(BrowserCallDispatcher::Group::browsingData, &data);
  }
  // The presenter captures this fixture and writes to its lists, so it must not stay behind once
  // they are gone.
  void unplug() override { manager->questions().setPresenter(nullptr); }

  void makeExtension(const std::string& id, const std::string& name, const json& permissions, const json& optional) {
    writeManifest(id, json{{"manifest_version", 3},
                           {"name", name},
                           {"version", "1.0"},
                           {"permissions", permissions},
                           {"optional_permissions", optional}});
  }

  using BrowserCallsFixture::ask;
  // The using line above keeps the base class's ask visible, which a method of the same name would
  // otherwise hide. This one calls it with a page of the given extension as the sender.
  json ask(const json& message, const std::string& id = kPlain) { return ask(message, page(id)).value_or("no reply"); }
  json call(const std::string& api, const json& args = json::array(), const std::string& id = kPlain) {
    return ask({{"api", api}, {"args", args}}, id);
  }
};

}  // namespace

TEST_F(Dispatcher, MessagesAndGatesAreAnsweredInTheirFixedOrder) {
  // Ends in an opening quotation mark; each row adds the permission's name and the closing mark.
  const std::string never = "The extension never asked for \u201c";
  // The rows fix the order of the checks. A message without a text as api is refused first, then
  // the permission is checked, then the member. So "bookmarks.notAMember" gets the permission
  // refusal from Plain, which lacks bookmarks, and "isn't available" from Rich, which has it.
  struct Case {
    // Missing args, or args that aren't a list, count as no arguments. For a setting the
    // permission is the first part of the name after the colon, so "setting.get:proxy.settings"
    // needs proxy, and with no name the refusal quotes nothing.
    json message;
    const char* id;
    json reply;
  } cases[] = {
      {"permissions.granted", kPlain, refusal("Not a Tolva message")},
      {{{"api", 5}, {"args", json::array()}}, kPlain, refusal("Not a Tolva message")},
      {{{"args", json::array()}}, kPlain, refusal("Not a Tolva message")},
      {json::array({"permissions.granted"}), kPlain, refusal("Not a Tolva message")},
      {{{"api", "permissions.granted"}}, kPlain, value(json::array())},
      {{{"api", "permissions.granted"}, {"args", "not a list"}}, kPlain, value(json::array())},
      {{{"api", "bookmarks.getTree"}}, kPlain, refusal(never + "bookmarks\u201d")},
      {{{"api", "bookmarks.notAMember"}}, kPlain, refusal(never + "bookmarks\u201d")},
      {{{"api", "bookmarks.notAMember"}}, kRich, refusal("bookmarks.notAMember isn't available in Tolva")},
      {{{"api", "bookmarks.getTree"}}, kRich, refusal("bookmarks.getTree isn't available in Tolva")},
      {{{"api", "history.search"}}, kRich, refusal(never + "history\u201d")},
      {{{"api", "tabs.describe"}}, kPlain, refusal(never + "tabs\u201d")},
      {{{"api", "tabs.describe"}}, kRich, refusal("tabs.describe isn't available in Tolva")},
      {{{"api", "setting.get:"}}, kPlain, refusal(never + "\u201d")},
      {{{"api", "setting.get"}}, kPlain, refusal(never + "\u201d")},
      {{{"api", "setting.get:proxy.settings"}}, kPlain, refusal(never + "proxy\u201d")},
      {{{"api", "setting.get:privacy.websites.topicsEnabled"}}, kRich, refusal(never + "privacy\u201d")},
      {{{"api", "setting.get:proxy.settings"}}, kRich,
       value({{"value", {{"mode", "system"}}}, {"levelOfControl", "controllable_by_this_extension"}})},
      {{{"api", "fontSettings.setFont"}, {"args", {{{"genericFamily", "serif"}}}}}, kRich,
       value({{"group", "fonts"}, {"api", "fontSettings.setFont"}, {"first", {{"genericFamily", "serif"}}}})},
      {{{"api", "fontSettings.setAnything"}}, kPlain,
       value({{"group", "fonts"}, {"api", "fontSettings.setAnything"}, {"first", nullptr}})},
      {{{"api", "fontSettings.clear.nothing"}}, kPlain, value(nullptr)},
      {{{"api", "fontSettings.getFont"}, {"args", {1, 2}}}, kPlain,
       value({{"group", "fonts"}, {"api", "fontSettings.getFont"}, {"first", 1}})},
      {{{"api", "fontSettings.other"}}, kPlain, refusal("fontSettings.other isn't available in Tolva")},
      {{{"api", "browsingData.removeCookies"}}, kPlain, refusal(never + "browsingData\u201d")},
      {{{"api", "browsingData.removeCookies"}}, kRich,
       value({{"group", "data"}, {"api", "browsingData.removeCookies"}, {"first", nullptr}})},
      {{{"api", "browsingData.settings"}}, kRich,
       value({{"group", "data"}, {"api", "browsingData.settings"}, {"first", nullptr}})},
      {{{"api", "notifications.create"}}, kPlain, refusal("notifications.create isn't available in Tolva")},
      {{{"api", "nothing"}}, kPlain, refusal("nothing isn't available in Tolva")},
      {{{"api", "runtime.getContexts"}}, kPlain, refusal("runtime.getContexts isn't available in Tolva")},
  };
  // Plain doesn't ask for fontSettings, yet its set, clear and getFont calls reach the recorder,
  // so that group has no permission gate; browsingData has one. "fontSettings.other" matches none
  // of the group's members and is stopped before the recorder.
  for (const auto& c : cases) EXPECT_EQ(ask(c.message, c.id), c.reply) << c.message.dump() << " from " << c.id;
}

TEST_F(Dispatcher, OnlyTheExtensionsOwnPagesAndWorkerAreAnsweredAndOnlyWithAWindow) {
  // A call that a proper page gets an answer to, so any refusal below comes from the sender or the
  // missing window.
  const json granted = {{"api", "permissions.granted"}, {"args", json::array()}};
  const json ownPagesOnly = refusal(BrowserCallDispatcher::ownPagesOnly);
  // Each bad sender starts as a good one and is changed in one respect: here the address is a
  // website's, next it belongs to another extension.
  ExtensionSender website = page(kPlain);
  website.url = "http://127.0.0.1/page.html";
  ExtensionSender otherExtension = page(kPlain);
  otherExtension.url = std::string("chrome-extension://") + kRich + "/page.html";
  // Id and address agree here, but both name no extension, and that is refused too.
  ExtensionSender noOne = page("");
  noOne.url = "chrome-extension:///page.html";
  for (const auto& sender : {page(kPlain, std::string("ext-") + kPlain), website, otherExtension, noOne})
    EXPECT_EQ(ask(granted, sender), ownPagesOnly) << sender.url << " in \"" << sender.world << "\"";
  // Not even a malformed message tells a content script anything else.
  EXPECT_EQ(ask(json("x"), page(kPlain, std::string("ext-") + kPlain)), ownPagesOnly);
  // This id was not among the extensions started. It passes the sender check and is refused at the
  // next one, with a different text.
  EXPECT_EQ(ask(granted, page("local-0000000f")), refusal(BrowserCallDispatcher::noContext));
  EXPECT_EQ(ask(granted, page(kPlain)), value(json::array()));

  // Without a window even "nothing" gets this refusal instead of "isn't available", so the window
  // is checked before the api is looked up.
  manager->detach();
  for (const char* api : {"permissions.granted", "setting.get:privacy.services.passwordSavingEnabled", "nothing"})
    EXPECT_EQ(call(api), refusal("No browser window")) << api;
  // Attaching again is enough for calls to be answered as before.
  manager->attach(*browser);
  EXPECT_EQ(call("setting.get:privacy.services.passwordSavingEnabled"),
            value({{"value", true}, {"levelOfControl", "controllable_by_this_extension"}}));
}

TEST_F(Dispatcher, PermissionsAreGrantedWithOneQuestionForNamesThatNeedOne) {
  // Holds what was granted on request. Permissions from the manifest's own list are not in it,
  // which is why the first answer is empty although Plain has storage.
  const std::string key = std::string("extensions.granted.") + kPlain;
  EXPECT_EQ(call("permissions.granted"), value(json::array()));

  // Names that need no question are granted at once.
  EXPECT_EQ(call("permissions.request", names({"idle", "system.cpu"})), value(true));
  EXPECT_TRUE(questions.empty());
  // Stored by the request itself, without a question, and in sorted order.
  EXPECT_EQ(defaults.object(key), json::array({"idle", "system.cpu"}));

  // A name outside both manifest lists refuses the whole request before any question.
  EXPECT_EQ(call("permissions.request", names({"idle", "history"})), refusal(PermissionCalls::notInManifest));
  // Names are compared with their case, so "Idle" is not the optional "idle".
  EXPECT_EQ(call("permissions.request", names({"Idle"})), refusal(PermissionCalls::notInManifest));
  EXPECT_TRUE(questions.empty());

  // Mixed names: one question naming all of them, dots as spaces; Don't Allow stores nothing.
  answer = false;
  EXPECT_EQ(call("permissions.request", names({"system.cpu", "bookmarks"})), value(false));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].title, "Plain asks for more access");
  // The names stand in the order they were asked for, and system.cpu is listed although it was
  // granted before.
  EXPECT_EQ(questions[0].detail, "system cpu, bookmarks");
  EXPECT_EQ(questions[0].yes, "Allow");
  EXPECT_EQ(questions[0].no, "Don't Allow");
  EXPECT_EQ(defaults.object(key), json::array({"idle", "system.cpu"}));

  // Allowed later: the list is read again when the answer comes, so a change made meanwhile stays.
  answer.reset();
  // Stays empty while the question is open. The request goes to the dispatcher directly so that
  // the reply can be caught after the call has returned.
  std::optional<json> later;
  dispatcher->answer({{"api", "permissions.request"}, {"args", names({"bookmarks", "storage"})}}, page(kPlain),
                     [&later](json reply) { later = std::move(reply); });
  EXPECT_FALSE(later);
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[1].detail, "bookmarks, storage");
  // Changes the stored list while the question is still open, leaving just idle.
  EXPECT_EQ(call("permissions.remove", names({"system.cpu"})), value(true));
  // An open question grants nothing yet, so the gate stays shut.
  EXPECT_EQ(call("bookmarks.getTree"), refusal("The extension never asked for \u201cbookmarks\u201d"));
  ASSERT_EQ(open.size(), 1u);
  open[0](true);
  EXPECT_EQ(later, value(true));
  // The removal left idle, and the answer added bookmarks and storage to it, sorted. A list
  // remembered from before the question would have brought system.cpu back.
  EXPECT_EQ(defaults.object(key), json::array({"bookmarks", "idle", "storage"}));

  // Removing keeps the order of what stays; a manifest permission stays held.
  defaults.set(key, json::array({"system.cpu", "idle", "bookmarks"}));
  EXPECT_EQ(call("permissions.remove", names({"idle", "storage"})), value(true));
  EXPECT_EQ(defaults.object(key), json::array({"system.cpu", "bookmarks"}));
  // Storage was just removed from the stored list, but a manifest that names it still gives it.
  EXPECT_TRUE(dispatcher->grants().granted(kPlain, json{{"permissions", json::array({"storage"})}}).count("storage"));
  // The refusal is now about the missing group and no longer about the permission, so the gate is
  // open.
  EXPECT_EQ(call("bookmarks.getTree"), refusal("bookmarks.getTree isn't available in Tolva"));
  // A malformed list is no names: removed at once, granted at once (and a grant sorts the whole list).
  EXPECT_EQ(call("permissions.remove", json::array({json::array({"idle", 5})})), value(true));
  EXPECT_EQ(call("permissions.granted"), value(json::array({"system.cpu", "bookmarks"})));
  // The argument is a text and not a list of names, so idle isn't added; the answer is still true,
  // and the stored pair comes out sorted.
  EXPECT_EQ(call("permissions.request", json::array({"idle"})), value(true));
  EXPECT_EQ(defaults.object(key), json::array({"bookmarks", "system.cpu"}));
  EXPECT_EQ(call("permissions.request", names({"idle"})), value(true));
  EXPECT_EQ(call("permissions.granted"), value(json::array({"bookmarks", "idle", "system.cpu"})));
}

TEST_F(Dispatcher, AnAllowedQuestionGrantsEveryNameAskedFor) {
  // The presenter now allows each question as soon as it is shown.
  answer = true;
  EXPECT_EQ(call("permissions.request", names({"bookmarks", "idle"})), value(true));
  // One question covers both names: idle alone would need none, but bookmarks does, so idle is
  // listed along with it.
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].detail, "bookmarks, idle");
  EXPECT_EQ(call("permissions.granted"), value(json::array({"bookmarks", "idle"})));
  // A name of the manifest's own list is still asked about when it needs a question.
  EXPECT_EQ(call("permissions.request", names({"storage"})), value(true));
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_EQ(call("permissions.granted"), value(json::array({"bookmarks", "idle", "storage"})));
  // The grant opens the namespace's gate.
  EXPECT_EQ(call("bookmarks.getTree"), refusal("bookmarks.getTree isn't available in Tolva"));
}

TEST_F(Dispatcher, SettingsObjectsKeepWhatTheExtensionSetWithinTheirLimit) {
  // One stored object per extension, keyed by the full setting name.
  const std::string key = std::string("extensions.settings.") + kPlain;
  const std::string saving = "privacy.services.passwordSavingEnabled";
  int notices = 0;
  // Counts the manager's change signals, to tell calls that change something from those that just
  // read.
  manager->changed().connect([&notices] { ++notices; });
  const json controllable = "controllable_by_this_extension";
  const json controlled = "controlled_by_this_extension";

  // Defaults that the extension hasn't overridden. A privacy name not known by itself, such as
  // "privacy.anythingElse", reads as true, and the incognito detail makes no difference.
  struct Default {
    const char* name;
    json value;
  } defaultsTable[] = {
      {"privacy.websites.topicsEnabled", false},          {"privacy.network.webRTCIPHandlingPolicy", "default"},
      {"privacy.network.networkPredictionEnabled", true}, {"privacy.services.safeBrowsingExtendedReportingEnabled", false},
      {"privacy.websites.doNotTrackEnabled", false},      {"privacy.anythingElse", true},
  };
  for (const auto& d : defaultsTable)
    EXPECT_EQ(call(std::string("setting.get:") + d.name, {{{"incognito", true}}}),
              value({{"value", d.value}, {"levelOfControl", controllable}}))
        << d.name;
  // Password saving has no fixed default: it follows the browser's own setting.
  savesPasswords = false;
  EXPECT_EQ(call("setting.get:" + saving), value({{"value", false}, {"levelOfControl", controllable}}));
  savesPasswords = true;

  EXPECT_EQ(manager->passwordSavingOwner(), std::nullopt);
  EXPECT_EQ(call("setting.set:" + saving, {{{"value", false}}}), value(nullptr));
  EXPECT_EQ(notices, 1);
  // While it is on, it owns password saving: the browser offers none.
  EXPECT_EQ(manager->passwordSavingOwner(), std::optional<std::string>("Plain"));
  // Turning the extension off ends its ownership but keeps the stored override, so turning it on
  // again makes it the owner without another set.
  manager->setEnabled(kPlain, false);
  EXPECT_EQ(manager->passwordSavingOwner(), std::nullopt);
  manager->setEnabled(kPlain, true);
  EXPECT_EQ(manager->passwordSavingOwner(), std::optional<std::string>("Plain"));
  // Counting starts afresh here, so signals from turning the extension off and on don't matter to
  // the total below.
  notices = 0;
  EXPECT_EQ(call("setting.get:" + saving), value({{"value", false}, {"levelOfControl", controlled}}));
  // The value may be any JSON, not just a true or false, and comes back unchanged.
  EXPECT_EQ(call("setting.set:privacy.websites.topicsEnabled", {{{"value", {{"any", {1, "json"}}}}}}), value(nullptr));
  EXPECT_EQ(call("setting.get:privacy.websites.topicsEnabled"),
            value({{"value", {{"any", {1, "json"}}}}, {"levelOfControl", controlled}}));
  EXPECT_EQ(defaults.object(key), json({{saving, false}, {"privacy.websites.topicsEnabled", {{"any", {1, "json"}}}}}));

  // Set without a value is a clear; the key goes with the last override.
  EXPECT_EQ(call("setting.set:privacy.websites.topicsEnabled", {json::object()}), value(nullptr));
  EXPECT_EQ(call("setting.clear:" + saving), value(nullptr));
  // Three changes since the count was reset: the set with a value, the set without one and the
  // clear. The reads in between add nothing.
  EXPECT_EQ(notices, 3);
  EXPECT_FALSE(defaults.has(key));
  EXPECT_EQ(manager->passwordSavingOwner(), std::nullopt);
  // With the override gone, the answer is the browser's own setting again, true by now.
  EXPECT_EQ(call("setting.get:" + saving), value({{"value", true}, {"levelOfControl", controllable}}));

  // What would make the stored overrides too large is refused, and what was stored stays.
  EXPECT_EQ(call("setting.set:" + saving, {{{"value", false}}}), value(nullptr));
  // The value alone is as long as the limit, so with its key and quotation marks the stored object
  // would exceed it.
  const std::string huge(ExtensionSettingOverrides::maxBytes, 'x');
  EXPECT_EQ(call("setting.set:privacy.websites.topicsEnabled", {{{"value", huge}}}), refusal(SettingCalls::tooLarge));
  EXPECT_EQ(defaults.object(key), json({{saving, false}}));
  // The refused value left no trace: the setting still reads as its default and as not controlled
  // by the extension.
  EXPECT_EQ(call("setting.get:privacy.websites.topicsEnabled"), value({{"value", false}, {"levelOfControl", controllable}}));
}

// The places namespaces behind the shared gates: each of sessions, topSites, readingList and identity needs
// its own permission; tabGroups needs none.
TEST_F(Dispatcher, PlacesNamespacesAnswerBehindTheirPermissions) {
  // A new store with nothing in it, so an allowed getChildren answers an empty list.
  Bookmarks store{dir / "bookmarks.json"};
  browser->bookmarks = &store;
  BookmarkCalls bookmarks;
  SessionCalls sessions{clock};
  TabGroupCalls tabGroups;
  IdentityCalls identity;
  dispatcher->plug(BrowserCallDispatcher::Group::bookmarks, &bookmarks);
  dispatcher->plug(BrowserCallDispatcher::Group::sessions, &sessions);
  dispatcher->plug(BrowserCallDispatcher::Group::tabGroups, &tabGroups);
  dispatcher->plug(BrowserCallDispatcher::Group::identity, &identity);
  const std::string never = "The extension never asked for \u201c";
  // Of the namespaces that need a permission here, Rich's manifest names just bookmarks, so its
  // other calls stop at the gate, even where a group is plugged. The tabGroups rows use Plain,
  // which asks for no such permission, and still get the group's own answers.
  struct Case {
    const char* api;
    const char* id;
    json reply;
  } cases[] = {
      {"bookmarks.getChildren", kRich, value(json::array())},
      {"bookmarks.getChildren", kPlain, refusal(never + "bookmarks\u201d")},
      {"history.search", kRich, refusal(never + "history\u201d")},
      {"sessions.getRecentlyClosed", kRich, refusal(never + "sessions\u201d")},
      {"topSites.get", kRich, refusal(never + "topSites\u201d")},
      {"readingList.query", kRich, refusal(never + "readingList\u201d")},
      {"identity.getProfileUserInfo", kRich, refusal(never + "identity\u201d")},
      {"tabGroups.query", kPlain, value(json::array())},
      {"tabGroups.get", kPlain, refusal(TabGroupCalls::noTabGroups)},
      {"tabGroups.other", kPlain, refusal("tabGroups.other isn't available in Tolva")},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.api, json::array(), c.id), c.reply) << c.api << " from " << c.id;
  // The store is a local of this test and the browser outlives it, so the pointer is cleared
  // first. The checks above are EXPECTs, which don't leave the test early, so a failed row doesn't
  // skip this line.
  browser->bookmarks = nullptr;
}

}  // namespace tolva
