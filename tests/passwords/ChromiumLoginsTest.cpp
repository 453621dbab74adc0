/*
 * Tests the import of logins from Chromium profiles, from single encrypted values up to saving
 * into the keyring. Profile tests work on a temporary copy of the fixture and pass in a function
 * that supplies the Safe Storage secret, so they need no keyring; the keyring tests store the
 * secret or saved passwords there and clean up part of what they wrote. Besides the logins, the
 * tests check the counts kept for rows and profiles that could not be used, and that no temporary
 * database copies stay behind.
 */
#include <gtest/gtest.h>

#include "ChromiumFixture.h"
#include <libsecret/secret.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "KeyringFixture.h"
#include "TempDir.h"
#include "passwords/ChromiumLogins.h"
#include "passwords/Passwords.h"
#include "passwords/Vault.h"
#include "platform/CopiedDatabase.h"

#include <TolvaPaths.h>

using namespace tolva;
namespace fs = std::filesystem;

namespace {

const fs::path fixture = fs::path(TOLVA_TEST_FIXTURES) / "chromium";

// Reading with >> stops at white space, so a line end after the secret in the file does not become
// part of it.
std::string safeStorage() {
  std::ifstream in(fixture / "safe-storage.txt");
  std::string secret;
  in >> secret;
  return secret;
}

// Chromium's own scheme, for values the fixture does not hold.
std::string encrypt(const std::string& prefix, const std::string& plain, const std::string& key) {
  // The scheme uses a fixed initialization vector of 16 spaces, so equal text under an equal key
  // gives equal bytes.
  static const unsigned char iv[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  // Padding adds between 1 and 16 bytes, so 32 extra are enough room.
  std::string out(plain.size() + 32, '\0');
  int n = 0, tail = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), iv);
  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                    reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
  // The last block goes right behind the n bytes already written. For "hunter2", 7 bytes, the
  // update writes nothing and this call writes 16, so the result with its prefix is 19 bytes long.
  EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(n + tail));
  return prefix + out;
}

// A private copy of the fixture profiles for one test, which may therefore overwrite the databases
// in it.
struct Machine {
  test::TempDir dir;
  ChromiumSource source;
  Machine() {
    fs::copy(fixture / "profile", dir / "chromium", fs::copy_options::recursive);
    source = {"Chromium", dir / "chromium", "chromium"};
  }
};

// The pointer refers into the vector, so it holds only as long as that vector lives unchanged;
// null means there is no such login.
const Login* find(const std::vector<Login>& logins, const std::string& host, const std::string& user) {
  for (const auto& l : logins)
    if (l.host == host && l.user == user) return &l;
  return nullptr;
}

// Called for its effect: as a namespace-scope initializer it runs before the test bodies of this
// file.
const bool privateRuntime = tolva::test::usePrivateRuntimeDir();

// Lists import copies by their name prefix. With the error code passed in, a missing parent
// directory gives an empty list instead of an exception.
std::vector<std::string> leftovers() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(CopiedDatabase::parent(), ec))
    if (entry.path().filename().string().rfind("tolva-import-", 0) == 0) out.push_back(entry.path());
  return out;
}

using ChromiumKeyring = test::KeyringTest;

}  // namespace

TEST(ChromiumLogins, DecryptsEveryLinuxForm) {
  const auto v10 = ChromiumLogins::key("peanuts");
  const auto v11 = ChromiumLogins::key("the safe storage secret");
  const std::string hash(32, '\xF1');  // not UTF-8, as a host's hash almost never is
  // An empty password means the value must be refused, which differs from an empty string, the
  // right result for an empty value.
  struct Case {
    const char* name;
    std::string value;
    bool withV11;
    std::optional<std::string> password;
  };
  // Some rows sit on a border. A host hash of 32 bytes is removed before the password, but a value
  // holding nothing else is refused. "v10" with no bytes after it counts as plain text. The value
  // cut to 10 characters keeps 7 encrypted bytes after its prefix, less than one 16-byte block,
  // and can't be decrypted.
  const Case cases[] = {
      {"v10", encrypt("v10", "hunter2", v10), false, "hunter2"},
      {"v10 with a host hash", encrypt("v10", hash + "pässword", v10), false, "pässword"},
      {"v11", encrypt("v11", "eleven", v11), true, "eleven"},
      {"v11 without its secret", encrypt("v11", "eleven", v11), false, std::nullopt},
      {"v11 under the wrong key", encrypt("v11", "eleven", v10), true, std::nullopt},
      {"only a hash", encrypt("v10", hash, v10), false, std::nullopt},
      {"plain", "plain text", false, "plain text"},
      {"plain, not UTF-8", "\xFF\xFE", false, std::nullopt},
      {"empty", "", false, ""},
      {"bare prefix", "v10", false, "v10"},
      {"cut short", encrypt("v10", "hunter2", v10).substr(0, 10), false, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChromiumLogins::decrypt(c.value, v10, c.withV11 ? std::optional(v11) : std::nullopt), c.password)
        << c.name;
}

TEST(ChromiumLogins, HostsOfOrigins) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://www.Beta.example/login", "beta.example"}, {"beta.example/path", "beta.example"},
      {"  http://alpha.example:8080/ ", "alpha.example"},  {"android://abc@com.example.app/", ""},
      {"", ""},                                            {"https://", ""},
  };
  for (auto [origin, host] : cases) EXPECT_EQ(ChromiumLogins::hostOf(origin), host) << origin;
}

// Both profiles' logins: v10 and plain rows of the first, the v11 row of the second (with the browser's
// Safe Storage secret); never-save rows counted and skipped, an app's row left out.
TEST(ChromiumLogins, ReadsTheFixtureProfiles) {
  Machine m;
  // Counts the requests for the secret, which must be made once for the whole source and not per
  // profile or row.
  int asked = 0;
  auto found = ChromiumLogins::logins(m.source, [&](const ChromiumSource& s) -> std::optional<std::string> {
    ++asked;
    EXPECT_EQ(s.application, "chromium");
    return safeStorage();
  });
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(found.trouble, ChromiumLogins::ImportError::none);
  ASSERT_EQ(found.logins.size(), 3u);
  const Login* ana = find(found.logins, "beta.example", "ana");
  ASSERT_TRUE(ana);
  EXPECT_EQ(ana->password, "beta-pass");
  // The flag tells how the row was stored: false for this encrypted one, true for bob's, which was
  // plain text.
  EXPECT_FALSE(ana->clear);
  ASSERT_TRUE(ana->used);
  EXPECT_DOUBLE_EQ(*ana->used, 1735526400.0);
  const Login* bob = find(found.logins, "alpha.example", "bob");
  ASSERT_TRUE(bob);
  EXPECT_EQ(bob->password, "plain-secret");
  EXPECT_TRUE(bob->clear);
  // A row without a time of last use yields no value, not zero.
  EXPECT_FALSE(bob->used);
  const Login* cy = find(found.logins, "gamma.example", "cy");
  ASSERT_TRUE(cy);
  EXPECT_EQ(cy->password, "gamma-v11-secret");
  EXPECT_EQ(found.never, (std::vector<std::string>{"never.example", "never2.example"}));
  EXPECT_EQ(found.neverRows, 2);
  EXPECT_TRUE(leftovers().empty());
}

// A missing Safe Storage secret costs only the v11 rows, and they are counted as such.
TEST(ChromiumLogins, WithoutTheSecretTheV10RowsStillCome) {
  Machine m;
  auto found = ChromiumLogins::logins(m.source, [](const ChromiumSource&) { return std::nullopt; });
  EXPECT_EQ(found.trouble, ChromiumLogins::ImportError::none);
  EXPECT_EQ(found.logins.size(), 2u);
  EXPECT_FALSE(find(found.logins, "gamma.example", "cy"));
  // A row whose key is missing is counted apart from one whose decryption failed, so the two
  // causes stay distinguishable.
  EXPECT_EQ(found.keyless, 1);
  EXPECT_EQ(found.undecryptable, 0);
}

