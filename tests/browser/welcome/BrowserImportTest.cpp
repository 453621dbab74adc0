/*
 * Imports a copied Chromium profile into fresh bookmark, history and icon stores and into the
 * vault, then checks what arrived and how it is told. Reading jobs go into a held list instead of
 * running, so a test can look at the state in the middle of an import before release lets them
 * finish. The welcome's adapter is driven through the same import object, with the test loop run
 * until its job turns up. The summary tests need no profile and fill in the counts by hand. The
 * vault and the keyring aren't part of the temporary folder, so the fixture sets up and clears
 * those separately.
 */
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "ChromiumFixture.h"
#include "TempDir.h"
#include "TestLoop.h"
#include "browser/welcome/BrowserImport.h"
#include "browser/welcome/WelcomeBrowserImport.h"
#include "core/ManualClock.h"
#include "passwords/Passwords.h"
#include "passwords/Vault.h"
#include "places/Bookmarks.h"
#include "places/Favicons.h"
#include "places/History.h"

#include <TolvaPaths.h>

using namespace tolva;
namespace fs = std::filesystem;

namespace {

// Copied into the temporary folder for each test, so tests may delete their profile without
// touching this one.
const fs::path fixture = tolva::test::chromiumFixture;

// The stores of a browser, one Chromium profile folder, and a runner that holds the reading until the
// test lets it go.
struct ImportFixture : ::testing::Test {
  // Declared first because the stores below build their paths from it. Members are destroyed in
  // reverse order, so the folder also outlasts them.
  test::TempDir dir;
  ManualClock clock;
  Bookmarks bookmarks{dir / "bookmarks.json"};
  History history{dir / "history.json", clock};
  Favicons favicons{dir / "icons", clock};
  std::vector<std::string> toasts;
  // Unlike the import's runner, this one does the work and reports it at once, so password steps
  // need no release. The second function may be empty and is checked before the call.
  Passwords passwords{hooks(), [](std::function<void()> work, std::function<void()> done) {
                        work();
                        if (done) done();
                      }};
  std::vector<std::pair<std::function<void()>, std::function<void()>>> held;
  ChromiumSource source{"Chromium", dir / "chromium", "chromium"};
  // The three arguments are the stores to fill, the runner that puts jobs into held, and the
  // finder. The finder looks at source anew each time it is called, so a test can make the browser
  // disappear by changing source.folder after construction.
  BrowserImport import{{&bookmarks, &history, &favicons, &passwords},
                       [this](std::function<void()> work, std::function<void()> done) { held.emplace_back(work, done); },
                       [this] {
                         std::vector<ChromiumSource> out;
                         if (!source.profiles().empty()) out.push_back(source);
                         return out;
                       }};

  // Called while passwords is being built. That works because toasts is declared above passwords
  // and so exists already.
  Passwords::Hooks hooks() {
    Passwords::Hooks h;
    h.announce = [this](const std::string& text) { toasts.push_back(text); };
    return h;
  }
  void SetUp() override {
    // Stores the key that the profile's passwords are read with. Doing it before every test also
    // repairs what the missing-key test leaves behind.
    tolva::test::keepChromiumSafeStorage();
    fs::copy(fixture / "profile", dir / "chromium", fs::copy_options::recursive);
  }
  void TearDown() override { forgetImported(); }
  // Takes out the logins that the profile brings, host by host, and leaves other vault entries
  // alone. The never list, however, is emptied completely.
  void forgetImported() {
    for (const auto& login : Vault::all())
      if (login.host == "alpha.example" || login.host == "beta.example" || login.host == "gamma.example")
        Vault::remove(login.host, login.user);
    Vault::setNever({});
  }
  void release() {
    // The jobs are moved out before any of them runs, because a finished import may lead to
    // another that adds to held. Such a job then waits for the next release, and the loop doesn't
    // walk a list that is growing.
    auto jobs = std::move(held);
    held.clear();
    for (auto& [work, done] : jobs) {
      work();
      done();
    }
  }
};

}  // namespace

// One step brings in everything; while it reads, another cannot start; the counts are kept and told.
TEST_F(ImportFixture, BringsInEverythingOnceAtATime) {
  int changes = 0;
  import.changed.connect([&] { ++changes; });
  // No such browser is found, so nothing starts. The count of 1 further down shows that neither
  // refused start sends the signal.
  EXPECT_FALSE(import.start("Vivaldi"));
  ASSERT_TRUE(import.start("Chromium"));
  EXPECT_EQ(import.importing(), "Chromium");
  EXPECT_FALSE(import.start("Chromium")) << "one import at a time";
  EXPECT_EQ(changes, 1);
  release();
  EXPECT_FALSE(import.importing());
  EXPECT_EQ(changes, 2);
  ASSERT_TRUE(import.last());
  BrowserImport::Counts expected;
  expected.source = "Chromium";
  expected.bookmarks = 6;
  expected.pages = 4;
  expected.icons = 3;
  expected.passwords = 3;
  expected.never = 2;
  EXPECT_EQ(*import.last(), expected);
  // One toast for the whole import, not one for each kind of data.
  EXPECT_EQ(toasts, std::vector<std::string>{BrowserImport::summary(expected)});

  ASSERT_EQ(bookmarks.roots().size(), 7u) << "into an empty tree the nodes become the top level";
  EXPECT_EQ(history.visits().at(History::visitKey("http://alpha.example/")).count, 3);
  EXPECT_TRUE(favicons.image("gamma.example"));
  EXPECT_EQ(Vault::password("gamma.example", "cy"), "gamma-v11-secret");
  EXPECT_TRUE(Vault::isNeverSaved("never.example"));
}

// A host that has an icon keeps it; a browser gone meanwhile is not read.
TEST_F(ImportFixture, KeepsIconsThatAreThere) {
  // Makes the tree non-empty before the import, so the imported nodes go into a folder of their
  // own and not to the top level.
  bookmarks.add("https://mine.example/", "Mine");
  ASSERT_TRUE(import.start("Chromium"));
  release();
  const auto first = favicons.image("alpha.example");
  ASSERT_TRUE(first);
  ASSERT_TRUE(import.start("Chromium"));
  release();
  EXPECT_EQ(import.last()->icons, 0u) << "every host had its icon from the first time";
  EXPECT_EQ(favicons.image("alpha.example"), first);
  // Still two after two imports, so the second one doesn't add another folder beside the first.
  ASSERT_EQ(bookmarks.roots().size(), 2u) << "the person's link and one folder of the import";
  EXPECT_EQ(bookmarks.roots()[1].importedFrom, "Chromium");
  fs::remove_all(dir / "chromium");
  // The folder no longer exists, so the source has no profiles, the finder returns an empty list
  // and start refuses the name.
  source.folder = dir / "gone";
  EXPECT_FALSE(import.start("Chromium")) << "found afresh each time";
}

// The parts the welcome asks for together become one import, a part not asked is not touched, and parts
// asked while the panel's import runs wait for it and then run.
TEST_F(ImportFixture, TheWelcomesPartsBecomeOneImportOfJustThoseParts) {
  WelcomeBrowserImport welcome(import);
  ASSERT_EQ(welcome.sources(), (std::vector<WelcomeImport::Source>{{"Chromium", "Chromium"}}));
  std::map<WelcomeImport::Part, WelcomeImport::Brought> answers;
  auto answer = [&answers](WelcomeImport::Part part, WelcomeImport::Brought brought) { answers[part] = brought; };
  const auto source = welcome.sources().front();
  welcome.bring(source, {WelcomeImport::Part::bookmarks, WelcomeImport::Part::history}, answer);
  // The job doesn't appear inside the call to bring but once the loop has run, so the test has to
  // turn the loop before it can release anything.
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return !held.empty(); }));
  ASSERT_EQ(held.size(), 1u) << "one import for both parts";
  release();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[WelcomeImport::Part::bookmarks].count, 6);
  EXPECT_EQ(answers[WelcomeImport::Part::history].count, 4);
  EXPECT_EQ(answers[WelcomeImport::Part::history].trouble, WelcomeImport::Brought::ImportError::none);
  EXPECT_FALSE(Vault::password("gamma.example", "cy")) << "passwords were not asked for";
  EXPECT_FALSE(Vault::isNeverSaved("never.example"));

  answers.clear();
  // The parts are bookmarks, history and passwords in that order, so this import reads history
  // alone.
  ASSERT_TRUE(import.start("Chromium", {false, true, false}));  // the panel's import runs
  welcome.bring(source, {WelcomeImport::Part::passwords}, answer);
  // Gives the loop time in which a wrongly started second job would show up. One held job
  // afterwards means the welcome's part is still waiting.
  test::TestLoop::spin(0.1);
  ASSERT_EQ(held.size(), 1u) << "the welcome's part waits";
  release();
  // With the panel's import finished, the waiting part gets its turn through the loop, and a
  // second release is needed to run it.
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return !held.empty(); }));
  release();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[WelcomeImport::Part::passwords].count, 3);
  EXPECT_EQ(Vault::password("gamma.example", "cy"), "gamma-v11-secret");
}

// What could not be read follows the counts, kind by kind, and only for the kinds asked for.
TEST(BrowserImportSummary, TellsWhatCouldNotBeRead) {
  struct Case {
    BrowserImport::Counts counts;
    std::string line;
  };
  // Sets the source and the parts asked for, then lets the case change just the counts it is
  // about. The others stay at their defaults.
  auto counts = [](BrowserImport::Parts parts, auto change) {
    BrowserImport::Counts c;
    c.source = "Chromium";
    c.parts = parts;
    change(c);
    return c;
  };
  const BrowserImport::Parts all;
  // The sentence begins with the kinds asked for, and a zero is told there when several were
  // asked. A single kind with nothing in it becomes "No bookmarks in Chromium" instead. Skipped
  // sites, unread profiles and unread passwords follow after semicolons, with singular and plural
  // forms chosen by the count.
  const Case cases[] = {
      {counts(all,
              [](auto& c) {
                c.bookmarks = 6, c.pages = 4, c.passwords = 2, c.never = 2;
                c.keyless = 1;
              }),
       "6 bookmarks, 4 pages of history, 2 passwords from Chromium; 2 never-save sites skipped; 1 password could "
       "not be read: the keyring didn't hand over Chromium's key — allow it and try again"},
      {counts({false, false, true}, [](auto& c) { c.passwords = 1, c.undecryptable = 2; }),
       "1 password from Chromium; 2 passwords could not be read: Chromium's key in the keyring doesn't fit — the "
       "keyring may have been made anew"},
      {counts(all,
              [](auto& c) {
                c.bookmarks = 6, c.pages = 1;
                // Two profiles' passwords are unread here, but unreadable takes over: the line
                // says that no saved passwords could be read and gives no number of profiles.
                c.historyUnread = 1, c.passwordsUnread = 2, c.unreadable = true;
              }),
       "6 bookmarks, 1 page of history, 0 passwords from Chromium; history of 1 profile could not be read; no saved "
       "passwords could be read"},
      {counts(all, [](auto& c) { c.bookmarksUnread = 1, c.passwordsUnread = 1, c.passwords = 3, c.keyless = 2; }),
       "0 bookmarks, 0 pages of history, 3 passwords from Chromium; bookmarks of 1 profile could not be read; saved "
       "passwords of 1 profile could not be read; 2 passwords could not be read: the keyring didn't hand over "
       "Chromium's key — allow it and try again"},
      {counts({true, false, false}, [](auto& c) { c.bookmarksUnread = 2; }),
       "No bookmarks in Chromium; bookmarks of 2 profiles could not be read"},
  };
  for (const auto& c : cases) EXPECT_EQ(BrowserImport::summary(c.counts), c.line);
}

// The passwords panel tells its own import in one line: how many came, nothing new, a key the keyring kept
// back (after what did come, if anything), or nothing readable at all. Other counts stay out of it.
TEST(BrowserImportSummary, ThePasswordsPanelTellsItsOwnLine) {
  struct Case {
    const char* what;
    std::function<void(BrowserImport::Counts&)> change;
    std::string line;
  };
  // unreadable comes first and hides the keyless count. Otherwise the number of passwords is told,
  // followed by the withheld key if there was one. Zero passwords reads as "Nothing new", even
  // with four kept.
  const Case cases[] = {
      {"several", [](auto& c) { c.passwords = 3, c.never = 2, c.kept = 1, c.undecryptable = 1; },
       "3 passwords from Chromium"},
      {"one", [](auto& c) { c.passwords = 1; }, "1 password from Chromium"},
      {"none stored", [](auto& c) { c.kept = 4, c.never = 1; }, "Nothing new in Chromium"},
      {"the key kept back", [](auto& c) { c.keyless = 2; }, "Chromium didn't give up its keyring key"},
      {"the key kept back after some came", [](auto& c) { c.passwords = 2, c.keyless = 1; },
       "2 passwords from Chromium; Chromium didn't give up its keyring key"},
      {"nothing readable", [](auto& c) { c.unreadable = true, c.keyless = 1; }, "Nothing readable in Chromium"},
  };
  for (const auto& c : cases) {
    BrowserImport::Counts counts;
    counts.source = "Chromium";
    counts.parts = {false, false, true};
    c.change(counts);
    EXPECT_EQ(BrowserImport::passwordsSummary(counts), c.line) << c.what;
  }
}

// Without the browser's key in the keyring, or with another key in its place (a keyring made anew), the
// welcome hears how many came and what became of the rest.
TEST_F(ImportFixture, TheWelcomeHearsOfAMissingOrWrongKey) {
  using ImportError = WelcomeImport::Brought::ImportError;
  struct Case {
    std::optional<std::string> key;  // nothing: no key in the keyring
    ImportError trouble;
    int keyless, undecryptable;
  };
  // The profile brings three passwords when the key is right. In both cases here two still arrive
  // and one is lost, counted as keyless when the key is absent and as undecryptable when it is
  // wrong.
  const Case cases[] = {{std::nullopt, ImportError::noPassphrase, 1, 0},
                        {"a-key-of-another-keyring", ImportError::none, 0, 1}};
  for (const auto& c : cases) {
    if (c.key) tolva::test::keepChromiumSafeStorage(*c.key);
    else tolva::test::forgetChromiumSafeStorage();
    WelcomeBrowserImport welcome(import);
    std::optional<WelcomeImport::Brought> answer;
    welcome.bring(welcome.sources().front(), {WelcomeImport::Part::passwords},
                  [&answer](WelcomeImport::Part, WelcomeImport::Brought brought) { answer = brought; });
    ASSERT_TRUE(test::TestLoop::runUntil([&] { return !held.empty(); }));
    release();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->count, 2);
    // A wrong key isn't reported as trouble. The welcome learns of it from the undecryptable count
    // alone.
    EXPECT_EQ(answer->trouble, c.trouble);
    EXPECT_EQ(answer->undecryptable, c.undecryptable);
    EXPECT_EQ(import.last()->keyless, c.keyless);
    EXPECT_EQ(import.last()->undecryptable, c.undecryptable);
    // Without this the second case would find the first case's two logins already in the vault,
    // and they would no longer be new.
    forgetImported();
  }
}
