// The extension manager as a model: the installed list and its file, switching on and off, pins,
// removal, restarts, questions, installs from a folder and reloads, with a real engine and no window.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "browser/extension_models/ExtensionManager.h"
#include "browser/extension_models/ExtensionQuestions.h"
#include "core/Defaults.h"
#include "core/ManualClock.h"
#include "extensions/ExtensionPreparation.h"
#include "extensions/ExtensionShim.h"
#include "extensions/InstallQuestion.h"
#include "extensions/StorePackages.h"
#include "extensions/StoreService.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionEngine.h"
#include "pages/PageConfiguration.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Parent folders are made first, since an ofstream does not create them and would fail without a
// word. An existing file is replaced, and the temporary stream closes at the end of the statement,
// so the text is on disk before the next step reads it.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A small extension without a background: nothing to wait for when it loads.
void makeExtension(const fs::path& folder, const std::string& name, const json& permissions = json::array(),
                   const json& hosts = json::array()) {
  json manifest = {{"manifest_version", 3},
                   {"name", name},
                   {"version", "1.0"},
                   {"permissions", permissions},
                   {"host_permissions", hosts},
                   {"options_page", "options.html"}};
  // Writing into a folder that exists replaces these two files and leaves the rest alone, so a
  // second call acts as an edit of the same extension. The reload steps and the mended folder at
  // the end depend on that.
  write(folder / "manifest.json", manifest.dump());
  write(folder / "options.html", "<title>Options</title>");
}

// Members are destroyed in reverse order, so the temporary folder, which the paths below are built
// from, goes last. The clock and the defaults are declared before the manager and the engine
// because both of those are handed references to what stands above them.
struct Fixture {
  test::TempDir dir;
  ManualClock clock;
  Defaults defaults{dir / "defaults.json"};
  fs::path root = dir / "Extensions";
  std::unique_ptr<ExtensionManager> manager;
  std::unique_ptr<ExtensionEngine> engine;

  // Installs records straight into the folder and the file, then makes the manager on them.
  void start(const std::vector<InstalledExtension>& records = {}) {
    // Without records neither the folder nor installed.json is written, so the manager is made on
    // whatever the test itself put there, or on a folder that does not exist.
    if (!records.empty()) {
      // Switched-off records get a folder too, named by the id, so that a missing context later
      // comes from the switch and not from missing files.
      for (const auto& record : records) makeExtension(root / record.id, record.name);
      InstalledExtensions(root / "installed.json").write(records);
    }
    // The manager and the engine need each other: the engine takes the manager when it is made, so
    // the manager comes first and learns of the engine afterwards. No extension runs yet; that
    // takes startUp or a later call.
    manager = std::make_unique<ExtensionManager>(ExtensionsFolder(root), clock, defaults, true);
    engine = std::make_unique<ExtensionEngine>(*manager, clock, ExtensionEngine::Options{});
    manager->useEngine(*engine);
  }
  ~Fixture() {
    // The manager lets go of the engine before the engine is destroyed, and the engine goes before
    // the manager it was built on. The check covers a fixture whose start was not called.
    if (manager) manager->leaveEngine();
    engine.reset();
    manager.reset();
  }
  // Reads the file anew through an object of its own, so the tests see what was really saved and
  // not what the manager holds in memory.
  std::vector<InstalledExtension> onDisk() { return InstalledExtensions(root / "installed.json").read(); }
};

// The values are matched to the fields by position, so this line has to follow a change in their
// order. The version equals the one makeExtension writes into the manifest.
InstalledExtension record(const std::string& id, const std::string& name, bool enabled = true) {
  return {id, name, "1.0", enabled, false, {}, std::nullopt, std::nullopt};
}

