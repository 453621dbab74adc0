// The extensions settings page's model and the new-tab page an extension may bring, on a real engine
// without a window: status lines, the store link rule, the actions a row offers, and when new tabs ask,
// what the answer keeps and what switching off or removing undoes.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "browser/extension_models/ExtensionManager.h"
#include "browser/extension_models/ExtensionQuestions.h"
#include "browser/settings/ExtensionsPageModel.h"
#include "browser/extension_models/NewTabOverride.h"
#include "core/Defaults.h"
#include "core/InterfaceLanguage.h"
#include "core/ManualClock.h"
#include "extensions/InstalledExtensions.h"
#include "extensions/engine/ExtensionEngine.h"
#include "pages/Tab.h"

namespace tolva {
namespace extensions_page_model_test {

namespace fs = std::filesystem;
using nlohmann::json;

// Extensions are written to a temporary folder as real files, and a manager and engine are started
// over them. ExtensionsPageModel and NewTabOverride then work on that one manager, so a change
// made through one can be seen through the others. Answers about new tabs live in the defaults
// under "extensions.newtab." and the extension's id, which the tests read and write directly to
// check or prepare a state. Files and records have to exist before start-up, and the parts are
// taken down in a fixed order at the end. This helper makes the missing folders and replaces the
// file's content; the stream closes with the statement, so the text is on disk when the next line
// runs.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Describes one extension to put on disk. The tests fill it by position and leave off the tail, so
// a new field belongs at the end, with a default.
struct Made {
  std::string id;
  std::string name;
  bool newTab = false;
  bool options = false;
  bool enabled = true;
  bool fromStore = false;
  std::optional<std::string> source = std::nullopt;
};

// Owns everything a test needs. The temporary folder is declared first and therefore goes last,
// after all that may still use files in it.
struct Fixture {
  test::TempDir dir;
  ManualClock clock;
  Defaults defaults{dir / "defaults.json"};
  fs::path root = dir / "Extensions";
  std::unique_ptr<ExtensionManager> manager;
  std::unique_ptr<ExtensionEngine> engine;
  std::unique_ptr<NewTabOverride> newTab;
  std::vector<std::string> opened;

