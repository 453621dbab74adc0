/*
 * Checks the extension store code by calling it directly with fixed texts, addresses and times. An
 * id is found in a link or a loose text, and the package and update addresses are built around it.
 * The answer to an update check is searched for a version, and versions are compared part by part.
 * The relay checks decide which pages count as store items and what a message from the page's
 * script may ask for. Each table of cases puts its input in a trace, so a failure names the row.
 */
#include <gtest/gtest.h>

#include "extensions/ExtensionVersion.h"
#include "extensions/StoreRelay.h"
#include "extensions/StoreService.h"

#include <nlohmann/json.hpp>
#include "extensions/StoreUpdater.h"

namespace tolva {
namespace {

// Thirty-two letters, a to p twice over: the length and alphabet that idIn accepts.
constexpr const char* id = "abcdefghijklmnopabcdefghijklmnop";

TEST(StoreService, FindsTheIdInLinksAndBareIds) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::string upper = "ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP";
  // The whole run of letters has to be the id. A digit, "/" or "?" after it ends the run, but one
  // more letter spoils it, even a "Z" outside a–p. Capitals come back lowered, and of two ids the
  // first wins.
  const std::vector<Case> cases = {
      {id, id},
      {std::string("https://chromewebstore.google.com/detail/some-name/") + id, id},
      {std::string("https://chrome.google.com/webstore/detail/") + id + "?hl=en", id},
      {upper, id},
      {std::string(id) + "1", id},
      {std::string(id) + "/", id},
      {std::string(id) + "?", id},
      {std::string(id) + "a", ""},  // 33 letters a–p
      {std::string("x") + id, ""},
      {std::string(id) + "Z", ""},
      {"abcdefghijklmnopabcdefghijklmnoq", ""},  // q breaks it
      {"abcdefghijklmnopabcdefghijklmno", ""},   // 31
      {"", ""},
      {std::string("first ") + id + " then " + "ponmlkjihgfedcbaponmlkjihgfedcba", id},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StoreService::idIn(c.text), c.expected);
  }
}

TEST(StoreService, AddressesCarryTheNestedQueryEncoded) {
  const StoreService service("https://store.test/service/update2/crx");
  // The value of x is a query of its own, so its "=" and "&" are written %3D and %26. Unencoded,
  // they would split off as parameters of the outer address.
  EXPECT_EQ(service.packageURL(id),
            std::string("https://store.test/service/update2/crx?response=redirect&prodversion=140.0.0.0&acceptformat=crx3&x=id%3D") +
                id + "%26installsource%3Dondemand%26uc");
  EXPECT_EQ(service.updateQueryURL(id, "1.2.3"),
            std::string("https://store.test/service/update2/crx?response=updatecheck&prodversion=140.0.0.0&acceptformat=crx3&x=id%3D") +
                id + "%26v%3D1.2.3%26uc");
  struct Case {
    const char* address;
    bool testRun;
    bool usable;
  };
  for (const auto& c : std::vector<Case>{{"https://store.test/service/update2/crx", false, true},
                                         {"http://127.0.0.1:8080/service/update2/crx", true, true},
                                         {"http://127.0.0.1:8080/service/update2/crx", false, false},
                                         {"http://store.test/service/update2/crx", true, false},
                                         {"https://store.test/crx?x=1", false, false},
                                         {"file:///etc/passwd", true, false}}) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(StoreService::usableAddress(c.address, c.testRun), c.usable);
  }
}

TEST(ExtensionVersion, ComparesDottedVersionsAsNumbers) {
  struct Case {
    const char* offered;
    const char* installed;
    bool newer;
  };
  // Parts compare as numbers and absent ones count as 0, so 1.10 beats 1.9 and 1.0 equals 1.0.0. A
  // malformed offer is never newer: five parts, an empty part, a letter, or 65536. A malformed
  // installed version loses to a good offer.
  const std::vector<Case> cases = {
      {"1.10", "1.9", true},    {"1.9", "1.10", false},     {"2", "1.99.99.99", true},
      {"1.0", "1.0.0", false},  {"1.0.0.1", "1.0", true},   {"1.0", "1.0", false},
      {"0.9", "1.0", false},    {"1.2.3.4.5", "1.0", false}, {"1.a", "1.0", false},
      {"", "1.0", false},       {"1..2", "1.0", false},     {"65536", "1", false},
      {"1.0", "?", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.offered) + " over " + c.installed);
    EXPECT_EQ(ExtensionVersion::isNewer(c.offered, c.installed), c.newer);
  }
}

TEST(StoreUpdater, ReadsTheOfferedVersionOnlyFromAnOkUpdateCheck) {
  struct Case {
    const char* answer;
    std::optional<std::string> version;
  };
  // The first updatecheck element decides, so an "ok" after a "noupdate" is ignored. Names must
  // match whole: "updatechecks" is another element, and prodversion="1" is not read as the
  // version.
  const std::vector<Case> cases = {
      {R"(<gupdate><app appid="x"><updatecheck codebase="https://x/y.crx" status="ok" version="2.1"/></app></gupdate>)", "2.1"},
      {R"(<updatecheck status="noupdate" version="2.1"/>)", std::nullopt},
      {R"(<updatecheck status="ok" version=""/>)", std::nullopt},
      {R"(<updatecheck status="ok"/>)", std::nullopt},
      {R"(<updatechecks status="ok" version="3"/>)", std::nullopt},
      {R"(<updatecheck status="noupdate"/><updatecheck status="ok" version="9"/>)", std::nullopt},
      {R"(<updatecheck prodversion="1" status="ok" version="4.0"/>)", "4.0"},
      {"nothing here", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(StoreUpdater::offeredVersion(c.answer), c.version);
  }
}

TEST(StoreUpdater, ChecksOnlyWhenMoreThanTwentyHoursHavePassed) {
  EXPECT_TRUE(StoreUpdater::due(std::nullopt, 1000));
  // 72000 seconds are exactly twenty hours, which is not yet enough; one second more is.
  EXPECT_FALSE(StoreUpdater::due(1000, 1000 + 72000));
  EXPECT_TRUE(StoreUpdater::due(1000, 1000 + 72001));
  // A last check that lies in the future, as after the clock was set back, does not make a new one
  // due.
  EXPECT_FALSE(StoreUpdater::due(1000, 500));
}

TEST(StoreRelay, RecognisesItemPagesAndReadsTheScriptsMessages) {
  const StoreRelay relay;
  struct Case {
    std::string url;
    bool item;
  };
  // The host is compared whole and without regard to case, so a subdomain or a longer name around
  // it fails. On chrome.google.com the path matters too.
  const std::vector<Case> cases = {
      {std::string("https://chromewebstore.google.com/detail/name/") + id, true},
      {"https://CHROMEWEBSTORE.google.com/", true},
      {std::string("https://chrome.google.com/webstore/detail/") + id, true},
      {"https://chrome.google.com/other", false},
      {"https://sub.chromewebstore.google.com/detail/x", false},
      {"https://chromewebstore.google.com.evil.test/detail/x", false},
      {"not a url", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(relay.isStoreItem(c.url), c.item);
  }
  // A host given to the constructor counts as a store as well, over plain http, but with exactly
  // that port.
  const StoreRelay local("127.0.0.1:8123");
  EXPECT_TRUE(local.isStoreItem("http://127.0.0.1:8123/detail/x"));
  EXPECT_FALSE(local.isStoreItem("http://127.0.0.1:8124/detail/x"));

  const auto both = StoreRelay::read({{"add", true}, {"placed", id}});
  EXPECT_TRUE(both.add);
  EXPECT_EQ(both.placed, std::optional<std::string>(id));
  // A "placed" value that is not an id is dropped, so script text cannot travel on in its place.
  EXPECT_FALSE(StoreRelay::read({{"placed", "'); alert(1); ('"}}).placed);
  EXPECT_FALSE(StoreRelay::read(nlohmann::json::array({"add"})).add);
  EXPECT_TRUE(relay.startsInstall(both, std::string("https://chromewebstore.google.com/detail/n/") + id));
  // The same message starts nothing when it comes from a page outside the store.
  EXPECT_FALSE(relay.startsInstall(both, "https://example.test/"));
  // The text is compared exactly: nlohmann::json sorts object keys, so "busy" comes first, and no
  // running install is written as null.
  EXPECT_EQ(StoreRelay::state({id}, std::nullopt).dump(), std::string(R"({"busy":null,"installed":[")") + id + "\"]}");
}

}  // namespace
}  // namespace tolva
