/*
 * Checks the Vault against a keyring and, further down, its plain functions for labels, times,
 * site keys and the list of sites whose passwords are not to be saved. The keyring tests save
 * logins under hosts made by the fixture and read them back through mine(), Vault::logins or
 * Vault::password, which shows what is replaced, ordered, kept apart or left out. One test starts
 * several threads to show that keyring work runs one job at a time. The never list lives in the
 * shared defaults, so its tests empty it afterwards.
 */
#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "CaseName.h"
#include "KeyringFixture.h"
#include "core/Defaults.h"
#include "core/Storage.h"
#include "passwords/Vault.h"

namespace tolva {
namespace {

using test::KeyringTest;

// Host and user together identify an item, and an empty user is a valid one. The second save
// replaces both the password and the clear flag. The count taken from list shows that no second
// item lies behind the one login.
TEST_F(KeyringTest, SavingTwiceKeepsOneItemWithTheNewPassword) {
  const auto site = host("", ".com");
  ASSERT_TRUE(Vault::save(site, "", "first", std::nullopt, false));
  ASSERT_TRUE(Vault::save(site, "", "second", std::nullopt, true));
  auto logins = mine();
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].user, "");
  EXPECT_EQ(logins[0].password, "second");
  EXPECT_TRUE(logins[0].clear);
  EXPECT_EQ(Vault::list({{"host", site}}).size(), 1u);
}

TEST_F(KeyringTest, ASaveWithoutLastUseKeepsTheRecordedOne) {
  const auto site = host("", ".org");
  // A quarter is exact in binary, so a fraction lost on the way through the keyring's text would
  // show up here.
  ASSERT_TRUE(Vault::save(site, "ann", "pw1", 1700000000.25, false));
  ASSERT_TRUE(Vault::save(site, "ann", "pw2", std::nullopt, false));
  auto logins = mine();
  ASSERT_EQ(logins.size(), 1u);
  ASSERT_TRUE(logins[0].used);
  EXPECT_DOUBLE_EQ(*logins[0].used, 1700000000.25);
  EXPECT_EQ(logins[0].password, "pw2");
}

// Without a host or a password there is nothing to look up or fill, so save returns false. An
// empty user alone is accepted, as the first test shows.
TEST_F(KeyringTest, EmptyHostOrPasswordIsRefusedAndWritesNothing) {
  EXPECT_FALSE(Vault::save("", "ann", "pw", std::nullopt, false));
  EXPECT_FALSE(Vault::save(host("", ".net"), "ann", "", std::nullopt, false));
  EXPECT_TRUE(mine().empty());
}

TEST_F(KeyringTest, PasswordReadsOneItemAndRemoveDeletesIt) {
  const auto site = host("", ".com");
  ASSERT_TRUE(Vault::save(site, "bob", "s3cret ünï", std::nullopt, false));
  EXPECT_EQ(Vault::password(site, "bob"), "s3cret ünï");
  EXPECT_EQ(Vault::password(site, "nobody"), std::nullopt);
  Vault::remove(site, "bob");
  EXPECT_EQ(Vault::password(site, "bob"), std::nullopt);
  EXPECT_TRUE(mine().empty());
}

TEST_F(KeyringTest, LookupsPutTheNewestUseFirstAndExactHostsAheadOnTies) {
  const auto site = host("", ".co.uk");
  const auto page = "login." + site;
  const auto sibling = "shop." + site;
  // Looked up from the login host, the sibling used at 2000 comes first and the site's own at 1000
  // second. The two without a time tie, and "exact" wins because its host is the page's own.
  // "stranger" has the newest time of all, 3000, but belongs to another registrable site and is
  // left out.
  ASSERT_TRUE(Vault::save(page, "exact", "p", std::nullopt, false));
  ASSERT_TRUE(Vault::save(site, "site", "p", 1000.0, false));
  ASSERT_TRUE(Vault::save(sibling, "sibling", "p", 2000.0, false));
  ASSERT_TRUE(Vault::save(sibling, "never", "p", std::nullopt, false));
  ASSERT_TRUE(Vault::save(host("other", ".co.uk"), "stranger", "p", 3000.0, false));
  auto logins = Vault::logins(page);
  std::vector<std::string> users;
  for (auto& l : logins) users.push_back(l.user);
  EXPECT_EQ(users, (std::vector<std::string>{"sibling", "site", "exact", "never"}));
}

TEST_F(KeyringTest, PrivateSuffixHostsAndAddressesStayApart) {
  // github.io is on the public suffix list, so the two names under it are separate sites, unlike
  // two hosts under one .co.uk name. Numeric addresses have no parent site and match only as a
  // whole.
  const auto a = host("a", ".github.io");
  const auto b = host("b", ".github.io");
  ASSERT_TRUE(Vault::save(a, "ann", "p", std::nullopt, false));
  ASSERT_TRUE(Vault::save(b, "bob", "p", std::nullopt, false));
  auto onA = Vault::logins(a);
  ASSERT_EQ(onA.size(), 1u);
  EXPECT_EQ(onA[0].user, "ann");

  ASSERT_TRUE(Vault::save("10.77.0.1", "ip", "p", std::nullopt, true));
  ASSERT_TRUE(Vault::save("10.77.0.2", "ip", "p", std::nullopt, true));
  auto onIp = Vault::logins("10.77.0.1");
  // Removed ahead of the assertion, which could end the test early and leave these fixed addresses
  // in the keyring.
  Vault::remove("10.77.0.1", "ip");
  Vault::remove("10.77.0.2", "ip");
  ASSERT_EQ(onIp.size(), 1u);
  EXPECT_EQ(onIp[0].host, "10.77.0.1");
}

TEST_F(KeyringTest, AllOrdersByHostThenUserInCodePointOrder) {
  const auto lower = host("a", ".com");
  const auto upper = host("Z", ".com");
  ASSERT_TRUE(Vault::save(lower, "zed", "p", std::nullopt, false));
  ASSERT_TRUE(Vault::save(lower, "amy", "p", std::nullopt, false));
  // Saved last yet listed first: capital Z is code point 90 and small a is 97. A listing that
  // ignored case would put this host at the end. Within one host amy then comes before zed.
  ASSERT_TRUE(Vault::save(upper, "x", "p", std::nullopt, false));
  auto logins = mine();
  ASSERT_EQ(logins.size(), 3u);
  EXPECT_EQ(logins[0].host, upper);
  EXPECT_EQ(logins[1].user, "amy");
  EXPECT_EQ(logins[2].user, "zed");
}

TEST_F(KeyringTest, ItemsOfOtherStoresAndNonTextSecretsAreLeftOut) {
  const auto site = host("", ".com");
  // An item of the user's own store (no probe label) and one whose secret is not UTF-8.
  static const SecretSchema schema = {"app.tolva.browser.Login", SECRET_SCHEMA_NONE,
                                      {{"store", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"host", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  // The store attribute is the bare name here, while a test run's label also carries the probe
  // name in brackets. That difference alone keeps this item out of the run's results.
  ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "user item", "pw", nullptr, nullptr,
                                         "store", "Tolva", "host", site.c_str(), "user", "mine", nullptr));
  std::string label = Vault::label();
  // The bytes FF and FE cannot occur in UTF-8. The length of 3 passed below leaves out the closing
  // zero.
  const char bad[] = {'\xff', '\xfe', 'x', 0};
  SecretValue* value = secret_value_new(bad, 3, "application/octet-stream");
  ASSERT_TRUE(secret_password_store_binary_sync(&schema, SECRET_COLLECTION_DEFAULT, "binary", value, nullptr, nullptr,
                                                "store", label.c_str(), "host", site.c_str(), "user", "binary",
                                                nullptr));
  secret_value_unref(value);
  EXPECT_TRUE(mine().empty());
  EXPECT_TRUE(Vault::loginsExact(site).empty());
  EXPECT_EQ(Vault::password(site, "binary"), std::nullopt);
  EXPECT_EQ(Vault::list({{"host", site}}).size(), 1u);  // listed as an item, never as a login
  // No user is given, so the match is on store and host. The two items differ in store, hence one
  // call for each.
  secret_password_clear_sync(&schema, nullptr, nullptr, "store", label.c_str(), "host", site.c_str(), nullptr);
  secret_password_clear_sync(&schema, nullptr, nullptr, "store", "Tolva", "host", site.c_str(), nullptr);
}

TEST_F(KeyringTest, AnImportNeverReplacesALoginUsedMoreRecently) {
  const auto site = host("", ".com");
  // Against the recorded 5000, an import from 4000 loses and so does one without a time. One from
  // 6000 wins and replaces the password. Bob has no login yet, so his is saved even without a
  // time.
  ASSERT_TRUE(Vault::save(site, "ann", "kept", 5000.0, false));
  EXPECT_EQ(Vault::saveImported({site, "ann", "older", 4000.0, false}), Vault::Imported::kept);
  EXPECT_EQ(Vault::saveImported({site, "ann", "unused", std::nullopt, false}), Vault::Imported::kept);
  EXPECT_EQ(Vault::password(site, "ann"), "kept");
  EXPECT_EQ(Vault::saveImported({site, "ann", "newer", 6000.0, false}), Vault::Imported::saved);
  EXPECT_EQ(Vault::password(site, "ann"), "newer");
  EXPECT_EQ(Vault::saveImported({site, "bob", "fresh", std::nullopt, false}), Vault::Imported::saved);
}

// Keyring calls from any thread take turns on the one keyring thread, the queued background work among
// them; asked from that thread itself, the work runs at once instead of waiting for itself.
TEST(VaultTurns, KeyringWorkNeverOverlapsAndNeverWaitsForItself) {
  std::atomic<int> inside{0}, most{0}, ran{0};
  auto work = [&] {
    const int now = ++inside;
    most = std::max(most.load(), now);
    // Staying inside for a moment gives a second job time to come in, which would raise the count
    // to 2.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --inside;
    ++ran;
  };
  std::atomic<bool> nestedRan{false};
  // The inner call is made from a job that already holds the keyring thread. If it were queued, it
  // would wait behind the very job that is waiting for it.
  Vault::background([&] { Vault::inTurn([&] { nestedRan = true; }); }, nullptr);
  std::vector<std::thread> threads;
  // Six threads, four rounds each and two jobs a round make the 48 runs expected below.
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&] {
      for (int j = 0; j < 4; ++j) {
        Vault::background(work, nullptr);
        Vault::inTurn(work);
      }
    });
  // Joining proves that the inTurn calls have returned, but background jobs may still be queued,
  // and they refer to this function's locals.
  for (auto& t : threads) t.join();
  Vault::inTurn([] {});  // everything queued before it has run
  EXPECT_EQ(ran, 48);
  EXPECT_EQ(most, 1);
  EXPECT_TRUE(nestedRan);
}