  // Each extension gets a folder named after its id, with a manifest holding just the keys its
  // flags ask for, and a record in the same order as in the list. That order matters to the tests
  // of rows and of the current new-tab page.
  void start(const std::vector<Made>& made) {
    std::vector<InstalledExtension> records;
    for (const auto& m : made) {
      json manifest = {{"manifest_version", 3}, {"name", m.name}, {"version", "1.0"}};
      if (m.newTab) {
        manifest["chrome_url_overrides"] = {{"newtab", "tab.html"}};
        write(root / m.id / "tab.html", "<title>Tab</title>");
      }
      if (m.options) {
        manifest["options_page"] = "options.html";
        write(root / m.id / "options.html", "<title>Options</title>");
      }
      write(root / m.id / "manifest.json", manifest.dump());
      records.push_back({m.id, m.name, "1.0", m.enabled, m.fromStore, {}, std::nullopt, m.source});
    }
    // The list must be on disk before a manager is built over the same folder, or there would be
    // nothing to start.
    InstalledExtensions(root / "installed.json").write(records);
    manager = std::make_unique<ExtensionManager>(ExtensionsFolder(root), clock, defaults, true);
    engine = std::make_unique<ExtensionEngine>(*manager, clock, ExtensionEngine::Options{});
    // The engine is built from the manager and then handed to it, which has to happen before
    // startUp so that enabled extensions have something to run in.
    manager->useEngine(*engine);
    manager->startUp();
    newTab = std::make_unique<NewTabOverride>(*manager, defaults);
  }
  // The hook holds a pointer to this fixture, so the model must not outlive it. Addresses to open
  // are only noted in opened.
  ExtensionsPageModel model() {
    ExtensionsPageModel::Hooks hooks;
    hooks.openTab = [this](const std::string& url) { opened.push_back(url); };
    return ExtensionsPageModel(*manager, *newTab, "https://store.test/category/extensions", std::move(hooks));
  }
  // Reverses the start: the override goes first, then the manager lets go of the engine while both
  // still exist, then the engine goes before the manager it was built from. Left to the members'
  // own destructors, the engine would vanish without leaveEngine. The check covers a fixture that
  // was never started.
  ~Fixture() {
    newTab.reset();
    if (manager) manager->leaveEngine();
    engine.reset();
    manager.reset();
  }
};

// The letters a to p twice over, 32 in all, the length the link rule asks for.
const std::string storeId = "abcdefghijklmnopabcdefghijklmnop";

TEST(ExtensionsPageModel, StatusLinesSayWhereItCameFromWhetherItRunsAndHowManyWarnings) {
  struct Case {
    InstalledExtension record;
    bool running;
    bool newTabs;
    std::size_t warnings;
    std::string line;
  };
  InstalledExtension store{storeId, "S", "2.1", true, true, {}, std::nullopt, std::nullopt};
  // Only the last part of the source path, friend, reaches the status line; a record with neither
  // store nor source reads "From a folder".
  InstalledExtension folder{"local-0000000a", "F", "1.0", true, false, {}, std::nullopt, "/home/me/work/friend"};
  InstalledExtension bare{"local-0000000b", "B", "0.3", false, false, {}, std::nullopt, std::nullopt};
  // The parts keep a fixed order: version, origin, state, warnings. No warnings means no such
  // part, and one takes the singular. "Couldn't start" needs a record that is enabled yet not
  // running.
  const std::vector<Case> cases = {
      {store, true, false, 2, "Version 2.1 · Chrome Web Store · 2 warnings"},
      {store, true, false, 1, "Version 2.1 · Chrome Web Store · 1 warning"},
      {store, true, true, 0, "Version 2.1 · Chrome Web Store · shows in new tabs"},
      {store, true, true, 3, "Version 2.1 · Chrome Web Store · shows in new tabs · 3 warnings"},
      {store, false, false, 0, "Version 2.1 · Chrome Web Store · couldn't start"},
      {folder, true, false, 0, "Version 1.0 · From “friend”"},
      // Switched off: it does not run, and that is no failure.
      {bare, false, false, 0, "Version 0.3 · From a folder"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExtensionsPageModel::statusLine(c.record, c.running, c.newTabs, c.warnings), c.line) << c.line;
}

TEST(ExtensionsPageModel, StatusLinesInRussianTakeThePluralForm) {
  InstalledExtension store{storeId, "S", "2.1", true, true, {}, std::nullopt, std::nullopt};
  InstalledExtension folder{"local-0000000a", "F", "1.0", true, false, {}, std::nullopt, "/home/me/work/friend"};
  // The language is set for the whole process, so it must be put back or later tests would read
  // Russian lines.
  InterfaceLanguage::setChosenCode("ru");
  InterfaceLanguage::applyCode("ru");
  // The lines are gathered while Russian is on and compared after it is reset. The counts 1, 3 and
  // 5 each need another form of the noun in Russian, and 0 leaves the part out.
  const std::vector<std::string> lines{
      ExtensionsPageModel::statusLine(store, true, true, 1), ExtensionsPageModel::statusLine(store, true, false, 3),
      ExtensionsPageModel::statusLine(store, false, false, 0), ExtensionsPageModel::statusLine(folder, true, false, 5)};
  InterfaceLanguage::setChosenCode(std::nullopt);
  InterfaceLanguage::applyCode(std::nullopt);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Версия 2.1 · Интернет-магазин Chrome · показывается в новых вкладках · 1 предупреждение",
                       "Версия 2.1 · Интернет-магазин Chrome · 3 предупреждения",
                       "Версия 2.1 · Интернет-магазин Chrome · не запустилось",
                       "Версия 1.0 · Из «friend» · 5 предупреждений",
                   }));
}

