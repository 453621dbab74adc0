// chrome.downloads and chrome.browsingData as the browser answers them: downloads start through a tab's
// page and take the browser's own path to the downloads list, records keep their ids whatever happens
// around them, opening a file needs its permission, a person's act and a file that runs nothing; browsing
// data removal asks the shared store for the right kinds, since a time or for given sites, and history
// goes only without sites. A real engine with loaded extensions, fake pages, no window.
#include <gtest/gtest.h>
#include <sys/stat.h>


#include <nlohmann/json.hpp>

#include "BrowserCallsFixture.h"
#include "browser/extension_calls/BrowsingDataCalls.h"
#include "browser/extension_calls/DownloadCalls.h"
#include "core/Download.h"
#include "core/Preferences.h"
#include "core/Storage.h"
#include "core/WriteQueue.h"
#include "pages/Tab.h"
#include "places/DownloadIds.h"
#include "places/DownloadList.h"
#include "places/History.h"
#include "platform/DesktopFiles.h"
#include "platform/RunnableFiles.h"
#include "platform/SiteDataRemover.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::writeFile;

constexpr const char* kKeeper = "local-0000000c";  // downloads, downloads.open, browsingData
constexpr const char* kBare = "local-0000000d";    // downloads only

// Stands in for the desktop: nothing is opened or shown, the paths are only collected. The tests
// compare both lists whole, so an extra call fails as surely as a missing one.
struct FakeFiles : DesktopFiles {
  std::vector<std::string> opened, revealed;
  void open(const std::string& path) override { opened.push_back(path); }
  void reveal(const std::string& path) override { revealed.push_back(path); }
};

// Records each removal; answers at once unless told to hold the answers.
struct FakeRemover : SiteDataRemover {
  // One request as the store received it. Just one of since and hosts is set, which tells whether
  // removeSince or removeForHosts was called; the defaulted comparison lets a test compare a whole
  // vector of these.
  struct Asked {
    unsigned kinds;
    std::optional<double> since;
    std::optional<std::vector<std::string>> hosts;
    bool operator==(const Asked&) const = default;
  };
  std::vector<Asked> asked;
  bool hold = false;
  std::vector<std::function<void()>> held;
  void removeSince(unsigned kinds, double since, std::function<void()> done) override {
    asked.push_back({kinds, since, std::nullopt});
    // Without hold, done runs before this method returns, so the extension's reply is there when
    // call() reads it. With hold the reply waits until the test runs the stored function itself.
    hold ? held.push_back(std::move(done)) : done();
  }
  void removeForHosts(unsigned kinds, const std::vector<std::string>& hosts, std::function<void()> done) override {
    asked.push_back({kinds, std::nullopt, hosts});
    hold ? held.push_back(std::move(done)) : done();
  }
};

// Puts the two handlers under test behind the dispatcher, with the desktop and the site data store
// replaced by recorders. Calls go through dispatcher->run, so permission checks are part of what
// is tested, while finish() plays the engine's part in a download.
struct ExtensionCalls : test::BrowserCallsFixture {
  // Lies inside the support folder, so clearing that folder in SetUp also removes the files saved
  // by an earlier test.
  fs::path folder = Storage::supportFolder() / "dl";
  std::unique_ptr<History> history;
  FakeFiles files;
  FakeRemover remover;
  std::unique_ptr<DownloadCalls> downloads;
  std::unique_ptr<BrowsingDataCalls> data;
  // What the page maker was asked to download, through which page; whether it can.
  std::vector<std::pair<Page*, std::string>> started;
  // Filled in step with started, so the same index names the same download. Downloads made by
  // downloadByHand are not in here, which is why running[0] is the first one an extension began.
  std::vector<std::shared_ptr<Download>> running;
  bool pageStarts = true;