TEST(ExtensionManager, LoadsTheEnabledOnesAndFollowsEnableDisablePinAndRemove) {
  Fixture f;
  // The order given here is the order in the file; the checks on onDisk()[0] and onDisk()[2] rely
  // on it.
  f.start({record("local-0000000a", "One"), record("local-0000000b", "Two", false), record("local-0000000c", "Three")});
  ASSERT_EQ(f.manager->installed().size(), 3u);
  f.manager->startUp();
  EXPECT_TRUE(f.manager->context("local-0000000a"));
  EXPECT_FALSE(f.manager->context("local-0000000b"));
  EXPECT_TRUE(f.manager->context("local-0000000c"));

  // Switching off takes effect inside the call: the context is gone and the file is saved without
  // the clock moving.
  f.manager->setEnabled("local-0000000a", false);
  EXPECT_FALSE(f.manager->context("local-0000000a"));
  EXPECT_FALSE(f.onDisk()[0].enabled);
  // One load is not enough, even after it was undone: the answer turns true with the second load.
  EXPECT_FALSE(f.manager->loadedBefore("local-0000000a"));
  f.manager->setEnabled("local-0000000a", true);
  EXPECT_TRUE(f.manager->context("local-0000000a"));
  EXPECT_TRUE(f.onDisk()[0].enabled);
  // Its second load in this process.
  EXPECT_TRUE(f.manager->loadedBefore("local-0000000a"));

  f.manager->setPinned("local-0000000c", true);
  EXPECT_EQ(f.onDisk()[2].pinned, std::optional<bool>(true));

  // These two entries are written by hand, keyed by the id at the end, to show that removal also
  // clears what is kept outside the extensions folder.
  f.defaults.set("extensions.granted.local-0000000c", json::array({"tabs"}));
  f.defaults.set("extensions.settings.local-0000000c", json::object());
  f.manager->remove("local-0000000c");
  EXPECT_FALSE(f.manager->context("local-0000000c"));
  EXPECT_FALSE(fs::exists(f.root / "local-0000000c"));
  EXPECT_FALSE(f.defaults.has("extensions.granted.local-0000000c"));
  EXPECT_FALSE(f.defaults.has("extensions.settings.local-0000000c"));
  ASSERT_EQ(f.onDisk().size(), 2u);
  EXPECT_EQ(f.manager->installed().size(), 2u);

  // An id that is no id touches nothing on disk.
  f.manager->remove("../Extensions");
  // Joined to the root, "../Extensions" leads back to the root itself, so a removal that took it
  // as a folder name would have deleted the extensions still installed.
  EXPECT_TRUE(fs::exists(f.root));
  EXPECT_EQ(f.onDisk().size(), 2u);
}

// Of the five records, a and c get a background, b is off, and d and e are plain. The whole start
// therefore takes two pauses, one after a and one after c, and the callback comes once the last
// has loaded.
TEST(ExtensionManager, StartUpPausesAfterEachExtensionWithABackgroundAndThenSaysItIsDone) {
  Fixture f;
  const std::vector<InstalledExtension> records = {record("local-0000000a", "Worker"), record("local-0000000b", "Off", false),
                                                   record("local-0000000c", "Scripts"), record("local-0000000d", "Plain"),
                                                   record("local-0000000e", "Last")};
  f.start(records);
  // The manifests are rewritten after the manager was made but before startUp, in time for the
  // load that reads them. Both script files are written whichever kind of background is used, so
  // the file the manifest names exists.
  auto withBackground = [&](const std::string& id, const json& background) {
    write(f.root / id / "manifest.json",
          json{{"manifest_version", 3}, {"name", id}, {"version", "1.0"}, {"background", background}}.dump());
    write(f.root / id / "worker.js", "");
    write(f.root / id / "bg.js", "");
  };
  withBackground("local-0000000a", {{"service_worker", "worker.js"}});
  withBackground("local-0000000c", {{"scripts", json::array({"bg.js"})}});
  int done = 0;
  f.manager->startUp([&] { ++done; });
  // Gives one character per record, in their order: the last letter of the id if it runs, a dash
  // if not. "a-c--" means that a and c run while b, d and e do not.
  auto running = [&] {
    std::string ids;
    for (const auto& r : records) ids += f.manager->context(r.id) ? r.id.back() : '-';
    return ids;
  };
  EXPECT_EQ(running(), "a----");
  // The two advances add up to one pause. Stopping a hundredth of a second short shows that the
  // next extension waits for the end of it.
  f.clock.advance(ExtensionManager::startPause - 0.01);
  EXPECT_EQ(running(), "a----");
  f.clock.advance(0.01);
  // No pause after an extension without a background.
  EXPECT_EQ(running(), "a-c--");
  EXPECT_EQ(done, 0);
  EXPECT_FALSE(f.manager->startUpDone());
  // The second pause belongs to c, whose background is a list of scripts and counts like a worker.
  // After it d and e load in the same step, and the callback runs in that step too.
  f.clock.advance(ExtensionManager::startPause);
  EXPECT_EQ(running(), "a-cde");
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(f.manager->startUpDone());
  // Once per process.
  f.manager->startUp([&] { ++done; });
  // The second callback is dropped, not called at once, although the start is already over.
  EXPECT_EQ(done, 1);
}