TEST(ExtensionsPageModel, OnlyALinkHoldingAStoreIdCanBeAdded) {
  // An id is a run of exactly 32 letters from a to p, in either case, with no further letter
  // touching it. A slash before it is fine, but z spoils it although z can't be part of an id; the
  // shortened one has 31.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://chromewebstore.google.com/detail/friend/" + storeId, true},
      {"ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP", true},
      {storeId + "a", false},          // 33 letters a–p
      {"x" + storeId, false},          // a letter right before it
      {storeId + "z", false},          // a letter right after it
      {storeId.substr(1), false},
      {"", false},
  };
  for (const auto& [link, yes] : cases) EXPECT_EQ(ExtensionsPageModel::canAdd(link), yes) << link;
}

TEST(ExtensionsPageModel, RowsOfferWhatEachExtensionHasAndActOnTheManager) {
  Fixture f;
  // One extension with everything, one from the store with nothing extra, and one switched off, so
  // that each button has a row with it and a row without it.
  f.start({{"local-0000000a", "Tabby", true, true, true, false, "/src/tabby"},
           {storeId, "Stored", false, false, true, true, std::nullopt},
           {"local-0000000c", "Off", false, false, false, false, "/src/off"}});
  auto model = f.model();
  auto rows = model.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "Tabby");
  EXPECT_EQ(rows[0].status, "Version 1.0 · From “tabby”");
  EXPECT_EQ(rows[0].source, "/src/tabby");
  EXPECT_EQ(rows[0].pinTitle, "Pin to Toolbar");
  // The button is offered before the question was ever answered; no answer reads like a no.
  EXPECT_EQ(rows[0].newTabTitle, std::optional<std::string>("Show in New Tabs"));
  EXPECT_TRUE(rows[0].reload);
  EXPECT_TRUE(rows[0].options);
  // From the store without a folder of its own: nothing to reload from; no new-tab page, no options.
  EXPECT_FALSE(rows[1].reload);
  EXPECT_FALSE(rows[1].newTabTitle);
  EXPECT_FALSE(rows[1].options);
  EXPECT_EQ(rows[1].status, "Version 1.0 · Chrome Web Store");
  // Switched off: not running, so no new-tab or options buttons.
  EXPECT_FALSE(rows[2].enabled);
  EXPECT_FALSE(rows[2].newTabTitle);
  EXPECT_FALSE(rows[2].options);

  int changes = 0;
  // Signals are counted from here on, after the rows were first read, so only the actions below
  // add to the number.
  model.changed().connect([&] { ++changes; });
  model.togglePin("local-0000000a");
  // The rows read above are a copy and keep their old titles, so they are asked for again after
  // each action.
  EXPECT_EQ(model.rows()[0].pinTitle, "Unpin");
  model.toggleNewTab("local-0000000a");
  EXPECT_EQ(model.rows()[0].newTabTitle, std::optional<std::string>("Stop in New Tabs"));
  EXPECT_EQ(model.rows()[0].status, "Version 1.0 · From “tabby” · shows in new tabs");
  EXPECT_EQ(f.defaults.boolean("extensions.newtab.local-0000000a"), std::optional<bool>(true));
  model.toggleNewTab("local-0000000a");
  // Switching off stores a no and does not drop the key, so the extension still counts as
  // answered.
  EXPECT_EQ(f.defaults.boolean("extensions.newtab.local-0000000a"), std::optional<bool>(false));
  // One for the pin and two for the new-tab switch. More are allowed, since one action may signal
  // several times.
  EXPECT_GE(changes, 3);

  model.setEnabled("local-0000000a", false);
  EXPECT_FALSE(model.rows()[0].enabled);
  // A switched-off extension keeps its row but has no context in the manager any more.
  EXPECT_FALSE(f.manager->context("local-0000000a"));
  model.openStore();
  EXPECT_EQ(f.opened, std::vector<std::string>{"https://store.test/category/extensions"});
  model.remove("local-0000000c");
  ASSERT_EQ(model.rows().size(), 2u);
  // Text without an id is turned down at once, by the return value.
  EXPECT_FALSE(model.submit("no id here"));
}