  void SetUp() override {
    // The error_code form reports a failure here instead of throwing, and the result is ignored on
    // purpose: a folder that is not there yet is fine.
    std::error_code ec;
    fs::remove_all(Storage::supportFolder(), ec);
    makeExtension(kKeeper, json::array({"downloads", "downloads.open", "browsingData"}));
    makeExtension(kBare, json::array({"downloads"}));
    start({{kKeeper, "Keeper", "1.0", true, false, {}, std::nullopt, std::nullopt},
           {kBare, "Bare", "1.0", true, false, {}, std::nullopt, std::nullopt}});
    Preferences::shared().downloads.set(folder);
    // With no question to the person, chooseDestination can give its path during the call, and
    // finish() depends on that.
    Preferences::shared().asksWhereToSave.set(false);
    // Like the engine: the session announces the download to the browser while it starts.
    downloads = std::make_unique<DownloadCalls>(defaults, files, [this](Page& page, const std::string& url) {
      // Refuses before anything is recorded, so started and running hold only downloads that
      // really began.
      if (!pageStarts) return false;
      started.emplace_back(&page, url);
      running.push_back(browser->downloads.start(url));
      return true;
    });
    data = std::make_unique<BrowsingDataCalls>(remover);
    // The dispatcher gets plain pointers; the fixture stays the owner and lets the handlers go in
    // unplug().
    dispatcher->plug(BrowserCallDispatcher::Group::downloads, downloads.get());
    dispatcher->plug(BrowserCallDispatcher::Group::browsingData, data.get());
  }
  void beforeAttach() override {
    history = std::make_unique<History>(dir / "history.json", clock);
    // The browser holds only a plain pointer, so the history has to outlive its use there;
    // TearDown lets it go after the base has finished.
    browser->history = history.get();
  }
  void unplug() override {
    downloads.reset();
    data.reset();
  }
  void TearDown() override {
    BrowserCallsFixture::TearDown();
    // Only after the base's TearDown, because the browser was given a plain pointer to this
    // object. The flush comes last, so that writes queued up to here are done before the next
    // SetUp clears the folder.
    history.reset();
    WriteQueue::shared().flush();
  }

  void makeExtension(const std::string& id, const json& permissions) {
    writeManifest(id, json{{"manifest_version", 3}, {"name", id}, {"version", "1.0"}, {"permissions", permissions}});
  }

  // The reply to a call from the extension's page; "no reply" while none came.
  json call(const std::string& api, const json& args = json::array(), const std::string& id = kKeeper,
            bool gesture = false) {
    // The sender is the extension's own page. The gesture flag is set for each call and is false
    // unless asked for, so a test that needs a person's act has to say so.
    ExtensionSender sender = page(id);
    sender.userGesture = gesture;
    // Each call gets a new object, and the callback shares its ownership. A late answer to an
    // earlier call therefore writes to its own object and cannot pass for the reply of a newer
    // one.
    latest = std::make_shared<json>("no reply");
    dispatcher->run(api, args, sender, [reply = latest](json value, std::optional<std::string> error) {
      *reply = error ? json{{"error", *error}} : json{{"value", value}};
    });
    // This is a copy of the state at return. A reply that comes later shows only through latest.
    return *latest;
  }
  std::shared_ptr<json> latest;  // the last call's reply, also when it comes later

  // A tab with a built page, appended at the end.
  std::shared_ptr<Tab> tabWithPage(const std::string& url) {
    auto tab = browser->openTab(url, Focus::background, Placement::atEnd, nullptr);
    // Called for its effect: page() builds the page, while built() only tells of one that exists.
    // Without this the tab would have no page for a download to go through.
    tab->page();
    return tab;
  }
  // The engine's part: the file is chosen (as the browser does it) and the download ends.
  fs::path finish(Download& download, const std::string& suggested, const std::string& body = "data") {
    fs::path saved;
    // The path is taken from the callback, which must run before chooseDestination returns. No
    // path becomes an empty one; then no file is written, but the download is still reported as
    // finished.
    browser->downloads.chooseDestination(download, suggested, [&](std::optional<fs::path> path) { saved = path.value_or(""); });
    if (!saved.empty()) writeFile(saved, body);
    browser->downloads.finished(download);
    return saved;
  }
  // A download the browser made without an extension.
  fs::path downloadByHand(const std::string& url, const std::string& name) {
    // Goes past the page maker given to DownloadCalls, so the extension has no part in it and no
    // id is set aside for it.
    auto download = browser->downloads.start(url);
    return finish(*download, name);
  }
  std::vector<int> ids() {
    std::vector<int> out;
    // Kept in a named value, because a loop straight over call(...)["value"] would, before C++23,
    // walk a reference into a temporary that is already gone.
    const json items = call("downloads.search")["value"];
    for (const auto& item : items) out.push_back(item["id"]);
    return out;
  }
};

}  // namespace