TEST(ChromiumLogins, UnreadableProfiles) {
  Machine m;
  // Replaces the first profile's database with text that is no database. The second can still be
  // opened, so the import as a whole reports no trouble and only the count of unread profiles
  // rises.
  std::ofstream(m.dir / "chromium/Default/Login Data", std::ios::trunc) << "not a database, not at all, no";
  auto found = ChromiumLogins::logins(m.source, [](const ChromiumSource&) { return std::nullopt; });
  EXPECT_EQ(found.trouble, ChromiumLogins::ImportError::none) << "the second profile is read";
  EXPECT_EQ(found.unreadProfiles, 1);
  // With both databases spoiled nothing is left to read, and this now counts as an error of the
  // whole import.
  std::ofstream(m.dir / "chromium/Profile 1/Login Data", std::ios::trunc) << "nor this one, not at all, no";
  found = ChromiumLogins::logins(m.source, [](const ChromiumSource&) { return std::nullopt; });
  EXPECT_EQ(found.trouble, ChromiumLogins::ImportError::unreadable);
  EXPECT_EQ(found.unreadProfiles, 2);
  EXPECT_TRUE(found.logins.empty());
  EXPECT_TRUE(leftovers().empty());
}

// The secret as Chromium keeps it in the Secret Service is found there.
TEST_F(ChromiumKeyring, SafeStorageSecretFromTheKeyring) {
  // The flag makes libsecret match by attributes and ignore the schema's name, so the application
  // attribute alone decides which item is found.
  static const SecretSchema chromeSchema = {"chrome_libsecret_os_crypt_password_v2",
                                            SECRET_SCHEMA_DONT_MATCH_NAME,
                                            {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                             {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                            0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  // The mark keeps the test's item apart from one a real Chromium may have stored under
  // "chromium".
  const std::string application = "chromium-" + mark_;
  ASSERT_TRUE(secret_password_store_sync(&chromeSchema, SECRET_COLLECTION_DEFAULT, "Chromium Safe Storage",
                                         safeStorage().c_str(), nullptr, nullptr, "application", application.c_str(),
                                         nullptr));
  Machine m;
  m.source.application = application;
  EXPECT_EQ(ChromiumLogins::safeStorage(m.source), safeStorage());
  // No function for the secret is passed here, so the v11 row can come out only if the import
  // fetches it from the keyring itself.
  auto found = ChromiumLogins::logins(m.source);
  EXPECT_TRUE(find(found.logins, "gamma.example", "cy"));
  secret_password_clear_sync(&chromeSchema, nullptr, nullptr, "application", application.c_str(), nullptr);
  // Nothing was stored under this application name, so the look-up must return no value.
  m.source.application = "absent-" + mark_;
  EXPECT_FALSE(ChromiumLogins::safeStorage(m.source));
}

// An import never replaces a saved password used more recently than the imported one.
TEST_F(ChromiumKeyring, ImportKeepsNewerSavedPasswords) {
  Passwords::Hooks hooks;
  // Runs the work and then its completion at once on the calling thread, which is why the outcome
  // can be checked right after importFrom without a main loop.
  Passwords passwords(hooks, [](std::function<void()> work, std::function<void()> done) {
    work();
    if (done) done();
  });
  const std::string newer = host("newer.", ".example"), older = host("older.", ".example"),
                    fresh = host("fresh.", ".example"), never = host("never.", ".example");
  // The imported time, 1735526400, lies between the two saved ones: 2000000000 is later, so "mine"
  // stays, and 1600000000 is earlier, so it gives way to "theirs".
  ASSERT_TRUE(Vault::save(newer, "ana", "mine", 2000000000.0, false));
  ASSERT_TRUE(Vault::save(older, "ana", "mine", 1600000000.0, false));
  std::optional<Passwords::Imported> outcome;
  passwords.importFrom({Login{newer, "ana", "theirs", 1735526400.0, false},
                        Login{older, "ana", "theirs", 1735526400.0, false},
                        Login{fresh, "bo", "theirs", std::nullopt, true}},
                       {never}, [&](Passwords::Imported imported) { outcome = imported; });
  ASSERT_TRUE(outcome);
  // The two saved are the older host's replacement and the fresh host, which has no time of use
  // but also no saved password to compete with.
  EXPECT_EQ(outcome->saved, 2);
  EXPECT_EQ(outcome->kept, 1);
  EXPECT_EQ(Vault::password(newer, "ana"), "mine");
  EXPECT_EQ(Vault::password(older, "ana"), "theirs");
  EXPECT_EQ(Vault::password(fresh, "bo"), "theirs");
  EXPECT_TRUE(Vault::isNeverSaved(never));
  // The never-save list is written back as a whole, so it is read first and loses just the test's
  // host; other entries stay.
  auto hosts = Vault::never();
  hosts.erase(never);
  Vault::setNever(hosts);
}