TEST(ExtensionsPageModel, KeepsWhyTheLastFolderWasRefusedUntilDismissedOrAnotherLoads) {
  Fixture f;
  f.start({});
  auto model = f.model();
  EXPECT_EQ(model.refusal(), std::nullopt);
  const fs::path leaky = f.dir / "leaky", bare = f.dir / "bare", good = f.dir / "good";
  write(leaky / "manifest.json", R"({"manifest_version":3,"name":"Leaky","version":"1"})");
  write(f.dir / "secret.txt", "not the extension's");
  // The target exists, so the link is refused for leading out of the folder and not for being
  // broken. Copying it would bring a foreign file into the extension.
  fs::create_symlink(f.dir / "secret.txt", leaky / "leak.txt");
  fs::create_directories(bare);
  write(good / "manifest.json", R"({"manifest_version":3,"name":"Good","version":"1"})");
  int changes = 0;
  // The slot writes to a local variable, so the connection is kept and cut at the end, before that
  // variable goes.
  auto counted = model.changed().connect([&] { ++changes; });

  // The load goes to the manager, not the model: the model has to pick up the refusal and signal
  // it by itself. The result is there when the call returns.
  f.manager->loadUnpacked(leaky, false);
  // A refusal has three parts: a title with the folder's name, the reason, and the full path.
  EXPECT_EQ(model.refusal(),
            (ExtensionsPageModel::Refusal{"Not loaded from “leaky”",
                                          "Couldn't copy the extension: the link leak.txt leads outside the "
                                          "extension's folder",
                                          leaky.string()}));
  EXPECT_GT(changes, 0);
  model.dismissRefusal();
  EXPECT_EQ(model.refusal(), std::nullopt);
  f.manager->loadUnpacked(bare, false);
  // Stops here if there is no refusal, since the next line reads through it.
  ASSERT_TRUE(model.refusal());
  EXPECT_EQ(model.refusal()->reason, "That folder has no manifest.json");
  // Another folder that loads takes the old reason away.
  f.manager->loadUnpacked(good, false);
  EXPECT_EQ(model.refusal(), std::nullopt);
  // Only the good folder left a row; the two refused ones added none.
  EXPECT_EQ(model.rows().size(), 1u);
  counted.disconnect();
}

