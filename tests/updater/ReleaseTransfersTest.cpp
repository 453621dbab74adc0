/*
 * Runs feed checks and installs against local servers and looks at which failure comes back. A
 * fetch gets the feed and the signature stored beside it under the same address plus ".sig",
 * checks the signature, then parses. Results arrive through callbacks, so the tests turn the event
 * loop until one has come. The exception is an install refused at the start, which answers before
 * the call returns.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "FloodServer.h"
#include "ReleaseKit.h"
#include "TempDir.h"
#include "TestLoop.h"
#include "TestServer.h"
#include "updater/ReleaseTransfers.h"

using nlohmann::json;
using tolva::InstalledCopy;
using tolva::Release;
using tolva::ReleaseTransfers;
using tolva::Updater;
using Failure = tolva::Updater::Failure;
namespace fs = std::filesystem;
using tolva::test::FloodServer;
using tolva::test::ReleaseKit;
using tolva::test::TempDir;
using tolva::test::TestLoop;
using tolva::test::TestServer;

namespace {

// The feed as fetched from a server: only a document with the release key's signature beside it counts.
TEST(ReleaseTransfers, OnlyAFeedSignedByTheReleaseKeyCounts) {
  const auto keys = ReleaseKit::makeKeys();
  const auto other = ReleaseKit::makeKeys();
  TestServer server;
  const std::string feed = json{{"version", "0.2.0"},
                                {"build", 2},
                                {"url", server.url("/a.tar")},
                                {"dmg", server.url("/get")},
                                {"sha256", std::string(64, 'a')}}
                               .dump();
  struct Case {
    const char* what;
    std::string body;
    std::optional<std::string> signature;  // nothing: no signature file
    std::optional<Failure> failure;        // nothing: the feed counts
  };
  // The changed document holds the same JSON values with other spacing, which shows that the
  // signature covers bytes and not meaning. The signed "[1,2]" passes the signature check and
  // fails only at parsing, hence its different failure. An empty body means that nothing is served
  // at that address.
  const Case cases[] = {
      {"signed", feed, ReleaseKit::sign(keys, feed), std::nullopt},
      {"no signature", feed, std::nullopt, Failure::unsignedFeed},
      {"signed by another key", feed, ReleaseKit::sign(other, feed), Failure::unsignedFeed},
      {"changed after signing", json::parse(feed).dump(2) + " ", ReleaseKit::sign(keys, feed), Failure::unsignedFeed},
      {"a signed document that is no feed", "[1,2]", ReleaseKit::sign(keys, "[1,2]"), Failure::unreadableFeed},
      {"no feed at the address", "", std::nullopt, Failure::unreachable},
  };
  int index = 0;
  for (const auto& c : cases) {
    // Every case gets its own path, so a file left on the server by an earlier case cannot answer
    // for a later one.
    const std::string path = "/feed" + std::to_string(index++) + ".json";
    if (!c.body.empty()) server.file(path, "application/json", c.body);
    if (c.signature) server.file(path + ".sig", "application/octet-stream", *c.signature);
    // Fetching needs no installed copy, so an empty one will do. The flag allows plain http, which
    // the test server speaks.
    ReleaseTransfers transfers({server.url(path), keys.publicPem, true}, InstalledCopy{});
    bool answered = false;
    std::optional<Release> release;
    std::optional<Failure> failure;
    transfers.fetch([&](const Updater::Checked& checked) {
      answered = true;
      if (checked.ok())
        release = *checked;
      else
        failure = checked.error();
    });
    // Stops the test on a timeout, because the checks below would otherwise read results that were
    // never set.
    ASSERT_TRUE(TestLoop::runUntil([&] { return answered; }, 30)) << c.what;
    EXPECT_EQ(release.has_value(), !c.failure) << c.what;
    EXPECT_EQ(failure, c.failure) << c.what;
    if (release) {
      EXPECT_EQ(release->build, 2);
    }
  }
}

// A server that sends more than a feed, a signature or the archive the signed feed describes can be is cut
// off at that bound and said to have done so, whether its body never ends or states a size past the bound.
TEST(ReleaseTransfers, EveryTransferStopsAtWhatItCanBe) {
  const auto keys = ReleaseKit::makeKeys();
  FloodServer server;
  const std::string feed = json{{"version", "0.2.0"},
                                {"build", 2},
                                {"url", server.url("/a.tar")},
                                {"dmg", server.url("/get")},
                                {"length", 1000}}
                               .dump();
  using Kind = FloodServer::Kind;
  // A chunked body states no size beforehand, so the limit can only be noticed by counting the
  // bytes as they arrive.
  const FloodServer::Route endless{Kind::endlessChunked, "", 0};
  // This is 53687091200 bytes. The cast comes before the shift because the value does not fit in
  // 32 bits.
  const FloodServer::Route fiftyGigabytes{Kind::endlessUnderLength, "", std::int64_t(50) << 30};
  const FloodServer::Route goodFeed{Kind::plain, feed, 0};
  const FloodServer::Route goodSignature{Kind::plain, ReleaseKit::sign(keys, feed), 0};
  // The half that is not under test is a good one, so the oversized failure can only come from the
  // other. A good feed is needed in the last two rows for the signature to be what fails.
  const struct {
    const char* what;
    FloodServer::Route feed, signature;
  } feeds[] = {
      {"an endless feed", endless, goodSignature},
      {"a feed of 50 GB", fiftyGigabytes, goodSignature},
      {"an endless signature after a good feed", goodFeed, endless},
      {"a signature of 50 GB after a good feed", goodFeed, fiftyGigabytes},
  };
  int index = 0;
  for (const auto& c : feeds) {
    SCOPED_TRACE(c.what);
    const std::string path = "/feed" + std::to_string(index++) + ".json";
    server.route(path, c.feed);
    server.route(path + ".sig", c.signature);
    ReleaseTransfers transfers({server.url(path), keys.publicPem, true}, InstalledCopy{});
    std::optional<Updater::Checked> checked;
    transfers.fetch([&](const Updater::Checked& found) { checked = found; });
    ASSERT_TRUE(TestLoop::runUntil([&] { return checked.has_value(); }, 60));
    ASSERT_FALSE(checked->ok());
    EXPECT_EQ(checked->error(), Failure::oversized);
  }

  // The archive: no more than the length the signed feed states.
  TempDir dir;
  // Installing begins only from a folder that is recognised as an installed copy. Without this
  // folder and its release.json the install would end as not placed, before any transfer.
  fs::create_directories(dir / "opt" / "tolva");
  ReleaseKit::writeFile(dir / "opt" / "tolva" / "release.json",
                        json{{"id", "app.tolva.browser"}, {"version", "0.1.0"}, {"build", 1}}.dump());
  // The last archive is a single byte over the stated 1000, so the limit is exact and not rounded
  // up to some block size.
  const struct {
    const char* what;
    FloodServer::Route archive;
  } archives[] = {
      {"an endless archive", endless},
      {"an archive of 50 GB", fiftyGigabytes},
      {"an archive larger than stated", {Kind::plain, std::string(1001, 'a'), 0}},
  };
  for (const auto& c : archives) {
    SCOPED_TRACE(c.what);
    const std::string path = "/archive" + std::to_string(index++) + ".tar";
    server.route(path, c.archive);
    // Neither this signature nor the hash in the release below fits the archive. Getting the
    // oversized failure anyway shows that the size limit strikes before either of them decides.
    server.route(path + ".sig", {Kind::plain, "signature", 0});
    ReleaseTransfers transfers({server.url("/feed.json"), keys.publicPem, true},
                               InstalledCopy::at(dir / "opt" / "tolva"));
    // The fields are given by position: the 1000 is the length that limits the archive. The
    // release is handed over directly, so no feed has to be served at the address above.
    Release release{"0.2.0", 2, server.url(path), server.url("/get"), std::string(64, 'a'), 1000, std::nullopt,
                    std::nullopt};
    // The outer optional tells whether the callback has come, the inner one which failure it
    // brought. A successful install would thus be an answer holding nothing, distinct from no
    // answer at all.
    std::optional<std::optional<Failure>> done;
    transfers.install(release, nullptr, [&](const tolva::Result<void, Failure>& installed) {
      done = installed.ok() ? std::nullopt : std::optional(installed.error());
    });
    ASSERT_TRUE(TestLoop::runUntil([&] { return done.has_value(); }, 60));
    EXPECT_EQ(*done, Failure::oversized);
  }
}

// Plain http is taken only when the test run's own feed allows it.
TEST(ReleaseTransfers, HttpAddressesNeedTheTestRunsOwnFeed) {
  const auto keys = ReleaseKit::makeKeys();
  TestServer server;
  const std::string feed = json{{"version", "0.2.0"}, {"build", 2}, {"url", server.url("/a.tar")}, {"dmg", server.url("/get")}}.dump();
  server.file("/appcast.json", "application/json", feed);
  server.file("/appcast.json.sig", "application/octet-stream", ReleaseKit::sign(keys, feed));
  // The feed and its valid signature stay the same in both rounds, so the flag alone decides.
  // Neither hash nor length is in this feed, and it still counts when http is allowed.
  for (bool allowHttp : {true, false}) {
    ReleaseTransfers transfers({server.url("/appcast.json"), keys.publicPem, allowHttp}, InstalledCopy{});
    bool answered = false;
    std::optional<Release> found;
    transfers.fetch([&](const Updater::Checked& checked) {
      answered = true;
      found = checked.ok() ? *checked : std::nullopt;
    });
    ASSERT_TRUE(TestLoop::runUntil([&] { return answered; }, 30));
    EXPECT_EQ(found.has_value(), allowHttp);
  }
}

// A copy that is no install folder of its own refuses before anything is fetched.
TEST(ReleaseTransfers, ACopyThatIsNoInstallFolderFetchesNothing) {
  TempDir dir;
  TestServer server;
  // The archive is really served, so the hit count below would show a request if one were made.
  server.file("/a.tar", "application/x-tar", "x");
  ReleaseTransfers transfers({server.url("/appcast.json"), "", true}, InstalledCopy::at(dir / "nothing"));
  Release release{"0.2.0", 2, server.url("/a.tar"), server.url("/get"), std::string(64, 'a'), std::nullopt, std::nullopt};
  std::optional<std::optional<Updater::Failure>> done;
  transfers.install(release, nullptr, [&](const tolva::Result<void, Updater::Failure>& installed) {
    done = installed.ok() ? std::nullopt : std::optional(installed.error());
  });
  // The event loop is not run here: the refusal has to arrive inside the install call itself.
  // Callers must therefore be ready for the callback before that call returns.
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(*done, Updater::Failure::notPlaced);
  EXPECT_EQ(server.hits("/a.tar"), 0);
}

}  // namespace
