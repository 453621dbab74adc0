#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "TestLoop.h"
#include "app/RulesProcess.h"
#include "core/AtomicFile.h"
#include "core/Defaults.h"
#include "core/PreferenceHooks.h"
#include "core/Preferences.h"
#include "shield/FilterConverter.h"
#include "shield/Shield.h"

namespace tolva {
namespace {

// The usable lists differ in text, so their digests and store identifiers differ too. The bundled
// one has two rules against one in the others, which lets a rule count alone tell where a list
// came from.
const char* validList = R"([{"trigger":{"url-filter":"/ads/"},"action":{"type":"block"}}])";
const char* otherList = R"([{"trigger":{"url-filter":"/banner/"},"action":{"type":"block"}}])";
const char* bundledList = R"([{"trigger":{"url-filter":"/bundled/"},"action":{"type":"block"}},)"
                          R"({"trigger":{"url-filter":"/tracker/"},"action":{"type":"block"}}])";
// Parses as JSON but WebKit refuses it: "{2}" is not in its regular-expression dialect.
const char* refusedList = R"([{"trigger":{"url-filter":"a{2}"},"action":{"type":"block"}}])";

// Member order matters here: the paths and the defaults are built from dir, and the Shield,
// declared after them, is destroyed before the defaults it was given and before the folder is
// removed.
class ShieldFixture : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::filesystem::path folder = dir / "Shield";
  std::filesystem::path bundled = dir / "bundled.json";
  Defaults defaults{dir / "defaults.json"};
  std::unique_ptr<Shield> shield;
  int compiledCount = 0;

  void SetUp() override { std::filesystem::create_directories(folder); }
  // Must run before anything touches shield, which is null until then. A test that needs certain
  // defaults at construction sets them first. With false there is no fallback list at all.
  void make(bool withBundled = true) {
    if (withBundled) AtomicFile::write(bundled, bundledList);
    shield = std::make_unique<Shield>(defaults, folder,
                                      withBundled ? std::optional<std::filesystem::path>(bundled) : std::nullopt);
    shield->compiled.connect([this] { ++compiledCount; });
  }
  // Puts the files where Shield looks for a download; nothing happens until the next load() or
  // reload(). Without a meta argument an earlier meta.json stays in place.
  void download(const std::string& json, const char* meta = nullptr) {
    AtomicFile::write(folder / "ublock.json", json);
    if (meta) AtomicFile::write(folder / "meta.json", meta);
  }
  // Compares against the count taken before the reload, so an earlier compile is not mistaken for
  // this one. True means that some list became current, possibly the bundled one after a refused
  // download, so the tests go on to check the source or the identifier. False means 60 seconds
  // passed without a signal.
  bool reloadAndWait() {
    int before = compiledCount;
    shield->reload();
    return test::TestLoop::runUntil([&] { return compiledCount > before; }, 60);
  }
  // Asks WebKit itself what the store folder holds, through a second store object on the same
  // path, and blocks by spinning the main loop for up to 20 seconds.
  std::vector<std::string> storedIdentifiers() {
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new((folder / "Rules").c_str());
    std::vector<std::string> ids;
    bool done = false;
    // The callback is passed as a plain C function pointer and so cannot capture; the two locals
    // travel through this struct instead.
    struct Out {
      std::vector<std::string>* ids;
      bool* done;
    } out{&ids, &done};
    webkit_user_content_filter_store_fetch_identifiers(
        store, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* o = static_cast<Out*>(data);
          gchar** list = webkit_user_content_filter_store_fetch_identifiers_finish(
              WEBKIT_USER_CONTENT_FILTER_STORE(source), result);
          // The array ends with a null entry, and is itself null when the fetch fails, which then
          // reads as an empty store.
          for (gchar** id = list; list && *id; ++id) o->ids->push_back(*id);
          g_strfreev(list);
          *o->done = true;
        },
        &out);
    test::TestLoop::runUntil([&] { return done; }, 20);
    g_object_unref(store);
    // Sorted so that a comparison does not depend on the order in which the store lists its
    // entries.
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST(ShieldBasics, CountAndDigest) {
  EXPECT_EQ(Shield::digest(""), "cbf29ce484222325");
  EXPECT_EQ(Shield::digest("a"), "af63dc4c8601ec8c");
  // The count is of the quoted word "action" in the raw text, with no JSON parsing: three here
  // although the text is not JSON, and none below where the closing quote is missing.
  EXPECT_EQ(Shield::countRules("not json \"action\"\"action\" and \"action\""), 3u);
  EXPECT_EQ(Shield::countRules("[{\"trigger\":{}}]"), 0u);
  EXPECT_EQ(Shield::countRules("\"action"), 0u);
  EXPECT_EQ(Shield::countRules(validList), 1u);
}

TEST(ShieldBasics, HostKey) {
  EXPECT_EQ(Shield::hostKey("https://www.Site.TEST/path"), "site.test");
  EXPECT_EQ(Shield::hostKey("http://127.0.0.1:8080/"), "127.0.0.1");
  EXPECT_EQ(Shield::hostKey("https://wwwsite.test/"), "wwwsite.test");
  EXPECT_EQ(Shield::hostKey("about:blank"), "");
  EXPECT_EQ(Shield::hostKey("not a url"), "");
}

TEST_F(ShieldFixture, ListSourceLabels) {
  make();
  // One leading space is enough to have the download passed over, and the two rules counted below
  // are the bundled list's.
  download(" " + std::string(validList));  // must start with "["
  auto payload = shield->load();
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->source, "bundled");
  EXPECT_EQ(payload->ruleCount, 2u);

  download(validList);
  EXPECT_EQ(shield->load()->source, "updated");
  // A meta file that does not parse costs the date and nothing else: the label falls back to plain
  // "updated", as with no meta file.
  download(validList, "{ broken");
  EXPECT_EQ(shield->load()->source, "updated");
  download(validList, R"({"updated": "2026-01-02T03:04:05Z"})");
  EXPECT_EQ(shield->load()->source, "updated 2026-01-02T03:04:05Z");
  EXPECT_TRUE(std::filesystem::exists(folder / "meta.json"));  // a broken meta file is only read past
}

TEST_F(ShieldFixture, NoListAtAll) {
  make(false);
  shield->reload();
  // Waits for the trouble text, because with neither a download nor a bundled list there is
  // nothing to compile.
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return shield->trouble().has_value(); }, 60));
  EXPECT_EQ(shield->trouble(), "No block list found");
  EXPECT_EQ(shield->listSource(), "missing");
  EXPECT_EQ(shield->ruleCount(), 0u);
  EXPECT_EQ(shield->storeID(), "tolva-shield-idle");
  EXPECT_EQ(shield->list(), nullptr);
}

TEST_F(ShieldFixture, PausedSitesAreKeptSortedInTheDefaults) {
  defaults.set(Shield::pausedKey, 12);  // another type reads as none
  make();
  EXPECT_TRUE(shield->paused().empty());
  shield->setPaused("b.test", true);
  shield->setPaused("a.test", true);
  // Pausing a site a second time adds no second entry, and unpausing c.test, which was never
  // paused, leaves the stored list as it was.
  shield->setPaused("b.test", true);
  EXPECT_EQ(defaults.strings(Shield::pausedKey), (std::vector<std::string>{"a.test", "b.test"}));
  shield->setPaused("c.test", false);
  EXPECT_EQ(defaults.strings(Shield::pausedKey), (std::vector<std::string>{"a.test", "b.test"}));
  shield->setPaused("a.test", false);
  EXPECT_EQ(defaults.strings(Shield::pausedKey), (std::vector<std::string>{"b.test"}));
  // A second Shield on the same defaults sees the pause, so the state lives in the defaults and
  // not in the object.
  Shield again(defaults, folder, std::nullopt);
  EXPECT_TRUE(again.isPaused("b.test"));
}

TEST_F(ShieldFixture, CompiledListReachesPagesAndFollowsTheSwitchAndThePause) {
  make();
  WebKitUserContentManager* waiting = webkit_user_content_manager_new();
  shield->install(waiting);  // before any list: waits for the first one
  EXPECT_FALSE(shield->holdsList(waiting));
  download(validList);
  ASSERT_TRUE(reloadAndWait()) << shield->trouble().value_or("");
  // The identifier is a fixed prefix and the first 12 of the digest's 16 hex digits, so the same
  // text leads to the same store entry.
  EXPECT_EQ(shield->storeID(), "tolva-shield-" + Shield::digest(validList).substr(0, 12));
  EXPECT_EQ(shield->listSource(), "updated");
  EXPECT_FALSE(shield->trouble());
  EXPECT_TRUE(shield->holdsList(waiting));

  shield->setEnabled(false);
  EXPECT_FALSE(shield->holdsList(waiting));
  WebKitUserContentManager* later = webkit_user_content_manager_new();
  // A manager installed while blocking is off gets no list, but it is remembered: switching on
  // below reaches it as well as the earlier one.
  shield->install(later);
  EXPECT_FALSE(shield->holdsList(later));
  shield->setEnabled(true);
  EXPECT_TRUE(shield->holdsList(waiting));
  EXPECT_TRUE(shield->holdsList(later));

  shield->setPaused("site.test", true);
  shield->navigate(later, "https://www.site.test/page");
  EXPECT_FALSE(shield->holdsList(later));
  EXPECT_TRUE(shield->holdsList(waiting));
  shield->navigate(later, "https://other.test/");
  EXPECT_TRUE(shield->holdsList(later));
  // The empty host key of about:blank matches no paused site, so the list stays.
  shield->navigate(later, "about:blank");
  EXPECT_TRUE(shield->holdsList(later));

  g_object_unref(later);  // a page that goes is forgotten
  // Switching now goes through the managers that are left; one still remembered after its release
  // would be a dangling pointer here.
  shield->setEnabled(false);
  g_object_unref(waiting);
}

TEST_F(ShieldFixture, TheSettingSwitchesBlockingInEveryPage) {
  make();
  download(validList);
  ASSERT_TRUE(reloadAndWait());
  PreferenceHooks hooks;
  // Stored before Preferences is built, so that follow() starts from an off setting and has to
  // take effect on its own, without a change being signalled.
  defaults.set("shield", false);
  Preferences preferences(defaults, hooks, Preferences::Environment{});
  WebKitUserContentManager* a = webkit_user_content_manager_new();
  WebKitUserContentManager* b = webkit_user_content_manager_new();
  shield->install(a);
  shield->follow(preferences);
  EXPECT_FALSE(shield->enabled());
  // Installed after follow(), while a was installed before it; both must obey the setting.
  shield->install(b);
  EXPECT_FALSE(shield->holdsList(a));
  EXPECT_FALSE(shield->holdsList(b));
  preferences.shielded.set(true);
  EXPECT_TRUE(shield->holdsList(a));
  EXPECT_TRUE(shield->holdsList(b));
  preferences.shielded.set(false);
  EXPECT_FALSE(shield->holdsList(a));
  EXPECT_EQ(Shield::switchNotice(false), "Blocking off \u2014 reload to see the difference");
  EXPECT_EQ(Shield::switchNotice(true), "Ads and trackers blocked");
  g_object_unref(a);
  g_object_unref(b);
}

TEST_F(ShieldFixture, AnUnchangedListIsLoadedFromTheStoreNotCompiledAgain) {
  make();
  download(validList);
  ASSERT_TRUE(reloadAndWait());
  // WebKit names a compiled list's file "ContentRuleList-" plus the identifier, so the timestamp
  // of that file shows whether it was written again.
  auto compiledFile = folder / "Rules" / ("ContentRuleList-" + shield->storeID());
  ASSERT_TRUE(std::filesystem::exists(compiledFile));
  auto stamp = std::filesystem::last_write_time(compiledFile);
  // Longer than a second, so that a rewrite would show even on a file system that keeps
  // whole-second times.
  test::TestLoop::spin(1.1);
  // The compiled signal also follows a list taken from the store, which is why this wait ends
  // without a compile.
  ASSERT_TRUE(reloadAndWait());
  EXPECT_EQ(std::filesystem::last_write_time(compiledFile), stamp);
  EXPECT_NE(shield->list(), nullptr);
}