TEST(VaultLabel, TestRunsUseTheProbeLabel) {
  ASSERT_TRUE(Storage::probeName());
  EXPECT_EQ(Vault::label(), "Tolva (" + *Storage::probeName() + ")");
}

// A whole number still gets ".0", and 1700000000.0 is written out in full although 1.7e+09 would
// be shorter.
TEST(VaultUsedText, ShortestFormEndsInAFraction) {
  EXPECT_EQ(Vault::usedText(1700000000.0), "1700000000.0");
  EXPECT_EQ(Vault::usedText(0.5), "0.5");
  EXPECT_EQ(Vault::usedText(1700000000.125), "1700000000.125");
}

struct SiteCase {
  const char* host;
  const char* key;
};

// GoogleTest finds this by its name and prints the host for a case, where it would otherwise dump
// the struct's bytes.
void PrintTo(const SiteCase& c, std::ostream* os) { *os << c.host; }

class SiteKeys : public ::testing::TestWithParam<SiteCase> {};

TEST_P(SiteKeys, ReduceToTheRegistrableSite) { EXPECT_EQ(Vault::siteKey(GetParam().host), GetParam().key); }

// One label is kept in front of the public suffix: a.b.example.co.uk gives example.co.uk, and
// x.a.github.io gives a.github.io. A name that is itself a suffix, a numeric address and localhost
// have nothing to cut and come back whole. The last case shows outer dots dropped and capitals
// lowered.
INSTANTIATE_TEST_SUITE_P(Hosts, SiteKeys,
                         ::testing::Values(SiteCase{"mail.example.com", "example.com"},
                                           SiteCase{"example.com", "example.com"},
                                           SiteCase{"a.b.example.co.uk", "example.co.uk"},
                                           SiteCase{"a.github.io", "a.github.io"},
                                           SiteCase{"x.a.github.io", "a.github.io"},
                                           SiteCase{"github.io", "github.io"},
                                           SiteCase{"co.uk", "co.uk"},
                                           SiteCase{"192.168.1.20", "192.168.1.20"},
                                           SiteCase{"[::1]", "[::1]"},
                                           SiteCase{"localhost", "localhost"},
                                           SiteCase{".Shop.Example.COM.", "example.com"}),
                         test::PrintedName());

class NeverList : public ::testing::Test {
 protected:
  // The list outlives a test, so an entry left behind would change the answers in the next one.
  void TearDown() override { Vault::setNever({}); }
};

TEST_F(NeverList, ASiteEntryCoversItsHostsAndADeeperOneOnlyItself) {
  Vault::setNever({"example.com"});
  EXPECT_TRUE(Vault::isNeverSaved("example.com"));
  EXPECT_TRUE(Vault::isNeverSaved("mail.example.com"));
  EXPECT_FALSE(Vault::isNeverSaved("example.org"));
  // Replaces the list and does not add to it. This entry is deeper than its registrable site,
  // example.org, so neither the site nor its other hosts are covered.
  Vault::setNever({"mail.example.org"});
  EXPECT_TRUE(Vault::isNeverSaved("mail.example.org"));
  EXPECT_FALSE(Vault::isNeverSaved("example.org"));
  EXPECT_FALSE(Vault::isNeverSaved("shop.example.org"));
}

TEST_F(NeverList, IsWrittenWholeAndSorted) {
  // Sorting goes by code point, so the capital M comes ahead of the small a, and the entry keeps
  // its case.
  Vault::setNever({"zeta.com", "alpha.com", "Mid.com"});
  auto stored = Storage::defaults().strings("passwords.never");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, (std::vector<std::string>{"Mid.com", "alpha.com", "zeta.com"}));
  Storage::defaults().remove("passwords.never");
  // With the stored key gone the list is empty, so never() follows the defaults and not an older
  // copy.
  EXPECT_TRUE(Vault::never().empty());
}

}  // namespace
}  // namespace tolva