TEST(NewTabOverride, AsksOnceThenNewTabsOpenTheAgreedPageUntilItIsSwitchedOffOrRemoved) {
  Fixture f;
  const std::string early = "local-0000000a", late = "local-0000000b";
  // The order decides here: early and late both bring a page, with one between them that has none.
  f.start({{early, "Early", true}, {"local-0000000c", "Plain"}, {late, "Late", true}});
  // The last running extension with a page counts, answered or not.
  auto current = f.newTab->current();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->id, late);
  EXPECT_EQ(current->url, "chrome-extension://" + late + "/tab.html");
  // Having a page is not enough: without a stored yes there is no address, and new tabs stay
  // blank.
  EXPECT_EQ(f.newTab->url(), std::nullopt);
  f.defaults.set("extensions.newtab." + early, true);
  EXPECT_EQ(f.newTab->url(), std::nullopt);  // the earlier one's yes does not count

  // The question waits for its answer; meanwhile nothing is kept and new tabs stay blank.
  std::vector<std::function<void(bool)>> answers;
  // The answers are put aside and not given, so the test can look at the state while a question is
  // open and then answer in an order of its own.
  f.manager->questions().setPresenter([&](const ExtensionQuestions::Question& question, std::function<void(bool)> answer) {
    EXPECT_EQ(question.title, "Show “Late” in new tabs?");
    EXPECT_EQ(question.detail, "It asked to replace the new tab page. You can change this later in Settings › Extensions.");
    answers.push_back(std::move(answer));
  });
  Tab blank(Privacy::normal, Purpose::browsing, nullptr, f.clock);
  f.newTab->ask(blank);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(f.newTab->answered(late));
  EXPECT_EQ(f.newTab->url(), std::nullopt);
  // The same tab brought forward again while its question is open asks nothing more; another blank tab
  // before the answer asks again; each answer is kept in turn, the last one wins.
  f.newTab->ask(blank);
  EXPECT_EQ(answers.size(), 1u);
  Tab other(Privacy::normal, Purpose::browsing, nullptr, f.clock);
  f.newTab->ask(other);
  answers[0](false);
  ASSERT_EQ(answers.size(), 2u);
  // A no is stored as false, which is different from having no key: only a missing key leads to a
  // question.
  EXPECT_EQ(f.defaults.boolean("extensions.newtab." + late), std::optional<bool>(false));
  answers[1](true);
  EXPECT_EQ(f.newTab->url(), "chrome-extension://" + late + "/tab.html");
  // Answered: never asked again, whatever the answer.
  f.newTab->ask(blank);
  EXPECT_EQ(answers.size(), 2u);
  EXPECT_EQ(f.manager->questions().asked().size(), 2u);

  // Switched off: new tabs are blank again; on again, its page comes back without a question.
  f.manager->setEnabled(late, false);
  ASSERT_TRUE(f.newTab->current());
  // With late off, early is the last running extension with a page. The yes stored for it above
  // now counts, so its page opens without a question.
  EXPECT_EQ(f.newTab->current()->id, early);
  EXPECT_EQ(f.newTab->url(), "chrome-extension://" + early + "/tab.html");
  f.defaults.set("extensions.newtab." + early, false);
  EXPECT_EQ(f.newTab->url(), std::nullopt);
  f.manager->setEnabled(late, true);
  // Late's yes outlived being switched off, as only removal deletes it.
  EXPECT_EQ(f.newTab->url(), "chrome-extension://" + late + "/tab.html");
  // Removed: its answer goes with it, so a new copy would ask again.
  f.manager->remove(late);
  EXPECT_FALSE(f.defaults.has("extensions.newtab." + late));
  f.manager->remove(early);
  // The extension without a page is still installed, but it can't be the current one, so asking
  // below has no subject and adds no question.
  EXPECT_EQ(f.newTab->current(), std::nullopt);
  f.newTab->ask(blank);
  EXPECT_EQ(answers.size(), 2u);
}

TEST(NewTabOverride, ATestRunsPresetAnswerIsKeptAndTheSettingsSwitchChangesIt) {
  Fixture f;
  const std::string id = "local-0000000d";
  f.start({{id, "Preset", true}});
  // With a preset, the question is answered within ask itself and no presenter is needed.
  f.manager->questions().answerForTests = false;
  Tab blank(Privacy::normal, Purpose::browsing, nullptr, f.clock);
  f.newTab->ask(blank);
  // The two differ: answered needs only a stored value, allowed needs that value to be true.
  EXPECT_TRUE(f.newTab->answered(id));
  EXPECT_FALSE(f.newTab->allowed(id));
  EXPECT_EQ(f.newTab->url(), std::nullopt);
  // The settings switch replaces the earlier no directly, without a new question.
  f.newTab->setAllowed(id, true);
  EXPECT_EQ(f.newTab->url(), "chrome-extension://" + id + "/tab.html");
  // A value of another kind counts as answered, not as yes.
  f.defaults.set("extensions.newtab." + id, "yes");
  EXPECT_TRUE(f.newTab->answered(id));
  EXPECT_EQ(f.newTab->url(), std::nullopt);
  // Nothing is kept for an extension that is not installed.
  f.newTab->setAllowed("local-0000000e", true);
  // A stray key would count as an answer if an extension with this id were installed later.
  EXPECT_FALSE(f.defaults.has("extensions.newtab.local-0000000e"));
}

}  // namespace extensions_page_model_test
}  // namespace tolva