// The compiler program compiles beside the browser and the list is taken from the store; a list WebKit
// refuses comes back with WebKit's reason and the bundled list takes over; a compiler that cannot start
// leaves the compiling to this process. No copy of a list is left behind.
TEST_F(ShieldFixture, TheCompilerProgramCompilesBesideTheBrowser) {
  ASSERT_FALSE(RulesProcess::program().empty());
  make();
  int ran = 0;
  bool starts = true;
  // The return value says whether the compile was started; the outcome comes later through done,
  // empty for success or holding the reason for a failure.
  shield->compileWith([&](const std::filesystem::path& store, const std::string& id, const std::filesystem::path& list,
                          std::function<void(std::optional<std::string>)> done) {
    ++ran;
    EXPECT_TRUE(std::filesystem::exists(list));
    // With starts false the && stops before the program is launched, so done is not called and the
    // false return is all that Shield learns.
    return starts && RulesProcess::compile(store, id, list, std::move(done));
  });
  download(validList);
  ASSERT_TRUE(reloadAndWait()) << shield->trouble().value_or("");
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(shield->storeID(), "tolva-shield-" + Shield::digest(validList).substr(0, 12));
  WebKitUserContentManager* page = webkit_user_content_manager_new();
  shield->install(page);
  EXPECT_TRUE(shield->holdsList(page));
  g_object_unref(page);

  download(refusedList);
  ASSERT_TRUE(reloadAndWait());
  EXPECT_EQ(shield->listSource(), "bundled");
  ASSERT_TRUE(shield->trouble());
  EXPECT_NE(shield->trouble()->find("did not compile"), std::string::npos) << *shield->trouble();
  // The absent phrase tells the two kinds of failure apart: the trouble has to come from the list
  // being refused, not from the compiler program itself failing.
  EXPECT_EQ(shield->trouble()->find("Compiling the block list failed"), std::string::npos) << *shield->trouble();

  starts = false;
  download(otherList);
  ASSERT_TRUE(reloadAndWait()) << shield->trouble().value_or("");
  EXPECT_EQ(shield->storeID(), "tolva-shield-" + Shield::digest(otherList).substr(0, 12));
  // rfind with position 0 matches at the start of the name alone, so npos means the name does not
  // begin with "compiling-".
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().rfind("compiling-", 0), std::string::npos) << entry.path();
}

// WebKit's compiler leaves megabytes of intermediate files in the temporary folder when it is cut off.
// The compiler program works in a folder of its own beside the store, clears what a compile that no longer
// runs left there, and leaves nothing behind itself.
TEST_F(ShieldFixture, TheCompilerProgramLeavesNoScratchFilesBehind) {
  const auto store = folder / "Rules";
  const auto scratch = folder / "RulesScratch";
  // The pid of a process that has ended and been reaped stands for a compile that was killed.
  const char* argv[] = {"true", nullptr};
  GPid gone = 0;
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &gone,
                            nullptr));
  int status = 0;
  waitpid(gone, &status, 0);
  const auto left = scratch / std::to_string(gone);
  std::filesystem::create_directories(left);
  AtomicFile::write(left / "ContentRuleList-abc123", std::string(1024, 'x'));
  // This test's own pid stands for a compile that is still running, whose folder has to survive
  // the cleanup.
  const auto alive = scratch / std::to_string(getpid());
  std::filesystem::create_directories(alive);

  const auto list = dir / "list.json";
  AtomicFile::write(list, validList);
  // Two layers: the outer optional tells whether the callback has come, the inner one holds the
  // error. A success is therefore an outer value with nothing inside.
  std::optional<std::optional<std::string>> outcome;
  ASSERT_TRUE(RulesProcess::compile(store, "tolva-shield-scratch", list,
                                    [&](std::optional<std::string> error) { outcome = std::move(error); }));
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return outcome.has_value(); }, 120));
  EXPECT_FALSE(outcome->has_value()) << outcome->value_or("");
  EXPECT_TRUE(std::filesystem::exists(store / "ContentRuleList-tolva-shield-scratch"));
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_TRUE(std::filesystem::exists(alive)) << "a running compile's folder is its own";
  std::vector<std::string> rest;
  for (const auto& entry : std::filesystem::directory_iterator(scratch))
    if (entry.path() != alive) rest.push_back(entry.path().filename().string());
  // The message is evaluated on failure only, when rest has at least one entry; front() on an
  // empty vector would be undefined.
  EXPECT_TRUE(rest.empty()) << rest.front();
}

// Quitting while the compiler still runs (it is ended with the program) leaves no copy of the list that
// says a compile is under way.
TEST_F(ShieldFixture, QuittingDuringACompileLeavesNoCopyOfTheList) {
  make();
  bool handed = false;
  shield->compileWith([&](const std::filesystem::path&, const std::string&, const std::filesystem::path& list,
                          std::function<void(std::optional<std::string>)>) {
    // Recording that the copy exists at this moment gives the final check its meaning: there was a
    // file to remove.
    handed = std::filesystem::exists(list);
    return true;  // running, and never heard from again
  });
  download(validList);
  shield->reload();
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return handed; }, 60));
  // Destroys the Shield while it still believes a compile is under way; the cleanup has to happen
  // in its destructor, since done is never called.
  shield.reset();
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().rfind("compiling-", 0), std::string::npos) << entry.path();
}