TEST_F(ExtensionCalls, DownloadRefusalsAndFixedAnswers) {
  // With a page at hand, the refused downloads below can fail only for their arguments and not for
  // want of a page.
  tabWithPage("https://site.test/");
  const std::string later = " isn't available in Tolva yet";
  struct Case {
    std::string api;
    // The argument list as JSON. Inner braces holding pairs make an object and the outer ones the
    // array around it, so {{{"url", 5}}} is [{"url": 5}]. An empty list needs json::array(), as
    // plain {} would be null.
    json args;
    json reply;
  } cases[] = {
      {"downloads.search", json::array(), value(json::array())},
      {"downloads.download", json::array(), refusal(DownloadCalls::noUrl)},
      {"downloads.download", {"https://site.test/a"}, refusal(DownloadCalls::noUrl)},
      {"downloads.download", {{{"url", 5}}}, refusal(DownloadCalls::noUrl)},
      {"downloads.download", {{{"url", "not an address"}}}, refusal(DownloadCalls::noUrl)},
      {"downloads.download", {{{"url", "file:///etc/passwd"}}}, refusal("file addresses can't be downloaded by extensions")},
      {"downloads.download", {{{"url", "javascript:alert(1)"}}}, refusal("javascript addresses can't be downloaded by extensions")},
      {"downloads.download", {{{"url", "https://site.test/a"}, {"filename", "../up.txt"}}}, refusal(DownloadCalls::badName)},
      {"downloads.download", {{{"url", "https://site.test/a"}, {"filename", "a/../../b.txt"}}}, refusal(DownloadCalls::badName)},
      {"downloads.download", {{{"url", "https://site.test/a"}, {"filename", "folder/"}}}, refusal(DownloadCalls::badName)},
      {"downloads.download", {{{"url", "https://site.test/a"}, {"filename", ".."}}}, refusal(DownloadCalls::badName)},
      {"downloads.erase", {{{"query", "x"}}}, value(json::array())},
      {"downloads.pause", {1}, refusal("downloads.pause" + later)},
      {"downloads.resume", {1}, refusal("downloads.resume" + later)},
      {"downloads.cancel", {1}, refusal("downloads.cancel" + later)},
      {"downloads.removeFile", {1}, refusal("downloads.removeFile" + later)},
      {"downloads.getFileIcon", {1}, refusal("downloads.getFileIcon" + later)},
      {"downloads.acceptDanger", {1}, refusal("downloads.acceptDanger isn't available in Tolva")},
      {"downloads.show", {1}, value(nullptr)},
      {"downloads.showDefaultFolder", json::array(), value(nullptr)},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.api, c.args), c.reply) << c.api << " " << c.args.dump();
  EXPECT_TRUE(started.empty());
  // A name is stored under its address, so one left behind by a refused call could be used for a
  // later download from the same address.
  EXPECT_TRUE(browser->downloads.named.empty());
  EXPECT_TRUE(files.revealed.empty());
  // The one entry comes from showDefaultFolder, which opens the folder set in the preferences. The
  // call to show with id 1 added nothing to revealed, as there are no records.
  EXPECT_EQ(files.opened, std::vector<std::string>{folder.string()});
}

TEST_F(ExtensionCalls, ADownloadGoesThroughTheCurrentPageElseTheFirstTabWithOne) {
  auto first = tabWithPage("https://one.test/");
  auto second = tabWithPage("https://two.test/");
  // The second tab is made current so that the first in the list and the current one differ;
  // otherwise the check on started[0] could not tell the two rules apart.
  browser->tabList.select(*second);
  const json options = {{{"url", "https://files.test/report"}, {"filename", "folder/report.txt"}}};
  // An error reply has no "value"; reading it then gives null, which is no integer, so this also
  // proves that the call was not refused.
  ASSERT_TRUE(call("downloads.download", options)["value"].is_number_integer());
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, second->built());
  // Only the name's last part is kept, and the browser saves under it inside its folder.
  EXPECT_EQ(browser->downloads.named.at("https://files.test/report"), "report.txt");
  // The name asked for by the extension wins over the one suggested by the server, here
  // "suggested.bin".
  EXPECT_EQ(finish(*running[0], "suggested.bin"), folder / "report.txt");

  // Sleeping takes the page away from the second tab, so the next download has to fall back to the
  // first tab that still has one. It also shows that data addresses are accepted.
  second->sleep({});
  ASSERT_EQ(second->built(), nullptr);
  ASSERT_TRUE(call("downloads.download", {{{"url", "data:text/plain,hi"}}})["value"].is_number_integer());
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1].first, first->built());

  first->sleep({});
  // Now no tab has a page. The count is taken before the call, so that a page built just to serve
  // the download would show.
  const int built = log->built;
  EXPECT_EQ(call("downloads.download", {{{"url", "https://files.test/x"}}}), refusal(DownloadCalls::noPage));
  EXPECT_EQ(log->built, built) << "no page is built or woken for a download";
  // A page that cannot start one says so too, and leaves no name behind.
  first->page();
  pageStarts = false;
  EXPECT_EQ(call("downloads.download", {{{"url", "https://files.test/y"}, {"filename", "y.txt"}}}),
            refusal(DownloadCalls::noPage));
  EXPECT_FALSE(browser->downloads.named.contains("https://files.test/y"));
}

// Follows one list through additions, a removal and a failure. An id is given once, goes with its
// record wherever that moves in the list, and is not used again after the record or the download
// is gone.
TEST_F(ExtensionCalls, RecordsKeepTheirIdsWhateverIsAddedOrRemoved) {
  tabWithPage("https://site.test/");
  const fs::path oldest = downloadByHand("https://a.test/1", "one.txt");
  const fs::path middle = downloadByHand("https://a.test/2", "two.txt");
  const fs::path newest = downloadByHand("https://a.test/3", "three.txt");
  // Records met for the first time are numbered from the top of the list, so three.txt has 1,
  // two.txt has 2 and one.txt has 3. Later ids go on from there.
  EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3}));  // newest first

  // The answer of download is the id its record will have, whatever finishes before it.
  const json answer = call("downloads.download", {{{"url", "https://files.test/mine"}, {"filename", "mine.txt"}}});
  // Id 4 is set aside while the download still runs. The file four.txt finishes first and yet gets
  // 5; mine.txt finishes last, so it stands at the top, which gives the order 4, 5, 1, 2, 3.
  ASSERT_EQ(answer, value(4));
  const fs::path other = downloadByHand("https://a.test/4", "four.txt");
  const fs::path mine = finish(*running.at(0), "x.bin");
  EXPECT_EQ(mine, folder / "mine.txt");
  EXPECT_EQ(ids(), (std::vector<int>{4, 5, 1, 2, 3}));

  // A removed record's id names nothing afterwards, not the record that moved into its place.
  for (const auto& record : browser->downloads.list().kept())
    if (record.path == middle.string()) browser->downloads.list().remove(record);
  EXPECT_EQ(call("downloads.show", {2}), value(nullptr));
  EXPECT_TRUE(files.revealed.empty());
  // Id 3 still means one.txt, although the removal of two.txt moved it up by one place.
  EXPECT_EQ(call("downloads.show", {3}), value(nullptr));
  EXPECT_EQ(files.revealed, std::vector<std::string>{oldest.string()});
  downloadByHand("https://a.test/5", "five.txt");
  EXPECT_EQ(ids(), (std::vector<int>{6, 4, 5, 1, 3}));

  // A failed download gives up its id: the next record does not take it.
  ASSERT_EQ(call("downloads.download", {{{"url", "https://files.test/broken"}}}), value(7));
  browser->downloads.failed(*running.at(1));
  downloadByHand("https://a.test/6", "six.txt");
  // The broken download was promised 7 and left no record, so six.txt gets 8. Reusing 7 would let
  // an extension that remembers the id reach a file it never asked for.
  EXPECT_EQ(ids().front(), 8);

  // An item tells of the file as it is now.
  fs::remove(newest);
  const json items = call("downloads.search")["value"];
  // Looked up by id, since the place in the list has changed with each new record.
  const auto item = std::find_if(items.begin(), items.end(), [](const json& i) { return i["id"] == 1; });
  ASSERT_NE(item, items.end());
  EXPECT_EQ((*item)["exists"], false);
  EXPECT_EQ((*item)["state"], "complete");
  std::string uri = "file://" + newest.string();
  // The support folder's path may contain spaces, which the address carries as %20. The loop ends
  // because the replacement holds no space itself.
  for (size_t space; (space = uri.find(' ')) != std::string::npos;) uri.replace(space, 1, "%20");
  // The address is that of the saved file, not the https address it was fetched from.
  EXPECT_EQ((*item)["url"], uri);
  EXPECT_EQ((*item)["finalUrl"], (*item)["url"]);
  EXPECT_EQ((*item)["filename"], newest.string());
  EXPECT_EQ((*item)["mime"], "");
  EXPECT_EQ((*item)["startTime"], DownloadCalls::isoTime(clock.wallNow()));
  // The time is in seconds since 1970 and written in UTC: 1.8e9 is 20833 whole days and 28800
  // seconds, hence 08:00:00.
  EXPECT_EQ(DownloadCalls::isoTime(1.8e9), "2027-01-15T08:00:00Z");
}

TEST_F(ExtensionCalls, OpeningNeedsItsPermissionAPersonsActAndAFileThatRunsNothing) {
  tabWithPage("https://site.test/");
  const fs::path text = downloadByHand("https://a.test/t", "notes.txt");
  const fs::path launcher = downloadByHand("https://a.test/d", "app.desktop");
  const fs::path script = downloadByHand("https://a.test/s", "install.sh");
  const fs::path program = downloadByHand("https://a.test/p", "tool");
  // The literal is split after \x7f because the E that follows is a hex digit and would be read as
  // part of the escape. The name "tool" has no ending, so only the contents can mark this file as
  // a program.
  writeFile(program, std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(64, '\0'));
  const fs::path marked = downloadByHand("https://a.test/m", "plain.dat");
  // Neither the name nor the contents say anything here; the execute bit alone must be enough for
  // a refusal.
  fs::permissions(marked, fs::perms::owner_exec, fs::perm_options::add);
  const fs::path shebang = downloadByHand("https://a.test/b", "readme");
  writeFile(shebang, "#!/bin/sh\necho hi\n");
  // The ending in capitals shows that the check on names does not depend on case.
  const fs::path windows = downloadByHand("https://a.test/w", "setup.EXE");
  // Maps each saved path to its id, so the rows below need not know in which order the records
  // were numbered.
  std::map<std::string, int> id;
  const json items = call("downloads.search")["value"];
  for (const auto& item : items) id[item["filename"]] = item["id"];

  const std::string runnable = DownloadCalls::runnable;
  // Each refused row lacks a single thing: the first the permission, the second the gesture, and
  // the rest a harmless file. Thus each refusal can have only one cause.
  struct Case {
    fs::path file;
    const char* extension;
    bool gesture;
    json reply;
    bool opens;
  } cases[] = {
      {text, kBare, true, refusal("The extension never asked for \u201cdownloads.open\u201d"), false},
      {text, kKeeper, false, refusal(DownloadCalls::noGesture), false},
      {text, kKeeper, true, value(nullptr), true},
      {launcher, kKeeper, true, refusal(runnable), false},
      {script, kKeeper, true, refusal(runnable), false},
      {program, kKeeper, true, refusal(runnable), false},
      {marked, kKeeper, true, refusal(runnable), false},
      {shebang, kKeeper, true, refusal(runnable), false},
      {windows, kKeeper, true, refusal(runnable), false},
  };
  for (const auto& c : cases) {
    files.opened.clear();
    EXPECT_EQ(call("downloads.open", {id.at(c.file.string())}, c.extension, c.gesture), c.reply) << c.file;
    // The reply alone would not do: a refused call must also leave the desktop untouched, and the
    // allowed one must open exactly this file.
    EXPECT_EQ(files.opened, c.opens ? std::vector<std::string>{c.file.string()} : std::vector<std::string>{}) << c.file;
  }
  // Ids that name no record do nothing: none, zero, past the end, a number as text.
  files.opened.clear();
  // Seven records exist, with ids 1 to 7, so 99 is past the end. The text "1" and the number 1.5
  // must not be turned into 1, which is a real record. Permission and gesture are given, so only
  // the id can stop the call.
  for (const json& args : {json::array(), json{0}, json{99}, json{"1"}, json{1.5}})
    EXPECT_EQ(call("downloads.open", args, kKeeper, true), value(nullptr)) << args.dump();
  EXPECT_TRUE(files.opened.empty());
  // Showing a file in its folder runs nothing: it needs no more than the namespace.
  EXPECT_EQ(call("downloads.show", {id.at(launcher.string())}, kBare), value(nullptr));
  EXPECT_EQ(files.revealed, std::vector<std::string>{launcher.string()});
}

TEST_F(ExtensionCalls, BrowsingDataRemovalAsksTheStoreForTheKindsSinceATimeOrForSites) {
  using K = SiteDataRemover::Kind;
  const unsigned cache = K::diskCache | K::memoryCache | K::fetchCache;
  using Asked = FakeRemover::Asked;
  // An empty host list is not the same as no list: it asks for removal for no site at all, where
  // std::nullopt stands for removal by time.
  const std::vector<std::string> none;
  struct Case {
    std::string api;
    json args;
    // What the store must have been asked, in order. Empty means it was not asked, which holds for
    // kinds it does not keep and for a malformed choice of kinds; the extension still hears
    // success. Times come in milliseconds and go on in seconds, so 5000 becomes 5.0, while the
    // text "5000" counts as 0. Origins lose scheme and port and displace the time. A kind is taken
    // only if its value is true, so "yes" is left out.
    std::vector<Asked> asked;
  } cases[] = {
      {"browsingData.removeCookies", {{{"since", 0}}}, {{K::cookies, 0.0, std::nullopt}}},
      {"browsingData.removeCookies", json::array(), {{K::cookies, 0.0, std::nullopt}}},
      {"browsingData.remove", {{{"since", 5000}}, {{"cache", true}, {"history", true}}}, {{cache, 5.0, std::nullopt}}},
      {"browsingData.remove", {{{"since", "5000"}}, {{"cookies", true}, {"cache", false}, {"indexedDB", "yes"}}},
       {{K::cookies, 0.0, std::nullopt}}},
      {"browsingData.removeLocalStorage", json::array(), {{K::localStorage | K::sessionStorage, 0.0, std::nullopt}}},
      {"browsingData.removeCache", json::array(), {{cache, 0.0, std::nullopt}}},
      {"browsingData.removeCacheStorage", json::array(), {{K::fetchCache, 0.0, std::nullopt}}},
      {"browsingData.removeAppcache", json::array(), {{K::appCache, 0.0, std::nullopt}}},
      {"browsingData.removeIndexedDB", json::array(), {{K::indexedDB, 0.0, std::nullopt}}},
      {"browsingData.removeServiceWorkers", json::array(), {{K::serviceWorkers, 0.0, std::nullopt}}},
      {"browsingData.removeWebSQL", json::array(), {{K::webSQL, 0.0, std::nullopt}}},
      {"browsingData.removeFileSystems", json::array(), {{K::fileSystems, 0.0, std::nullopt}}},
      {"browsingData.remove",
       {{{"since", 5000}, {"origins", {"https://www.example.com:8443", "http://127.0.0.1:8080"}}},
        {{"cookies", true}, {"history", true}}},
       {{K::cookies, std::nullopt, std::vector<std::string>{"www.example.com", "127.0.0.1"}}}},
      {"browsingData.remove", {{{"origins", {"not an origin"}}}, {{"cookies", true}}}, {{K::cookies, std::nullopt, none}}},
      {"browsingData.remove", {{{"origins", {5}}}, {{"cookies", true}}}, {{K::cookies, 0.0, std::nullopt}}},
      {"browsingData.removePasswords", json::array(), {}},
      {"browsingData.removeDownloads", json::array(), {}},
      {"browsingData.removeFormData", json::array(), {}},
      {"browsingData.removeSomethingNew", json::array(), {}},
      {"browsingData.remove", {json::object(), "not a dictionary"}, {}},
  };
  for (const auto& c : cases) {
    remover.asked.clear();
    EXPECT_EQ(call(c.api, c.args), value(nullptr)) << c.api << " " << c.args.dump();
    EXPECT_EQ(remover.asked, c.asked) << c.api << " " << c.args.dump();
  }
  EXPECT_EQ(call("browsingData.removeCookies", json::array(), kBare),
            refusal("The extension never asked for \u201c" "browsingData\u201d"));
  const json settings = call("browsingData.settings")["value"];
  EXPECT_EQ(settings["options"], json({{"since", 0}}));
  EXPECT_EQ(settings["dataToRemove"], json::object());
  EXPECT_EQ(settings["dataRemovalPermitted"].size(), 10u);
  EXPECT_EQ(settings["dataRemovalPermitted"]["webSQL"], true);
}

TEST_F(ExtensionCalls, HistoryGoesSinceTheTimeOnceTheStoreHasFinishedAndNeverForSites) {
  const double now = clock.wallNow();
  history->absorb("https://old.test/page", "Old", 1, now - 100);
  history->absorb("https://new.test/page", "New", 1, now - 10);
  history->absorb("https://hidden.test", "", 1, now - 5);  // the history panel does not list it
  ASSERT_EQ(history->visits().size(), 3u);
  // Extensions give milliseconds, the history keeps seconds. The limit of 50 seconds ago falls
  // between the old visit at 100 and the two newer ones at 10 and 5.
  const json since = {{"since", (now - 50) * 1000}};

  // Since 0 would cover all three visits, so only the presence of origins can be what keeps them.
  call("browsingData.remove", {{{"origins", {"https://new.test"}}, {"since", 0}}, {{"history", true}, {"cookies", true}}});
  EXPECT_EQ(history->visits().size(), 3u);

  remover.hold = true;
  EXPECT_EQ(call("browsingData.remove", {since, {{"cache", true}, {"history", true}}}), "no reply");
  // Nothing may go from the history while the store still works; it is cleared from the store's
  // completion callback.
  EXPECT_EQ(history->visits().size(), 3u);
  ASSERT_EQ(remover.held.size(), 1u);
  remover.held[0]();
  // Read through latest, because call() returned its copy before this answer came.
  EXPECT_EQ(*latest, value(nullptr));
  std::vector<std::string> left;
  for (const auto& [key, visit] : history->visits()) left.push_back(visit.url);
  // The hidden visit went along with the new one: removal goes by time and not by what the panel
  // lists.
  EXPECT_EQ(left, std::vector<std::string>{"https://old.test/page"});

  remover.hold = false;
  EXPECT_EQ(call("browsingData.removeHistory", {{{"since", 0}}}), value(nullptr));
  EXPECT_TRUE(history->visits().empty());
}

// The direction matters: a record of a parent name matches a host beneath it, but not the other
// way round. The match needs a whole label, so "badexample.com" is not under "example.com", and an
// empty name matches nothing, not even an empty host.
TEST(SiteDataRecords, ARecordBelongsToAHostAtOrUnderItsName) {
  struct Case {
    const char* record;
    std::vector<std::string> hosts;
    bool matches;
  } cases[] = {
      {"example.com", {"example.com"}, true},
      {"example.com", {"www.example.com"}, true},
      {"example.com", {"a.b.example.com"}, true},
      {"example.com", {"badexample.com"}, false},
      {"www.example.com", {"example.com"}, false},
      {"127.0.0.1", {"127.0.0.1"}, true},
      {"", {""}, false},
      {"example.com", {}, false},
      {"other.org", {"x.test", "other.org"}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(SiteDataRemover::matches(c.record, c.hosts), c.matches) << c.record;
}

// Three outcomes are kept apart: no value when no usable name was asked for, an empty string when
// one was asked for but is refused, and otherwise the last part. A ".." anywhere in the path
// refuses it, a "." in the middle does not, and "..." is an ordinary name.
TEST(DownloadNames, OnlyTheLastPartOfAnAskedNameIsKept) {
  struct Case {
    json options;
    std::optional<std::string> name;
  } cases[] = {
      {json::object(), std::nullopt},
      {{{"filename", 5}}, std::nullopt},
      {{{"filename", ""}}, std::nullopt},
      {{{"filename", "report.txt"}}, "report.txt"},
      {{{"filename", "folder/report.txt"}}, "report.txt"},
      {{{"filename", "/etc/passwd"}}, "passwd"},
      {{{"filename", "a/./b.txt"}}, "b.txt"},
      {{{"filename", "../x"}}, ""},
      {{{"filename", "a/.."}}, ""},
      {{{"filename", "."}}, ""},
      {{{"filename", "a/"}}, ""},
      {{{"filename", "..."}}, "..."},
  };
  for (const auto& c : cases) EXPECT_EQ(DownloadCalls::askedName(c.options), c.name) << c.options.dump();
}

}  // namespace tolva