TEST(ExtensionManager, AMissingFolderIsReportedAndTheOthersStillLoad) {
  Fixture f;
  f.start({record("local-0000000a", "One"), record("local-0000000b", "Two")});
  // The folder goes after the list was made, so the record is still there and switched on when
  // startUp comes to load it.
  fs::remove_all(f.root / "local-0000000a");
  f.manager->startUp();
  EXPECT_FALSE(f.manager->context("local-0000000a"));
  EXPECT_TRUE(f.manager->context("local-0000000b"));
  // This counts map entries, not messages: 1 means that something was reported for this id.
  ASSERT_EQ(f.manager->errors().count("local-0000000a"), 1u);
}

TEST(ExtensionManager, KeepsTheNewestFortyErrorsAndRestartsAtMostOnceAMinute) {
  Fixture f;
  f.start({record("local-0000000a", "One"), record("local-0000000b", "Off", false)});
  f.manager->startUp();
  // One message more than is kept: with 41 reported and 40 held, "message 1" falls out and the
  // list begins at "message 2".
  for (int i = 1; i <= 41; ++i) f.manager->report("message " + std::to_string(i), "local-0000000a");
  const auto& list = f.manager->errors().at("local-0000000a");
  ASSERT_EQ(list.size(), 40u);
  EXPECT_EQ(list.front(), "message 2");
  EXPECT_EQ(list.back(), "message 41");

  auto first = f.manager->context("local-0000000a");
  f.manager->revive("local-0000000a", "it died");
  auto second = f.manager->context("local-0000000a");
  ASSERT_TRUE(second);
  // A restart is seen by identity: a different context object under the same id.
  EXPECT_NE(first, second);
  EXPECT_EQ(f.manager->errors().at("local-0000000a").back(), "restarted the extension: it died");
  // The minute runs from the last restart that took place, and the limit is strict: refused at 60
  // seconds, allowed at 60.5. The refused call does not begin a new minute, or the next one would
  // be turned down as well.
  f.clock.advance(60);  // exactly a minute: not yet
  f.manager->revive("local-0000000a", "again");
  EXPECT_EQ(f.manager->context("local-0000000a"), second);
  f.clock.advance(0.5);
  f.manager->revive("local-0000000a", "again");
  EXPECT_NE(f.manager->context("local-0000000a"), second);

  // A switched-off extension is never restarted and gets no message.
  f.manager->revive("local-0000000b", "it died");
  EXPECT_FALSE(f.manager->context("local-0000000b"));
  EXPECT_EQ(f.manager->errors().count("local-0000000b"), 0u);
}

TEST(ExtensionManager, ARestartShowsTheOpenPopupAgainOnTheNewContext) {
  Fixture f;
  f.start({record("local-0000000a", "One"), record("local-0000000b", "Two")});
  f.manager->startUp();
  // Taken before the restart, so the popup below reports an address on the old context. The
  // manager has to carry the path and the query over to the new one.
  const std::string base = f.manager->context("local-0000000a")->baseUrl();
  std::vector<std::pair<std::string, std::string>> shown;
  f.manager->showPopup = [&](const std::string& id, const std::string& url) { shown.emplace_back(id, url); };
  f.manager->popupShowing = [&](const std::string& id) -> std::optional<std::string> {
    if (id == "local-0000000a") return base + "popup/main.html?tab=3";
    return std::nullopt;
  };
  // The popup hook answers for the first extension and gives nothing for this one, so restarting
  // it must open no popup.
  f.manager->revive("local-0000000b", "it died");
  EXPECT_TRUE(shown.empty()) << "another extension's popup is not its own";
  f.manager->revive("local-0000000a", "it died");
  auto running = f.manager->context("local-0000000a");
  ASSERT_TRUE(running);
  // The whole list is compared, so the popup is shown exactly once, with "popup/main.html?tab=3"
  // resolved by the new context.
  EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                       {"local-0000000a", running->url("popup/main.html?tab=3")}}));
}

TEST(ExtensionManager, QuestionsComeOneAtATimeAndATestRunMayPresetTheAnswer) {
  ExtensionQuestions questions(true);
  std::vector<std::function<void(bool)>> open;
  // The presenter keeps the answer functions instead of calling them, which stands for windows
  // left open until the test answers.
  questions.setPresenter([&](const ExtensionQuestions::Question&, std::function<void(bool)> answer) {
    open.push_back(std::move(answer));
  });
  std::vector<std::string> answers;
  questions.ask({"first", "", "Yes", "No"}, [&](bool yes) { answers.push_back(std::string("first:") + (yes ? "y" : "n")); });
  questions.ask({"second", "", "Yes", "No"}, [&](bool yes) { answers.push_back(std::string("second:") + (yes ? "y" : "n")); });
  // Only the first shows; the second waits for its answer.
  ASSERT_EQ(open.size(), 1u);
  // A question enters this list when it is put, not when it is queued, so the waiting second one
  // is still missing.
  EXPECT_EQ(questions.asked(), std::vector<std::string>({"first"}));
  open[0](true);
  open[0](false);  // a second answer from the same window counts for nothing
  // The first answer brought up the second question within the same call. The repeated answer
  // neither ran the first callback again nor settled the second question, as the list of answers
  // shows.
  ASSERT_EQ(open.size(), 2u);
  open[1](false);
  EXPECT_EQ(answers, std::vector<std::string>({"first:y", "second:n"}));

  questions.answerForTests = false;
  // With a preset the callback runs inside ask and the presenter is not called, but the question
  // is still listed as asked.
  questions.ask({"third", "", "Yes", "No"}, [&](bool yes) { answers.push_back(std::string("third:") + (yes ? "y" : "n")); });
  EXPECT_EQ(open.size(), 2u);
  EXPECT_EQ(answers.back(), "third:n");
  EXPECT_EQ(questions.asked(), std::vector<std::string>({"first", "second", "third"}));

  // Outside a test run the preset is ignored and the question shows.
  ExtensionQuestions real(false);
  real.answerForTests = true;
  bool shown = false;
  real.setPresenter([&](const ExtensionQuestions::Question&, std::function<void(bool)>) { shown = true; });
  real.ask({"real", "", "Yes", "No"}, [](bool) {});
  EXPECT_TRUE(shown);
}

TEST(ExtensionManager, InstallsAFolderAndReloadsItAskingAgainOnlyWhenItAsksForMore) {
  Fixture f;
  f.start();
  f.manager->startUp();
  const fs::path source = f.dir / "work" / "my-extension";
  makeExtension(source, "Mine", json::array({"storage"}));
  f.manager->questions().answerForTests = true;
  f.manager->loadUnpacked(source, true);
  ASSERT_EQ(f.manager->installed().size(), 1u);
  // A copy, because the reloads below change the manager's list while the id and other values are
  // still needed.
  const InstalledExtension installed = f.manager->installed()[0];
  EXPECT_TRUE(ExtensionsFolder::isUnpackedId(installed.id));
  // The record keeps the author's folder, which a reload needs to find the changed files, since
  // the running copy lives elsewhere.
  EXPECT_EQ(installed.source, std::optional<std::string>(source.string()));
  EXPECT_EQ(installed.permissions, std::vector<std::string>({"storage"}));
  EXPECT_TRUE(f.manager->context(installed.id));
  EXPECT_EQ(f.manager->questions().asked(), std::vector<std::string>({"Add “Mine” to Tolva?"}));
  EXPECT_EQ(f.onDisk().size(), 1u);

  // The steps build on each other, since new permissions are measured against the record the step
  // before left. The refused step leaves "storage" alone, so the next one has to ask for "tabs"
  // again; the last wants only "tabs", already granted, so it asks nothing and the record shrinks.
  struct Step {
    const char* what;
    json permissions;
    json hosts;
    std::optional<bool> answer;  // none: no question expected
    // Hosts are recorded in the same list as permissions, with "site:" in front, and the list is
    // in sorted order, not that of the manifest.
    std::vector<std::string> recorded;
  } steps[] = {
      {"only the name changes", json::array({"storage"}), json::array(), std::nullopt, {"storage"}},
      {"more, refused", json::array({"storage", "tabs"}), json::array(), false, {"storage"}},
      {"more, allowed", json::array({"storage", "tabs"}), json::array({"https://example.com/*"}), true,
       {"site:https://example.com/*", "storage", "tabs"}},
      {"less", json::array({"tabs"}), json::array(), std::nullopt, {"tabs"}},
  };
  for (const auto& step : steps) {
    makeExtension(source, std::string("Mine ") + step.what, step.permissions, step.hosts);
    // The list of questions grows through the whole test and already holds the one from the
    // install, so the difference is checked.
    const std::size_t before = f.manager->questions().asked().size();
    // A step without an answer leaves the earlier preset in force. An unexpected question would
    // then be answered quietly, and the count below is what catches it.
    if (step.answer) f.manager->questions().answerForTests = *step.answer;
    auto running = f.manager->context(installed.id);
    f.manager->reloadFromFolder(installed.id);
    EXPECT_FALSE(f.manager->reloading(installed.id)) << step.what;
    EXPECT_EQ(f.manager->questions().asked().size(), before + (step.answer ? 1 : 0)) << step.what;
    // Looked up again after the reload, so the check reads the record as it stands now.
    const InstalledExtension* now = f.manager->record(installed.id);
    ASSERT_TRUE(now) << step.what;
    EXPECT_EQ(now->permissions, step.recorded) << step.what;
    if (step.answer == std::optional<bool>(false)) {
      // The old copy keeps running under its old name.
      EXPECT_EQ(f.manager->context(installed.id), running) << step.what;
      EXPECT_NE(now->name, std::string("Mine ") + step.what) << step.what;
    } else {
      EXPECT_EQ(now->name, std::string("Mine ") + step.what) << step.what;
      EXPECT_TRUE(f.manager->context(installed.id)) << step.what;
    }
    // The work folder must be gone after a refusal as well as after a swap.
    EXPECT_FALSE(fs::exists(f.root / (".staging-" + installed.id))) << step.what;
  }
  EXPECT_EQ(f.onDisk()[0].permissions, std::vector<std::string>({"tabs"}));

  // While its question is open, a second reload of the same extension is refused.
  std::vector<std::function<void(bool)>> open;
  // Without a preset the question goes to the presenter, so the reload stays open after the call
  // returns.
  f.manager->questions().answerForTests.reset();
  f.manager->questions().setPresenter(
      [&](const ExtensionQuestions::Question&, std::function<void(bool)> answer) { open.push_back(std::move(answer)); });
  makeExtension(source, "Mine again", json::array({"tabs", "cookies"}));
  f.manager->reloadFromFolder(installed.id);
  EXPECT_TRUE(f.manager->reloading(installed.id));
  f.manager->reloadFromFolder(installed.id);
  // One question shown and none waiting: the second reload was dropped, not put in the queue
  // behind the first.
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(f.manager->questions().waiting(), 0u);
  // The answer finishes the reload inside this call, so its results can be checked at once.
  open[0](true);
  EXPECT_FALSE(f.manager->reloading(installed.id));
  EXPECT_EQ(f.manager->record(installed.id)->permissions, std::vector<std::string>({"cookies", "tabs"}));
  EXPECT_TRUE(f.manager->context(installed.id));
}

TEST(ExtensionManager, RefusesAFolderWithALinkOrWithoutAManifest) {
  Fixture f;
  f.start();
  // The answer would be yes, so only a refusal by the manager can keep these folders out.
  f.manager->questions().answerForTests = true;
  const fs::path linked = f.dir / "linked";
  makeExtension(linked, "Linked");
  write(f.dir / "secret.txt", "not yours");
  // The manifest here is sound, which leaves the link as the one reason to refuse. It points to a
  // file outside the chosen folder.
  fs::create_symlink(f.dir / "secret.txt", linked / "secret.txt");
  const fs::path empty = f.dir / "empty";
  fs::create_directories(empty);
  for (const auto& folder : {linked, empty}) {
    f.manager->loadUnpacked(folder, true);
    EXPECT_TRUE(f.manager->installed().empty()) << folder;
  }
  // Nothing was left in the extensions folder but what is being refused.
  if (fs::exists(f.root))
    for (const auto& entry : fs::directory_iterator(f.root)) ADD_FAILURE() << entry.path();
  // Both folders are turned down before the user is asked anything.
  EXPECT_TRUE(f.manager->questions().asked().empty());
}

TEST(ExtensionManager, ExtensionPagesAreKnownByTheirRunningExtension) {
  Fixture f;
  f.start({record("local-0000000a", "One")});
  // Being installed is not enough: before startUp the extension does not run and its pages have no
  // configuration.
  EXPECT_FALSE(f.manager->configurationFor("chrome-extension://local-0000000a/options.html"));
  f.manager->startUp();
  auto configuration = f.manager->configurationFor("webkit-extension://local-0000000a/options.html");
  ASSERT_TRUE(configuration);
  EXPECT_EQ(configuration->extension, std::optional<std::string>("local-0000000a"));
  // The configuration belongs to the extension, not the page: both schemes lead to the same
  // object, even for a page that was not written to the folder.
  EXPECT_EQ(f.manager->configurationFor("chrome-extension://local-0000000a/other.html"), configuration);
  EXPECT_FALSE(f.manager->configurationFor("https://example.com/"));
  EXPECT_FALSE(f.manager->configurationFor("chrome-extension://local-0000000f/"));
  // Only the scheme is rewritten, with path and query kept; an address of another scheme comes
  // back unchanged.
  EXPECT_EQ(ExtensionManager::chromeURL("webkit-extension://x/y?z"), "chrome-extension://x/y?z");
  EXPECT_EQ(ExtensionManager::chromeURL("https://x/y"), "https://x/y");
  // The id is read from the address alone, as "abc" is not installed here. An empty host gives no
  // id.
  EXPECT_EQ(f.manager->extensionOf("chrome-extension://abc/page.html"), std::optional<std::string>("abc"));
  EXPECT_EQ(f.manager->extensionOf("chrome-extension:///page.html"), std::nullopt);
}


// A store package as it arrives from the installer: unpacked into the id's staging folder.
StoreArrival arrival(const fs::path& root, const std::string& id, const std::string& version, bool update, bool ask) {
  StoreArrival arrival;
  arrival.id = id;
  arrival.staging = root / (".staging-" + id);
  // Only named here, not created: finish has to move the staging folder into this place.
  arrival.folder = root / id;
  json manifest = {{"manifest_version", 3}, {"name", "Stored"}, {"version", version}};
  write(arrival.staging / "manifest.json", manifest.dump());
  arrival.name = "Stored";
  arrival.version = version;
  arrival.permissions = {"storage"};
  arrival.update = update;
  arrival.ask = ask;
  arrival.question = InstallQuestion::toInstall("Stored", {});
  return arrival;
}

TEST(ExtensionManager, StoreArrivalsAreAskedAboutSwappedInRecordedAndUpdatedInPlace) {
  Fixture f;
  f.start();
  // Thirty-two letters, the form of store ids, unlike the "local-" ids of unpacked extensions.
  const std::string id(32, 'c');
  std::vector<StoreInstallDelegate::Finished> outcomes;
  // Outcomes are gathered in the order they are reported and compared at the end, which also shows
  // that finish reports once per arrival.
  auto note = [&](StoreInstallDelegate::Finished how, std::string) { outcomes.push_back(how); };

  // Declined: the staging folder goes and nothing is recorded.
  f.manager->questions().answerForTests = false;
  f.manager->finish(arrival(f.root, id, "1.0", false, true), note);
  EXPECT_FALSE(fs::exists(f.root / (".staging-" + id)));
  EXPECT_FALSE(fs::exists(f.root / id));
  EXPECT_FALSE(f.manager->isInstalled(id));

  f.manager->questions().answerForTests = true;
  // The arrival is built anew because the declined one took its staging folder with it.
  f.manager->finish(arrival(f.root, id, "1.0", false, true), note);
  ASSERT_TRUE(f.manager->isInstalled(id));
  EXPECT_TRUE(f.manager->context(id));
  EXPECT_TRUE(fs::is_regular_file(f.root / id / "manifest.json"));
  ASSERT_EQ(f.onDisk().size(), 1u);
  EXPECT_TRUE(f.onDisk()[0].fromStore);
  ASSERT_EQ(f.manager->storeRecords().size(), 1u);
  EXPECT_EQ(f.manager->storeRecords()[0].version, "1.0");
  EXPECT_EQ(f.manager->questions().asked().size(), 2u);

  // An update of a switched-off extension replaces its folder and version but leaves it off and pinned.
  f.manager->setPinned(id, true);
  f.manager->setEnabled(id, false);
  f.manager->finish(arrival(f.root, id, "2.0", true, false), note);
  EXPECT_FALSE(f.manager->context(id));
  ASSERT_EQ(f.onDisk().size(), 1u);
  EXPECT_EQ(f.onDisk()[0].version, "2.0");
  EXPECT_FALSE(f.onDisk()[0].enabled);
  EXPECT_TRUE(f.onDisk()[0].isPinned());
  // Read from the folder itself, since the record could show the new version while the old files
  // were still in place.
  EXPECT_NE(json::parse(std::ifstream(f.root / id / "manifest.json"))["version"], "1.0");
  EXPECT_EQ(f.manager->questions().asked().size(), 2u);  // not asked: it wants nothing new

  // An update for an extension removed meanwhile is refused and leaves nothing behind.
  f.manager->remove(id);
  // The arrival still says it is an update, but the id is no longer in the list, so it must end as
  // failed and not as a fresh install.
  f.manager->finish(arrival(f.root, id, "3.0", true, false), note);
  EXPECT_FALSE(fs::exists(f.root / id));
  EXPECT_FALSE(fs::exists(f.root / (".staging-" + id)));
  EXPECT_TRUE(f.onDisk().empty());

  using F = StoreInstallDelegate::Finished;
  EXPECT_EQ(outcomes, std::vector<F>({F::declined, F::installed, F::installed, F::failed}));
}

TEST(ExtensionManager, AtStartWorkFoldersOfAnInterruptedRunAreClearedAndASetAsideFolderComesBack) {
  Fixture f;
  const std::string kept(32, 'd'), replaced(32, 'e');
  // These folders have to exist before start, because the clearing happens while the manager is
  // being set up; startUp is not called in this test.
  write(f.root / ".unpack-Ab12Cd" / "manifest.json", "{}");
  write(f.root / (".staging-" + kept) / "manifest.json", "{}");
  // Set aside with no folder in its place: the only copy.
  makeExtension(f.root / (".aside-" + kept), "Kept");
  // Set aside with the new folder already in place: the old one is left over.
  makeExtension(f.root / (".aside-" + replaced), "Old");
  makeExtension(f.root / replaced, "New");
  f.start();
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(f.root)) left.push_back(entry.path().filename().string());
  // A directory iterator promises no order, so the names are sorted before the comparison.
  std::sort(left.begin(), left.end());
  // The full listing is compared: the unpack and staging folders are gone, one aside folder took
  // back its plain name, and the other gave way to the folder already there.
  EXPECT_EQ(left, std::vector<std::string>({kept, replaced}));
  EXPECT_TRUE(fs::is_regular_file(f.root / kept / "manifest.json"));
}

TEST(ExtensionManager, AReloadWaitsForStoreWorkOnTheSameExtension) {
  Fixture f;
  f.start();
  StorePackages packages(ExtensionsFolder(f.root), StoreService::fromSettings(f.defaults, true));
  // The manager and the test now share the claims on ids: begin takes one, busy asks about it and
  // end gives it back.
  f.manager->useStore(nullptr, &packages);
  test::TempDir source;
  makeExtension(source / "e", "E");
  // No answer is preset in this test, yet the install is complete when the call returns.
  f.manager->loadUnpacked(source / "e", false);
  ASSERT_EQ(f.manager->installed().size(), 1u);
  const std::string id = f.manager->installed()[0].id;
  ASSERT_TRUE(packages.begin(id));  // an update of it is running
  f.manager->reloadFromFolder(id);
  EXPECT_FALSE(f.manager->reloading(id));
  EXPECT_FALSE(f.manager->loadedBefore(id));  // not reloaded
  EXPECT_TRUE(packages.busy(id));              // still the update's
  packages.end(id);
  f.manager->reloadFromFolder(id);
  EXPECT_FALSE(f.manager->reloading(id));
  EXPECT_FALSE(packages.busy(id));  // the reload claimed it and gave it back
  EXPECT_TRUE(f.manager->loadedBefore(id));  // reloaded: its second load in this process
  EXPECT_TRUE(f.manager->context(id));
  // Locals are destroyed in reverse order, so the packages go before the fixture and its manager,
  // which must drop its pointer first.
  f.manager->useStore(nullptr, nullptr);
}

TEST(ExtensionManager, EveryNewCopyIsPreparedAndAFolderThatCannotBeFailsItsInstallOrLoad) {
  Fixture f;
  f.start();
  f.manager->startUp();
  ExtensionShim shim("/* shim */ __VARNEL_EVENTS__", "/* keys */", true);
  ExtensionPreparation preparation(shim);
  // Set before the install below, so that the new copy goes through preparation.
  f.manager->usePreparation(&preparation);
  f.manager->questions().answerForTests = true;

  const fs::path source = f.dir / "work" / "prepared";
  makeExtension(source, "Prepared");
  f.manager->loadUnpacked(source, true);
  ASSERT_EQ(f.manager->installed().size(), 1u);
  const std::string id = f.manager->installed()[0].id;
  const fs::path folder = f.root / id;
  EXPECT_TRUE(fs::is_regular_file(folder / "tolva-shim.js"));
  EXPECT_TRUE(f.manager->context(id));
  std::ifstream marker(folder / ".tolva-shim");
  std::string version;
  // The first line of the marker holds the version of the shim the folder was prepared with.
  std::getline(marker, version);
  EXPECT_EQ(version, shim.version());
  // The install question shows what the author asked for, not what preparation added.
  EXPECT_EQ(f.manager->installed()[0].permissions, std::vector<std::string>());
  // The author's folder stays as it was.
  EXPECT_FALSE(fs::exists(source / "tolva-shim.js"));

  // A folder whose manifest cannot be prepared installs nothing and leaves no work folder behind.
  const fs::path broken = f.dir / "work" / "broken";
  // Valid JSON, but an array where a manifest has to be an object.
  write(broken / "manifest.json", "[\"not an object\"]");
  f.manager->loadUnpacked(broken, true);
  EXPECT_EQ(f.manager->installed().size(), 1u);
  for (const auto& entry : fs::directory_iterator(f.root))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".staging-")) << entry.path();

  // A load prepares a folder whose marker is stale; one that cannot be prepared is said so and handed to
  // the engine as it is, which refuses this one.
  f.manager->setEnabled(id, false);
  fs::remove(folder / ".tolva-shim");
  write(folder / "manifest.json", "[1]");
  f.manager->setEnabled(id, true);
  EXPECT_FALSE(f.manager->context(id));
  const auto& said = f.manager->errors().at(id);
  EXPECT_NE(std::find(said.begin(), said.end(), "Couldn't prepare the extension: The extension couldn't be unpacked"),
            said.end());
  // The failure is marked: the next load of this build takes the mended folder as it is.
  EXPECT_TRUE(fs::exists(folder / ".tolva-shim"));
  f.manager->setEnabled(id, false);
  // This rewrites the manifest and the options page but leaves the marker, which keeps the folder
  // from being prepared again.
  makeExtension(folder, "Prepared");
  f.manager->setEnabled(id, true);
  EXPECT_TRUE(f.manager->context(id));
  // The preparation and the shim were declared after the fixture and are destroyed before it, so
  // the manager must let go of them here.
  f.manager->usePreparation(nullptr);
}

}  // namespace
}  // namespace tolva
