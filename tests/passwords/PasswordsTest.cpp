/*
 * Drives the Passwords model from page events to visible results: focused login fields lead to a
 * suggestion list, a pick leads to a fill, and a submitted form leads to an offer to save. The
 * fixture's hooks read and record into its own members, so a test arranges a situation by
 * assigning a member and checks the outcome by reading a vector. Stored logins go through static
 * Vault calls shared by test and model. The closing table test checks the search grouping on a
 * list held in memory, without a model.
 */
#include <gtest/gtest.h>

#include "KeyringFixture.h"
#include "core/ManualClock.h"
#include "passwords/Passwords.h"
#include "passwords/Vault.h"

namespace tolva {
namespace {

// The browser side with the keyring called in line and a hand-driven clock.
class PasswordsModel : public test::KeyringTest {
 protected:
  void SetUp() override {
    KeyringTest::SetUp();
    site_ = host("", ".com");
  }
  // The never list is set through a static call and isn't tied to this fixture object, so it is
  // emptied here to keep one test's choices out of the next.
  void TearDown() override {
    Vault::setNever({});
    KeyringTest::TearDown();
  }
  // The hooks capture the fixture and read its members when called, not now. A test may therefore
  // change address_ or a flag after make() and the same model sees it. The model must not outlive
  // the fixture.
  std::unique_ptr<Passwords> make() {
    Passwords::Hooks h;
    h.activeTab = [this] { return active_; };
    // Only "t1" has an address; another tab id gives nullopt.
    h.address = [this](const std::string& tab) -> std::optional<std::string> {
      if (tab != "t1") return std::nullopt;
      return address_;
    };
    // The answer is given before the hook returns, using answer_ as it stands then. The record
    // puts the host first, unlike the parameters, and has no time of use, so comparisons expect
    // nullopt there.
    h.fill = [this](const std::string&, const std::string& user, const std::string& password, const std::string& host,
                    bool clear, std::function<void(Passwords::Filled)> done) {
      fills_.push_back({host, user, password, std::nullopt, clear});
      done(answer_);
    };
    h.fillsPasswords = [this] { return fills; };
    h.savesPasswords = [this] { return saves; };
    h.savingHeldByExtension = [this] { return held; };
    h.announce = [this](const std::string& text) { toasts_.push_back(text); };
    h.askOwner = [this](const std::string& reason, std::function<void(bool, const std::string&)> done) {
      reasons_.push_back(reason);
      done(ownerSays_, ownerWhy_);
    };
    h.copySecret = [this](const std::string& text) { copied_.push_back(text); };
    // Work and completion run inside the caller, so results are ready as soon as a model method
    // returns. The completion may be empty, and calling an empty std::function would throw.
    return std::make_unique<Passwords>(h, [](std::function<void()> work, std::function<void()> done) {
      work();
      if (done) done();
    }, &clock_);
  }
  // Gives the names in list order. No list and an empty list look the same here, so tests about
  // withdrawal check suggesting() itself.
  std::vector<std::string> users(const Passwords& p) const {
    std::vector<std::string> out;
    if (p.suggesting())
      for (auto& l : p.suggesting()->logins) out.push_back(l.user);
    return out;
  }
  static constexpr Suggesting::Spot spot{10, 20, 300, 30};

