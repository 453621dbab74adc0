/*
 * These tests run store installs and updates from request to result against a local web server. A
 * package signed at run time goes from LocalStore through StorePackages to a StoreInstaller or
 * StoreUpdater, which hands a StoreArrival to FakeManager. FakeManager really moves the staging
 * folder, so a test can check the disk as well as records, toasts and log lines. Work finishes
 * while the loop runs, so a test connects to an ended signal before it starts anything and then
 * waits for it. Rigs share nothing but the signing key.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <fstream>

#include "CrxKit.h"
#include "TempDir.h"
#include "TestLoop.h"
#include "TestServer.h"
#include "core/Defaults.h"
#include "extensions/ExtensionStore.h"
#include "extensions/StoreInstaller.h"
#include "extensions/StorePackages.h"
#include "extensions/StoreUpdater.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using test::CrxKit;
using Finished = StoreInstallDelegate::Finished;

// Made on first use and kept for the whole run, so a test can take the id from the key before it
// has built any package, and both always match.
const CrxKit::Key& storeKey() {
  static const CrxKit::Key key = CrxKit::makeKey();
  return key;
}

// The manager's side as these tests need it: answers the question with a preset, moves the staging folder
// in and keeps what it was handed.
class FakeManager : public StoreInstallDelegate {
 public:
  // Looks only at the records, never at the disk, so pushing a record is enough to make an id
  // count as installed.
  bool isInstalled(const std::string& id) const override {
    for (const auto& record : records)
      if (record.id == id) return true;
    return false;
  }
  // Accepts every folder and creates nothing; the path is kept so that a test can compare it with
  // the staging folder that arrives later.
  Result<void> prepare(const fs::path& staging) override {
    prepared.push_back(staging);
    return {};
  }
  // Calls done exactly once on every path, and before it returns. The arrival is noted before
  // anything is decided, so declined and failed ones can be inspected too.
  void finish(StoreArrival arrival, std::function<void(Finished, std::string)> done) override {
    arrivals.push_back(arrival);
    std::error_code ec;
    // The preset counts only when the arrival asks; with ask false, a preset of false is ignored.
    // Removing the staging folder here is what leaves the extensions folder empty after a decline.
    if (arrival.ask && !answer) {
      fs::remove_all(arrival.staging, ec);
      return done(Finished::declined, {});
    }
    // An update finds the old folder still in place, and a rename cannot replace a directory that
    // has content, so it goes first. The rename sets ec anew, so the check below sees the rename's
    // outcome alone.
    fs::remove_all(arrival.folder, ec);
    fs::rename(arrival.staging, arrival.folder, ec);
    if (ec) return done(Finished::failed, ec.message());
    // Both outcomes go on to write the record: files that were moved in count as installed even if
    // the engine does not start them.
    const Finished how = starts ? Finished::installed : Finished::notStarted;
    // An update changes the existing record in place, which keeps one record per id; the name
    // stays as first recorded.
    for (auto& record : records)
      if (record.id == arrival.id) {
        record.version = arrival.version;
        record.permissions = arrival.permissions;
        return done(how, {});
      }
    records.push_back({arrival.id, arrival.name, arrival.version, arrival.permissions});
    done(how, {});
  }
  std::vector<Record> storeRecords() const override { return records; }
  void announce(const std::string& text) override { toasts.push_back(text); }
  void log(const std::string& line) override { logged.push_back(line); }

  // The preset reply to the question, read only for arrivals with ask set.
  bool answer = true;
  bool starts = true;  // whether the engine starts what was moved in
  std::vector<Record> records;
  std::vector<fs::path> prepared;
  std::vector<StoreArrival> arrivals;
  std::vector<std::string> toasts;
  std::vector<std::string> logged;
};

// A local store: packages by id at the service's path, and update answers.
struct LocalStore {
  test::TestServer server;
  std::map<std::string, std::string> packages;   // id → CRX3
  // Independent of the version inside the package, so a test can announce 2.0 and deliver 0.5.
  std::map<std::string, std::string> offered;    // id → version named in the update answer
  // Counts package requests, including those that end in 404, but not update checks.
  int packageRequests = 0;

  LocalStore() {
    // One path serves both kinds of request, told apart by the response parameter. The handler
    // keeps a pointer to this object, so a LocalStore must not be copied or moved once built.
    server.handle("/service/update2/crx", [this](const test::TestServer::Request& request) {
      test::TestServer::Reply reply;
      for (const auto& [id, version] : offered)
        if (request.query.find("response=updatecheck") != std::string::npos && request.query.find(id) != std::string::npos) {
          reply.contentType = "text/xml";
          // The codebase names a host other than this server. The update tests still count one
          // package request here, so the download goes to the service address and not to the
          // codebase.
          reply.body = "<?xml version=\"1.0\"?><gupdate><app appid=\"" + id + "\"><updatecheck status=\"ok\" version=\"" +
                       version + "\" codebase=\"https://elsewhere.test/x.crx\"/></app></gupdate>";
          return reply;
        }
      // The query is matched as sent. The values inside the x parameter are percent-encoded, so
      // their equals sign appears as %3D.
      if (request.query.find("response=redirect") != std::string::npos &&
          request.query.find("installsource%3Dondemand") != std::string::npos) {
        ++packageRequests;
        for (const auto& [id, package] : packages)
          if (request.query.find("x=id%3D" + id) != std::string::npos) {
            reply.contentType = "application/x-chrome-extension";
            reply.body = package;
            return reply;
          }
      }
      // Reached for an id with no package, and for an update check when nothing is offered.
      reply.status = 404;
      return reply;
    });
  }
  StoreService service() const { return StoreService(server.url("/service/update2/crx")); }
};

// Members are built in the order they are declared: packages needs dir and store, and installer
// needs manager and packages. Moving one above what it uses would hand out an object that does not
// exist yet.
struct StoreRig {
  test::TempDir dir;
  LocalStore store;
  FakeManager manager;
  StorePackages packages{ExtensionsFolder(dir / "Extensions"), store.service()};
  // The true marks a test run, in which the caller's ask value is kept.
  StoreInstaller installer{manager, packages, true, "en"};
  std::vector<std::pair<std::string, std::string>> ended;
  StoreRig() {
    installer.ended.connect([this](const std::string& id, const std::string& text) { ended.emplace_back(id, text); });
  }
  // Counts the ends seen before starting, so it can be used repeatedly and still works if the end
  // comes during install() itself. False means the install was refused at once or the wait gave
  // up.
  bool installAndWait(const std::string& text, bool ask) {
    const auto before = ended.size();
    if (!installer.install(text, ask)) return false;
    return test::TestLoop::runUntil([&] { return ended.size() > before; });
  }
  // Lists every name, so a leftover staging folder shows up too. A folder that was never created
  // gives an empty list, because the error code makes the loop end at once.
  std::vector<fs::path> extensionsFolder() const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(dir / "Extensions", ec)) out.push_back(item.path().filename());
    return out;
  }
};

TEST(StoreInstall, AStorePackageArrivesCheckedUnpackedAndHandedToTheManager) {
  StoreRig rig;
  const std::string id = storeKey().id();
  rig.store.packages[id] = CrxKit::package(CrxKit::extensionZip("Sample", "1.2", {"storage", "tabs", "history"}), storeKey());
  // The signal carries no value, so the state is read at each change. Exactly two changes are
  // expected: to the id, then back to none.
  std::vector<std::optional<std::string>> busy;
  rig.installer.busyChanged.connect([&] { busy.push_back(rig.installer.busy()); });

  ASSERT_TRUE(rig.installAndWait("https://chromewebstore.google.com/detail/sample/" + id, false));
  EXPECT_EQ(busy, (std::vector<std::optional<std::string>>{id, std::nullopt}));
  ASSERT_EQ(rig.manager.arrivals.size(), 1u);
  const auto& arrival = rig.manager.arrivals[0];
  EXPECT_EQ(arrival.name, "Sample");
  EXPECT_EQ(arrival.version, "1.2");
  EXPECT_FALSE(arrival.ask);  // a test run's own choice
  // The list arrives sorted, not in the manifest's order, and holds varnel:history beside the
  // three permissions given to the zip.
  EXPECT_EQ(arrival.permissions, (std::vector<std::string>{"history", "storage", "tabs", "varnel:history"}));
  EXPECT_EQ(arrival.question.title, "Add “Sample” to Tolva?");
  // Staging lies beside the final folder, which keeps the move a plain rename within one file
  // system.
  EXPECT_EQ(arrival.staging, rig.dir / "Extensions" / (".staging-" + id));
  EXPECT_EQ(rig.manager.prepared, std::vector<fs::path>{arrival.staging});
  EXPECT_TRUE(fs::is_regular_file(rig.dir / "Extensions" / id / "manifest.json"));
  EXPECT_EQ(rig.extensionsFolder(), std::vector<fs::path>{id});
  EXPECT_EQ(rig.manager.toasts, std::vector<std::string>{"Sample is installed"});

  // Installed now: the same id again is refused at once, and nothing is fetched.
  const int fetched = rig.store.packageRequests;
  EXPECT_FALSE(rig.installer.install(id, false));
  EXPECT_EQ(rig.manager.toasts.back(), "Already installed");
  EXPECT_EQ(rig.store.packageRequests, fetched);
}

// Recorded and in place even when the engine will not start it, and the person is told which of the two.
TEST(StoreInstall, AnExtensionTheEngineCannotStartIsStillInstalledAndSaysSo) {
  StoreRig rig;
  // Makes finish() answer notStarted after it has moved the folder and written the record.
  rig.manager.starts = false;
  const std::string id = storeKey().id();
  rig.store.packages[id] = CrxKit::package(CrxKit::extensionZip("Sample", "1.2", {"storage"}), storeKey());
  ASSERT_TRUE(rig.installAndWait(id, false));
  ASSERT_EQ(rig.manager.records.size(), 1u);
  EXPECT_TRUE(fs::is_regular_file(rig.dir / "Extensions" / id / "manifest.json"));
  EXPECT_EQ(rig.manager.toasts, std::vector<std::string>{"Sample is installed, but WebKit couldn't start it"});
  EXPECT_EQ(rig.installer.busy(), std::nullopt);
}

TEST(StoreInstall, RefusedPackagesLeaveNothingBehind) {
  const std::string id = storeKey().id();
  const std::string good = CrxKit::package(CrxKit::extensionZip("Sample", "1.0"), storeKey());
  std::string tampered = good;
  // Flips one bit near the end. A CRX3 file has its header first and the zip last, so the change
  // falls in the zip, which the signature covers.
  tampered[tampered.size() - 40] ^= 0x01;
  const auto other = CrxKit::makeKey();
  // A manifest's key field holds a public key as base64 text. The encoder returns memory the
  // caller must free, so it is copied into a string first.
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(other.der.data()), other.der.size());
  const std::string otherKeyText = encoded;
  g_free(encoded);
  struct Case {
    const char* name;
    std::optional<std::string> package;  // none: the store has nothing (404)
    std::string toast;
  };
  // The second package carries the expected id but lists only the other key, which gives a
  // different id. The manifest key case is the reverse: the signing is right and the contents
  // disagree.
  const std::vector<Case> cases = {
      {"a changed byte", tampered, "The extension's signature doesn't hold up"},
      {"signed by another key", CrxKit::package(CrxKit::extensionZip("Sample", "1.0"), id, {{&other, false}}),
       "The extension's signature doesn't hold up"},
      {"not a package", std::string("<html>sign in</html>"), "What came back isn't a Chrome extension"},
      {"an empty answer", std::string(), "The Chrome Web Store has nothing for that id — it may have been taken down, or only exist for old versions of Chrome"},
      {"not in the store", std::nullopt, "The Chrome Web Store answered 404"},
      // Well signed, but the manifest's key makes it another extension.
      {"a manifest key of another extension",
       CrxKit::package(CrxKit::zip({{"manifest.json", R"({"manifest_version":3,"name":"S","version":"1","key":")" +
                                                          otherKeyText + "\"}"}}),
                       storeKey()),
       "The extension's signature doesn't hold up"},
      {"a manifest that does not read",
       CrxKit::package(CrxKit::zip({{"manifest.json", "{not json"}}), storeKey()), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreRig rig;
    if (c.package) rig.store.packages[id] = *c.package;
    // The install starts in every case, since these faults show only once the store has answered.
    ASSERT_TRUE(rig.installAndWait(id, false));
    ASSERT_EQ(rig.manager.toasts.size(), 1u);
    // An empty expectation: the engine's own words about the manifest, whatever they are.
    if (!c.toast.empty()) {
      EXPECT_EQ(rig.manager.toasts[0], c.toast);
    }
    EXPECT_FALSE(rig.manager.toasts[0].empty());
    // Checks come before the handover, so the manager never hears of a refused package.
    EXPECT_TRUE(rig.manager.arrivals.empty());
    EXPECT_EQ(rig.extensionsFolder(), std::vector<fs::path>{});
    // Both the installer and the packages must let go of the id, or a later try would be turned
    // away as already running.
    EXPECT_FALSE(rig.installer.busy());
    EXPECT_FALSE(rig.packages.busy(id));
  }
}

TEST(StoreInstall, DeclinedAndOverlappingInstallsInstallNothing) {
  StoreRig rig;
  const std::string id = storeKey().id();
  rig.store.packages[id] = CrxKit::package(CrxKit::extensionZip("Sample", "1.0"), storeKey());
  rig.manager.answer = false;

  // A second install of the id while the first runs is refused without touching the first.
  ASSERT_TRUE(rig.installer.install(id, true));
  // The loop has not run since the first call, so that install is still under way here.
  EXPECT_FALSE(rig.installer.install(id, true));
  EXPECT_EQ(rig.manager.toasts, std::vector<std::string>{"That extension is being installed already"});
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return !rig.ended.empty(); }));

  ASSERT_EQ(rig.manager.arrivals.size(), 1u);
  EXPECT_TRUE(rig.manager.arrivals[0].ask);
  // A decline still ends the install, with an empty text, so whoever waits for the end is
  // released.
  EXPECT_EQ(rig.ended.back(), (std::pair<std::string, std::string>{id, ""}));
  EXPECT_EQ(rig.manager.toasts.size(), 1u);  // declining shows nothing
  EXPECT_EQ(rig.extensionsFolder(), std::vector<fs::path>{});
  EXPECT_TRUE(rig.manager.records.empty());

  // No id at all.
  EXPECT_FALSE(rig.installer.install("https://example.test/not-an-extension", false));
  EXPECT_EQ(rig.manager.toasts.back(), "That isn't a Chrome Web Store link or extension id");
}

TEST(StoreInstall, OutsideATestRunAPersonIsAlwaysAsked) {
  StoreRig rig;
  // Shares the rig's manager and packages but is not a test run, so the false passed to install()
  // below is overridden and the arrival asks.
  StoreInstaller person{rig.manager, rig.packages, false, "en"};
  bool ended = false;
  person.ended.connect([&](const std::string&, const std::string&) { ended = true; });
  const std::string id = storeKey().id();
  rig.store.packages[id] = CrxKit::package(CrxKit::extensionZip("Sample", "1.0"), storeKey());
  ASSERT_TRUE(person.install(id, false));
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return ended; }));
  ASSERT_EQ(rig.manager.arrivals.size(), 1u);
  EXPECT_TRUE(rig.manager.arrivals[0].ask);
}

// With a cap of 1000, the 100-byte file arrives whole. The 5000-byte file is given up and its body
// comes back empty, not cut off at 1000.
TEST(StoreTransfer, DownloadsOverTheirCapAreGivenUp) {
  test::TestServer server;
  server.file("/small", "application/octet-stream", std::string(100, 'a'));
  server.file("/large", "application/octet-stream", std::string(5000, 'a'));
  StoreTransfer transfer;
  struct Case {
    const char* path;
    bool tooLarge;
    std::size_t bytes;
  };
  for (const auto& c : std::vector<Case>{{"/small", false, 100}, {"/large", true, 0}}) {
    SCOPED_TRACE(c.path);
    std::optional<StoreTransfer::Result> got;
    transfer.get(server.url(c.path), 1000, [&](StoreTransfer::Result result) { got = std::move(result); });
    // The callback writes to got by reference, so the wait must finish before this turn of the
    // loop ends.
    ASSERT_TRUE(test::TestLoop::runUntil([&] { return got.has_value(); }));
    EXPECT_EQ(got->tooLarge, c.tooLarge);
    EXPECT_EQ(got->body.size(), c.bytes);
  }
  // A status of 200 does not rescue an oversized download; it is refused as tooLarge.
  const auto judged = StorePackages::judgeDownload({true, true, 200, {}, {}});
  ASSERT_FALSE(judged);
  EXPECT_EQ(judged.error().kind, CrxRefusal::Kind::tooLarge);
}

// Store updates: the recorded extension is at 1.0 with storage; the store offers other versions.
TEST(StoreUpdate, ANewerVersionIsHandedOverAndAsksOnlyWhenItWantsMore) {
  const std::string id = storeKey().id();
  struct Case {
    const char* name;
    std::string offered;
    std::vector<std::string> permissions;  // of the offered package
    bool applied;
    bool asks;
  };
  // Versions compare part by part, with missing parts as zero: 1.0.1 is newer than 1.0, while
  // 1.0.0 equals it. Only a permission absent from the record leads to a question, so tabs asks
  // and dropping storage does not.
  const std::vector<Case> cases = {
      {"newer, same permissions", "1.1", {"storage"}, true, false},
      {"newer, fewer permissions", "2.0", {}, true, false},
      {"newer, more permissions", "1.0.1", {"storage", "tabs"}, true, true},
      {"the same version", "1.0", {"storage"}, false, false},
      {"the same version written longer", "1.0.0", {"storage"}, false, false},
      {"older", "0.9", {"storage"}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreRig rig;
    // Sets up an installed extension by hand, both record and folder, so that the update has
    // something to replace.
    rig.manager.records.push_back({id, "Sample", "1.0", {"storage"}});
    fs::create_directories(rig.dir / "Extensions" / id);
    std::ofstream(rig.dir / "Extensions" / id / "manifest.json") << R"({"manifest_version":3,"name":"Sample","version":"1.0"})";
    rig.store.offered[id] = c.offered;
    rig.store.packages[id] = CrxKit::package(CrxKit::extensionZip("Sample", c.offered, c.permissions), storeKey());
    StoreUpdater updater(rig.manager, rig.packages, "en");
    std::optional<bool> applied;
    updater.ended.connect([&](const std::string&, bool done) { applied = done; });

    // A fresh file in the rig's own folder, so no stamp of an earlier check can hold this one
    // back. The time is passed in, which spares the test any waiting.
    Defaults defaults(rig.dir / "defaults.json");
    ASSERT_TRUE(updater.checkForUpdates(defaults, 1e9));
    ASSERT_TRUE(test::TestLoop::runUntil([&] { return applied.has_value(); }));
    EXPECT_EQ(*applied, c.applied);
    EXPECT_EQ(rig.manager.logged, std::vector<std::string>{});
    // A version that is not newer stops at the update answer: no package is fetched, nothing is
    // logged, and ended still fires with false.
    EXPECT_EQ(rig.store.packageRequests, c.applied ? 1 : 0);
    ASSERT_EQ(rig.manager.arrivals.size(), c.applied ? 1u : 0u);
    if (c.applied) {
      EXPECT_TRUE(rig.manager.arrivals[0].update);
      EXPECT_EQ(rig.manager.arrivals[0].ask, c.asks);
      EXPECT_EQ(rig.manager.records[0].version, c.offered);
    } else {
      EXPECT_EQ(rig.manager.records[0].version, "1.0");
    }
    EXPECT_TRUE(rig.manager.toasts.empty());  // updates never show anything
    // The stamp is written once, so a second check right after does nothing.
    EXPECT_FALSE(updater.checkForUpdates(defaults, 1e9 + 10));
  }
}

TEST(StoreUpdate, APackageNotNewerThanItsAnnouncementIsRefusedAndLogged) {
  StoreRig rig;
  const std::string id = storeKey().id();
  rig.manager.records.push_back({id, "Sample", "1.0", {}});
  // The record says 1.0, the announcement 2.0 and the package itself 0.5. The package is signed
  // with the right key, so it is its own version that stops the update.
  rig.store.offered[id] = "2.0";
  rig.store.packages[id] = CrxKit::package(CrxKit::extensionZip("Sample", "0.5"), storeKey());
  StoreUpdater updater(rig.manager, rig.packages, "en");
  std::optional<bool> applied;
  updater.ended.connect([&](const std::string&, bool done) { applied = done; });
  updater.update(rig.manager.records[0]);
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return applied.has_value(); }));
  EXPECT_FALSE(*applied);
  EXPECT_TRUE(rig.manager.arrivals.empty());
  ASSERT_EQ(rig.manager.logged.size(), 1u);
  // Searching backwards from position 0 finds the text only at the very start, so this checks the
  // prefix and leaves the reason after it open.
  EXPECT_EQ(rig.manager.logged[0].rfind("Extensions: update of " + id + " failed: ", 0), 0u);
  EXPECT_EQ(rig.extensionsFolder(), std::vector<fs::path>{});
}

TEST(ExtensionStore, TakesTheStoreAddressesFromTheSettings) {
  test::TempDir dir;
  Defaults settings(dir / "defaults.json");
  FakeManager manager;
  const ExtensionsFolder folder(dir / "Extensions");
  const std::string local = "http://127.0.0.1:8123/service/update2/crx";
  settings.set(StoreService::addressSetting, local);
  settings.set(StoreRelay::hostSetting, "127.0.0.1:8123");
  struct Case {
    bool testRun;
    std::string address;
  };
  // The stored service address counts only in a test run; otherwise the default address is used
  // even though the setting is present. The relay's host setting is followed in both cases.
  for (const auto& c : std::vector<Case>{{true, local}, {false, StoreService::defaultAddress}}) {
    SCOPED_TRACE(c.testRun);
    ExtensionStore store(manager, folder, settings, c.testRun, "en");
    EXPECT_EQ(store.packages().service().address(), c.address);
    EXPECT_TRUE(store.relay().isStoreItem("http://127.0.0.1:8123/detail/x"));
  }
}

}  // namespace
}  // namespace tolva