// While compiles are held (a first start, until its first page has loaded) a list that must be compiled
// waits and is compiled once released; a list compiled before is taken from the store at once all the same.
TEST_F(ShieldFixture, AHeldCompileWaitsForTheReleaseAndAStoredListDoesNot) {
  make();
  int ran = 0;
  shield->compileWith([&](const std::filesystem::path& store, const std::string& id, const std::filesystem::path& list,
                          std::function<void(std::optional<std::string>)> done) {
    ++ran;
    return RulesProcess::compile(store, id, list, std::move(done));
  });
  download(validList);
  shield->holdCompiles();
  shield->reload();
  // Time for a compile that ignored the hold to show itself; both counters must still be zero
  // afterwards.
  test::TestLoop::spin(1.0);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(compiledCount, 0);
  shield->releaseCompiles();
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return compiledCount == 1; }, 60)) << shield->trouble().value_or("");
  EXPECT_EQ(ran, 1);
  EXPECT_NE(shield->list(), nullptr);

  shield->holdCompiles();
  // The hold is in force again, yet this finishes: the list is already in the store, so the
  // callback is not needed and ran stays at 1.
  ASSERT_TRUE(reloadAndWait());
  EXPECT_EQ(ran, 1);
  shield->releaseCompiles();
  test::TestLoop::spin(0.5);
  EXPECT_EQ(ran, 1) << "nothing was waiting";
}

TEST_F(ShieldFixture, ARefusedDownloadLeavesTheBundledListInCharge) {
  make();
  download(refusedList);
  ASSERT_TRUE(reloadAndWait());
  EXPECT_EQ(shield->listSource(), "bundled");
  EXPECT_EQ(shield->ruleCount(), 2u);
  // The identifier comes from the bundled text, so the refused download leaves no trace in it.
  EXPECT_EQ(shield->storeID(), "tolva-shield-" + Shield::digest(bundledList).substr(0, 12));
  ASSERT_TRUE(shield->trouble());
  EXPECT_NE(shield->trouble()->find("did not compile"), std::string::npos);
}

TEST_F(ShieldFixture, ARefusedListKeepsTheLastGoodOneWhenNothingElseCompiles) {
  make(false);
  download(validList);
  ASSERT_TRUE(reloadAndWait());
  // Kept as a pointer to compare later: the same filter object must remain in use, not an equal
  // one loaded afresh.
  WebKitUserContentFilter* good = shield->list();
  WebKitUserContentManager* page = webkit_user_content_manager_new();
  shield->install(page);
  download(refusedList);
  shield->reload();
  // Waits for the trouble text instead of reloadAndWait(), because a refusal with no fallback
  // sends no compiled signal; the count checked below is still 1.
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return shield->trouble().has_value(); }, 60));
  EXPECT_EQ(shield->list(), good);
  EXPECT_TRUE(shield->holdsList(page));
  EXPECT_EQ(compiledCount, 1);
  g_object_unref(page);
}

TEST_F(ShieldFixture, ANewListReplacesTheOldInEveryPageAndInTheStore) {
  make();
  WebKitUserContentManager* page = webkit_user_content_manager_new();
  shield->install(page);
  download(validList);
  ASSERT_TRUE(reloadAndWait());
  std::string first = shield->storeID();
  download(otherList);
  ASSERT_TRUE(reloadAndWait());
  std::string second = shield->storeID();
  EXPECT_NE(first, second);
  EXPECT_TRUE(shield->holdsList(page));
  EXPECT_STREQ(webkit_user_content_filter_get_identifier(shield->list()), second.c_str());
  // The old entry may go some time after the compiled signal, so the store is asked repeatedly
  // until the new identifier is the single one left.
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return storedIdentifiers() == std::vector<std::string>{second}; }, 20))
      << "old compiled lists stay in the store: " << testing::PrintToString(storedIdentifiers()) << " want " << second;
  g_object_unref(page);
}

}  // namespace
}  // namespace tolva