  ManualClock clock_;
  std::string site_;
  std::string active_ = "t1";
  std::string address_;
  bool fills = true, saves = true, held = false;
  Passwords::Filled answer_ = Passwords::Filled::yes;
  bool ownerSays_ = true;
  std::string ownerWhy_;
  std::vector<Login> fills_;
  std::vector<std::string> toasts_, reasons_, copied_;
};

TEST_F(PasswordsModel, PlainHttpPagesOnlySeeLoginsSavedFromPlainHttp) {
  ASSERT_TRUE(Vault::save(site_, "secure", "p", 10.0, false));
  ASSERT_TRUE(Vault::save(site_, "plain", "p", 5.0, true));
  auto p = make();
  address_ = "http://www." + site_ + "/login";
  p->onLoginFields("t1", spot);
  EXPECT_EQ(users(*p), (std::vector<std::string>{"plain"}));
  EXPECT_TRUE(p->suggesting()->clear);
  EXPECT_EQ(p->suggesting()->host, site_);
  // Over https both kinds are listed, the more recently used first: 10.0 comes before 5.0.
  address_ = "https://" + site_ + "/login";
  p->onLoginFields("t1", spot);
  EXPECT_EQ(users(*p), (std::vector<std::string>{"secure", "plain"}));
}

// u0 to u5 were used at 100 to 105 and u6 has no time of use. Five places go to u5 (105) down to
// u1 (101); u0 is too old and u6 ranks behind the dated ones.
TEST_F(PasswordsModel, OffersTheFiveMostRecentlyUsed) {
  for (int i = 0; i < 7; ++i)
    ASSERT_TRUE(Vault::save(site_, "u" + std::to_string(i), "p",
                            i == 6 ? std::nullopt : std::optional<double>(100.0 + i), false));
  auto p = make();
  address_ = "https://" + site_ + "/";
  p->onLoginFields("t1", spot);
  EXPECT_EQ(users(*p), (std::vector<std::string>{"u5", "u4", "u3", "u2", "u1"}));
}

TEST_F(PasswordsModel, NothingForOtherTabsOrWithFillingOff) {
  ASSERT_TRUE(Vault::save(site_, "ann", "p", std::nullopt, false));
  auto p = make();
  address_ = "https://" + site_ + "/";
  active_ = "t2";
  p->onLoginFields("t1", spot);
  EXPECT_FALSE(p->suggesting());
  // With the tab active again, only the switched-off filling can hold the list back.
  active_ = "t1";
  fills = false;
  p->onLoginFields("t1", spot);
  EXPECT_FALSE(p->suggesting());
}

TEST_F(PasswordsModel, LosingFocusWithdrawsTheListAfterAMoment) {
  ASSERT_TRUE(Vault::save(site_, "ann", "p", std::nullopt, false));
  auto p = make();
  address_ = "https://" + site_ + "/";
  p->onLoginFields("t1", spot);
  p->onLoginFields("t1", std::nullopt);
  clock_.advance(0.1);
  ASSERT_TRUE(p->suggesting());
  // Moving to the password box within the moment keeps a list, now under the new box.
  p->onLoginFields("t1", Suggesting::Spot{10, 60, 300, 30});
  // This goes well past the delay, so a withdrawal left pending from the first loss of focus would
  // show up here.
  clock_.advance(0.5);
  ASSERT_TRUE(p->suggesting());
  EXPECT_EQ(p->suggesting()->spot.y, 60);
  p->onLoginFields("t1", std::nullopt);
  clock_.advance(0.2);
  EXPECT_FALSE(p->suggesting());
}

TEST_F(PasswordsModel, FillingSuppressesTheListUntilABoxLosesFocusAndRecordsTheUse) {
  ASSERT_TRUE(Vault::save(site_, "ann", "pw", std::nullopt, false));
  auto p = make();
  address_ = "https://" + site_ + "/";
  p->onLoginFields("t1", spot);
  ASSERT_TRUE(p->suggesting());
  p->fill(p->suggesting()->logins[0]);
  ASSERT_EQ(fills_.size(), 1u);
  EXPECT_EQ(fills_[0], (Login{site_, "ann", "pw", std::nullopt, false}));
  EXPECT_FALSE(p->suggesting());
  // The clock hasn't moved since the fill, so the recorded use must equal the current time
  // exactly.
  EXPECT_EQ(Vault::loginsExact(site_).at(0).used, clock_.wallNow());
  // Another field event for the same box must not reopen the list just after a fill; only the loss
  // of focus below lifts that.
  p->onLoginFields("t1", spot);
  EXPECT_FALSE(p->suggesting());
  p->onLoginFields("t1", std::nullopt);
  p->onLoginFields("t1", spot);
  EXPECT_TRUE(p->suggesting());
}

TEST_F(PasswordsModel, ArrowsMarkARowRoundTheListAndReturnFillsIt) {
  ASSERT_TRUE(Vault::save(site_, "ann", "pa", 20.0, false));
  ASSERT_TRUE(Vault::save(site_, "bob", "pb", 10.0, false));
  auto p = make();
  address_ = "https://" + site_ + "/";
  p->onLoginFields("t1", spot);
  ASSERT_EQ(users(*p), (std::vector<std::string>{"ann", "bob"}));
  // A mark of -1 means no row is chosen, and picking then fills nothing.
  EXPECT_EQ(p->suggesting()->marked, -1);
  p->pickSuggestion();
  EXPECT_TRUE(fills_.empty()) << "nothing marked, nothing filled";
  p->moveSuggestion(1);
  EXPECT_EQ(p->suggesting()->marked, 0);
  p->moveSuggestion(-1);
  EXPECT_EQ(p->suggesting()->marked, 1) << "up from the first row goes round to the last";
  // The same list found again for the same box keeps the mark.
  p->onLoginFields("t1", spot);
  EXPECT_EQ(p->suggesting()->marked, 1);
  // With two rows the mark goes from 1 round to 0 and on to 1 again, so bob is the one filled.
  p->moveSuggestion(1);
  p->moveSuggestion(1);
  p->pickSuggestion();
  ASSERT_EQ(fills_.size(), 1u);
  EXPECT_EQ(fills_[0].user, "bob");
  EXPECT_FALSE(p->suggesting());
}

// The page or the login may differ by the time fill() is called, so it checks both again. Whether
// it fills or refuses, the list goes away, and a refusal is silent. The login is saved as plain
// http so that the http page can list it.
TEST_F(PasswordsModel, FillRechecksThePageAndTheLogin) {
  ASSERT_TRUE(Vault::save(site_, "ann", "pw", std::nullopt, true));
  auto p = make();
  struct Case {
    // Each change runs after the list is up, altering either the page's address or the login about
    // to be filled. A move to https on the same host is refused too, although an https page may
    // list this login.
    const char* name;
    std::function<void(Login&)> change;
    bool fills;
  };
  const std::string foreign = host("", ".org");
  std::vector<Case> cases = {
      {"listed", [](Login&) {}, true},
      {"movedToAnotherHost", [&](Login&) { address_ = "http://" + foreign + "/"; }, false},
      {"movedToHttps", [&](Login&) { address_ = "https://" + site_ + "/"; }, false},
      {"notInTheList", [&](Login& l) { l.user = "mallory"; }, false},
      {"otherSiteLogin", [&](Login& l) { l.host = foreign; }, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    fills_.clear();
    address_ = "http://" + site_ + "/";
    p->onLoginFields("t1", std::nullopt);  // clears the suppression of the last fill
    p->onLoginFields("t1", spot);
    ASSERT_TRUE(p->suggesting());
    // This is a copy, so a case that edits it leaves the list itself as it was.
    Login login = p->suggesting()->logins.at(0);
    c.change(login);
    p->fill(login);
    EXPECT_EQ(fills_.size(), c.fills ? 1u : 0u);
    EXPECT_FALSE(p->suggesting());
  }
  EXPECT_TRUE(toasts_.empty());
}

TEST_F(PasswordsModel, AnHttpsLoginNeverGoesIntoAPlainHttpPage) {
  ASSERT_TRUE(Vault::save(site_, "ann", "pw", std::nullopt, true));
  ASSERT_TRUE(Vault::save(site_, "bob", "secure", std::nullopt, false));
  auto p = make();
  address_ = "http://" + site_ + "/";
  p->onLoginFields("t1", spot);
  ASSERT_EQ(users(*p), (std::vector<std::string>{"ann"}));
  // bob exists in the vault for this very host but was left out of the list. Handing him to fill()
  // directly must not get round that.
  p->fill(Login{site_, "bob", "secure", std::nullopt, false});
  EXPECT_TRUE(fills_.empty());
}

// Filled::no produces a message, while Filled::elsewhere stays silent, so the count remains at one
// after the second fill.
TEST_F(PasswordsModel, MissingBoxesAreToldAndAPageElsewhereIsNot) {
  ASSERT_TRUE(Vault::save(site_, "ann", "pw", std::nullopt, false));
  auto p = make();
  address_ = "https://" + site_ + "/";
  answer_ = Passwords::Filled::no;
  p->onLoginFields("t1", spot);
  p->fill(p->suggesting()->logins.at(0));
  EXPECT_EQ(toasts_, (std::vector<std::string>{"Couldn't find the sign-in fields anymore"}));
  answer_ = Passwords::Filled::elsewhere;
  // Losing focus first makes sure a suppression left by the previous fill can't keep the second
  // list from opening.
  p->onLoginFields("t1", std::nullopt);
  p->onLoginFields("t1", spot);
  p->fill(p->suggesting()->logins.at(0));
  EXPECT_EQ(toasts_.size(), 1u);
}

// Each case changes one condition of a submission for an unknown login. The host is a subdomain,
// so the never list is tried both with that exact host and with the site above it.
TEST_F(PasswordsModel, SubmissionsThatAskNothing) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool privateTab;
    std::string password;
  };
  std::vector<Case> cases = {
      {"savingOff", [&] { saves = false; }, false, "pw"},
      {"emptyPassword", [] {}, false, ""},
      {"privateTab", [] {}, true, "pw"},
      {"neverHost", [&] { Vault::setNever({"login." + site_}); }, false, "pw"},
      {"neverSite", [&] { Vault::setNever({site_}); }, false, "pw"},
      {"extensionHoldsSaving", [&] { held = true; }, false, "pw"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases alter fixture members and the never list, which outlast a round. Without this
    // reset a later case could pass because of an earlier one's setting.
    saves = true;
    held = false;
    Vault::setNever({});
    c.arrange();
    auto p = make();
    p->onFormSubmitted("t1", c.privateTab, "login." + site_, "ann", c.password, false);
    EXPECT_FALSE(p->offering());
  }
}

// A submission matching the stored password asks nothing but updates the time of use and, as it
// came over plain http, sets the clear flag. A different password leads to an offer marked as
// changed.
TEST_F(PasswordsModel, AKnownPasswordRefreshesItsUseAndAChangedOneAsksToUpdate) {
  ASSERT_TRUE(Vault::save(site_, "ann", "old", std::nullopt, false));
  auto p = make();
  p->onFormSubmitted("t1", false, site_, "ann", "old", true);
  EXPECT_FALSE(p->offering());
  auto stored = Vault::loginsExact(site_).at(0);
  EXPECT_EQ(stored.used, clock_.wallNow());
  EXPECT_TRUE(stored.clear);

  p->onFormSubmitted("t1", false, site_, "ann", "new", false);
  ASSERT_TRUE(p->offering());
  EXPECT_TRUE(p->offering()->changed);
  EXPECT_EQ(Passwords::question(*p->offering()), "Update the password for ann on " + site_ + "?");
  // Connected once the offer is up, so it counts only what the repeated submission causes: the
  // same offer again must not notify.
  int changes = 0;
  p->offeringChanged.connect([&] { ++changes; });
  p->onFormSubmitted("t1", false, site_, "ann", "new", false);
  EXPECT_EQ(changes, 0);
  p->savePassword();
  EXPECT_FALSE(p->offering());
  EXPECT_EQ(toasts_.back(), "Password updated for " + site_);
  EXPECT_EQ(Vault::password(site_, "ann"), "new");
}

// An empty user name gives a question that names only the site. The refusal is stored under the
// submitted host, and since that is the site itself, "mail." under it is covered as well.
TEST_F(PasswordsModel, NeverStoresTheExactHostAndCoversItsSiteWhenItIsTheSite) {
  auto p = make();
  p->onFormSubmitted("t1", false, site_, "", "pw", false);
  ASSERT_TRUE(p->offering());
  EXPECT_EQ(Passwords::question(*p->offering()), "Save this password for " + site_ + "?");
  p->neverSavePassword();
  EXPECT_FALSE(p->offering());
  EXPECT_EQ(Vault::never(), (std::set<std::string>{site_}));
  EXPECT_EQ(toasts_.back(), "Never for " + site_);
  p->onFormSubmitted("t1", false, "mail." + site_, "", "pw", false);
  EXPECT_FALSE(p->offering());
}

TEST_F(PasswordsModel, CopyingAsksTheOwnerAndARefusalSaysWhy) {
  auto p = make();
  // The test doesn't save this login; the copied text comes from the Login passed in.
  Login login{site_, "ann", "pw", std::nullopt, false};
  p->copyPassword(login);
  EXPECT_EQ(reasons_, (std::vector<std::string>{"copy the password for " + site_}));
  EXPECT_EQ(copied_, (std::vector<std::string>{"pw"}));
  ownerSays_ = false;
  ownerWhy_ = "No authentication agent is running";
  p->copyPassword(login);
  EXPECT_EQ(copied_.size(), 1u);
  EXPECT_EQ(toasts_.back(), "No authentication agent is running");
  ownerWhy_.clear();  // cancelled: nothing copied, nothing said
  // Earlier refusals have left messages, so silence is checked against the count so far.
  size_t said = toasts_.size();
  p->copyPassword(login);
  EXPECT_EQ(copied_.size(), 1u);
  EXPECT_EQ(toasts_.size(), said);
}

TEST_F(PasswordsModel, KeepStoresAndReloadsTheList) {
  auto p = make();
  // The spaces must survive: a password is stored exactly as typed, without trimming.
  p->keep(site_, "ann", " pw ");
  EXPECT_EQ(toasts_.back(), "Kept for " + site_);
  EXPECT_EQ(Vault::password(site_, "ann"), " pw ");
  bool found = false;
  // Looks for this host alone, so other entries in the list don't matter.
  for (auto& l : p->saved()) found |= l.host == site_;
  EXPECT_TRUE(found);
  p->forget(Login{site_, "ann", " pw ", std::nullopt, false});
  for (auto& l : p->saved()) EXPECT_NE(l.host, site_);
}

// A row is the host, a colon, then a space and the user for each login. An empty user therefore
// leaves a trailing space, as in "a.example.com: ".
struct HuntCase {
  const char* name;
  std::string searchText;
  std::vector<std::string> rows;  // host: users
};

class SearchField : public ::testing::TestWithParam<HuntCase> {};

// The two example.com logins share one row, and rows are ordered by host. Bob comes before amy
// although saved after, which fits byte order, where capitals precede small letters.
TEST_P(SearchField, GroupsAndFilters) {
  std::vector<Login> saved = {
      {"b.example.com", "Zed", "p", std::nullopt, false}, {"example.com", "amy", "p", std::nullopt, false},
      {"example.com", "Bob", "p", std::nullopt, false},   {"other.org", "mail@Example.com", "p", std::nullopt, false},
      {"a.example.com", "", "p", std::nullopt, false},
  };
  std::vector<std::string> got;
  for (auto& row : Passwords::matchingLogins(saved, GetParam().searchText)) {
    std::string line = row.host + ":";
    for (auto& l : row.logins) line += " " + l.user;
    got.push_back(line);
  }
  EXPECT_EQ(got, GetParam().rows);
}

// Blank text keeps every row. " EXAMPLE " is trimmed and matched without regard to case, finding
// three rows by host and other.org by its user. The names become test names, so they must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Searches, SearchField,
    ::testing::Values(
        HuntCase{"empty", "", {"a.example.com: ", "b.example.com: Zed", "example.com: Bob amy", "other.org: mail@Example.com"}},
        HuntCase{"spaces", "  \t", {"a.example.com: ", "b.example.com: Zed", "example.com: Bob amy", "other.org: mail@Example.com"}},
        HuntCase{"capitals", " EXAMPLE ", {"a.example.com: ", "b.example.com: Zed", "example.com: Bob amy", "other.org: mail@Example.com"}},
        HuntCase{"user", "zed", {"b.example.com: Zed"}},
        HuntCase{"nothing", "nomatch", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolva
