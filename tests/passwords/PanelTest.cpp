/*
 * Checks the passwords UI from plain text helpers up to real GTK widgets. Static helpers are
 * called directly, the reveal timer runs on a clock moved by hand, and file imports run through a
 * runner that does its work inline, so toasts are complete when the call returns. Widget tests
 * build a panel, list or offer over a model, change the model or raise clicks, then walk the
 * widget tree for label texts. They need a display and skip without one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <gtkmm/button.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>

#include <fstream>

#include "CaseName.h"
#include "KeyringFixture.h"
#include "TempDir.h"
#include "core/ManualClock.h"
#include "panels/PasswordsPanel.h"
#include "passwords/Reveal.h"
#include "window/AccountList.h"
#include "window/PasswordOffer.h"

namespace tolva {
namespace {

// w is the width of the box the list hangs under and width is what the list should get; the rest
// of the box is fixed in the test.
struct FrameCase {
  double w;
  double width;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// FrameCase.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << "box " << c.w; }

class ListFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ListFrames, SitUnderTheBoxWithABoundedWidth) {
  // The list keeps the box's left edge and starts 6 below its bottom: 100 + 30 + 6 = 136.
  auto f = AccountList::frame({40, 100, GetParam().w, 30});
  EXPECT_EQ(f, (AccountList::Frame{40, 136, GetParam().width}));
}

// The three widths cover both bounds and the middle: 120 is raised to 240, 500 is cut to 360 and
// 300 passes unchanged.
INSTANTIATE_TEST_SUITE_P(Widths, ListFrames, ::testing::Values(FrameCase{120, 240}, FrameCase{500, 360}, FrameCase{300, 300}),
                         test::PrintedName());

TEST(AccountRows, BadgesAndNames) {
  EXPECT_EQ(AccountList::badge(""), "\u2022");
  EXPECT_EQ(AccountList::badge("ann"), "A");
  EXPECT_EQ(AccountList::badge("7up"), "7");
  // The badge takes a whole character, not a byte: ë is two bytes in UTF-8 and has to be
  // upper-cased as one.
  EXPECT_EQ(AccountList::badge("ëlla"), "Ë");
  EXPECT_EQ(AccountList::nameLine(""), "No name");
  EXPECT_EQ(AccountList::nameLine("ann"), "ann");
}

TEST(PanelTexts, BulletsNotesAndCounts) {
  // The bullet count is held between 6 and 12, so very short and very long passwords don't show
  // their length.
  EXPECT_EQ(PasswordsPanel::bullets("abc"), "••••••");
  EXPECT_EQ(PasswordsPanel::bullets(std::string(30, 'x')), "••••••••••••");
  // Characters are counted, not bytes: six Cyrillic letters and three digits take 15 bytes, which
  // would be cut to 12 bullets, but give 9.
  EXPECT_EQ(PasswordsPanel::bullets("пароль123"), "•••••••••");
  Login ann{"ex.com", "ann", "p", std::nullopt, false};
  Login none{"ex.com", "", "p", std::nullopt, false};
  EXPECT_EQ(PasswordsPanel::siteNote({"ex.com", {ann}}, false), "ann");
  // With the flag set the user name is left out of the note; a login without a name gives no note
  // either way.
  EXPECT_EQ(PasswordsPanel::siteNote({"ex.com", {ann}}, true), "");
  EXPECT_EQ(PasswordsPanel::siteNote({"ex.com", {none}}, false), "");
  EXPECT_EQ(PasswordsPanel::siteNote({"ex.com", {ann, none}}, false), "2 accounts");
  EXPECT_EQ(PasswordsPanel::countText(1), "1 password");
  EXPECT_EQ(PasswordsPanel::countText(0), "0 passwords");
  EXPECT_EQ(PasswordsPanel::emptyText(true), "Nothing matches.");
  EXPECT_NE(PasswordsPanel::emptyText(false).find("Nothing kept yet."), std::string::npos);
}

TEST(PanelTexts, SaveNeedsAHostAndAPassword) {
  EXPECT_FALSE(PasswordsPanel::canSave("", "pw"));
  EXPECT_FALSE(PasswordsPanel::canSave("   ", "pw"));
  EXPECT_FALSE(PasswordsPanel::canSave("ex.com", ""));
  EXPECT_TRUE(PasswordsPanel::canSave("HTTPS://www.Ex.com/path", "pw"));
}

class Reveals : public ::testing::Test {
 protected:
  // The confirmation answers before toggle() returns. It captures the fixture and reads says_ and
  // why_ at that moment, so a test may change them up to the toggle. The Reveal also keeps the
  // address of clock_, so it must not outlive the fixture.
  Reveal make() {
    return Reveal("ex.com", [this](const std::string& reason, std::function<void(bool, const std::string&)> done) {
      reasons_.push_back(reason);
      done(says_, why_);
    }, &clock_);
  }
  ManualClock clock_;
  bool says_ = true;
  std::string why_;
  std::vector<std::string> reasons_;
};

TEST_F(Reveals, ShownForFifteenSecondsAfterTheLastConfirmation) {
  Reveal reveal = make();
  reveal.toggle();
  EXPECT_EQ(reasons_, (std::vector<std::string>{"show the password for ex.com"}));
  EXPECT_TRUE(reveal.shown());
  clock_.advance(10);
  reveal.revealed(true);  // a second confirmation replaces the first hide
  // This reaches second 20, past the first deadline of 15. The second confirmation came at 10, so
  // the password hides at 25.
  clock_.advance(10);
  EXPECT_TRUE(reveal.shown());
  clock_.advance(5);
  EXPECT_FALSE(reveal.shown());
}

TEST_F(Reveals, HideAtOnceAndAFreshRevealLastsAFreshSpan) {
  Reveal reveal = make();
  reveal.toggle();
  clock_.advance(10);
  reveal.toggle();
  EXPECT_FALSE(reveal.shown());
  // Shown again at second 10, so the new span ends at 25. A timer left over from the first reveal
  // would hide it at 15, before the check at 24.
  reveal.toggle();
  clock_.advance(14);
  EXPECT_TRUE(reveal.shown());
  clock_.advance(1);
  EXPECT_FALSE(reveal.shown());
}

TEST_F(Reveals, ARefusalShowsNothingAndSaysWhy) {
  says_ = false;
  why_ = "No authentication agent is running, so the password stays hidden";
  Reveal reveal = make();
  std::string said;
  // Connected before the toggle, because the refusal is raised while toggle() is still running.
  reveal.refused.connect([&](const std::string& why) { said = why; });
  reveal.toggle();
  EXPECT_FALSE(reveal.shown());
  EXPECT_EQ(said, why_);
}

// Runs the work and then its completion on the calling thread, so a test can check results right
// after the call. The completion may be empty.
Passwords::Runner inlineRunner() {
  return [](std::function<void()> work, std::function<void()> done) {
    work();
    if (done) done();
  };
}

TEST(CsvFile, NonTextIsRefusedWithAToast) {
  test::TempDir dir;
  // The bytes 0xFF and 0xFE can't occur in UTF-8, so the second row makes the file unreadable as
  // text.
  std::ofstream(dir / "bad.csv", std::ios::binary) << "url,username,password\n\xff\xfe,x,y\n";
  std::vector<std::string> toasts;
  Passwords::Hooks hooks;
  hooks.announce = [&](const std::string& t) { toasts.push_back(t); };
  Passwords model(hooks, inlineRunner());
  model.importCSVFile((dir / "bad.csv").string());
  model.importCSVFile((dir / "missing.csv").string());
  // A FIFO picked in the chooser is no export: refused at once, never waited on.
  ASSERT_EQ(::mkfifo((dir / "pipe.csv").c_str(), 0600), 0);
  model.importCSVFile((dir / "pipe.csv").string());
  EXPECT_EQ(toasts, (std::vector<std::string>(3, "Couldn't read that file as text")));
}

TEST(CsvFile, OnlyAHeaderCountsNothing) {
  test::TempDir dir;
  std::ofstream(dir / "empty.csv") << "url,username,password\n";
  std::vector<std::string> toasts;
  Passwords::Hooks hooks;
  hooks.announce = [&](const std::string& t) { toasts.push_back(t); };
  Passwords model(hooks, inlineRunner());
  model.importCSVFile((dir / "empty.csv").string());
  // A header without rows is a valid import, so the toast gives a count and not the read error.
  EXPECT_EQ(toasts, (std::vector<std::string>{"0 passwords in the keyring"}));
}

// Collects widgets depth first, parents before children and siblings in order, so indexes follow
// the layout. The root itself is included. The pointers belong to the widget tree and are good
// only while it lives and isn't rebuilt.
template <typename T>
std::vector<T*> find(Gtk::Widget& root) {
  std::vector<T*> out;
  std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
    if (auto* t = dynamic_cast<T*>(&w)) out.push_back(t);
    for (auto* c = w.get_first_child(); c; c = c->get_next_sibling()) walk(*c);
  };
  walk(root);
  return out;
}

// Compares whole texts and ignores visibility, so a hidden label with the right text also counts.
bool hasLabel(Gtk::Widget& root, const std::string& text) {
  for (auto* l : find<Gtk::Label>(root))
    if (std::string(l->get_text()) == text) return true;
  for (auto* b : find<Gtk::Button>(root))
    if (std::string(b->get_label()) == text) return true;
  return false;
}

class PanelView : public test::KeyringTest {
 protected:
  void SetUp() override {
    KeyringTest::SetUp();
    // The skip returns from SetUp and keeps the test body from running, so no widget is built
    // without a display.
    if (!gdk_display_get_default()) GTEST_SKIP() << "needs a display";
    Gtk::init_gtkmm_internals();
  }
};

TEST_F(PanelView, ListsSearchesOpensAndRemoves) {
  const auto site = host("", ".com");
  ASSERT_TRUE(Vault::save(site, "ann", "secret-one", std::nullopt, false));
  ASSERT_TRUE(Vault::save("mail." + site, "bob", "secret-two", std::nullopt, false));
  Passwords::Hooks hooks;
  Passwords model(hooks, inlineRunner());
  model.setManaging(true);
  // The mark narrows the list to logins made by this test, whatever else the keyring holds.
  model.setSearchText(mark_);
  PasswordsPanel panel(model, {}, [] {});
  EXPECT_TRUE(hasLabel(panel, site));
  EXPECT_TRUE(hasLabel(panel, "mail." + site));
  EXPECT_TRUE(hasLabel(panel, "ann"));  // the one user beside the closed row
  panel.toggle(site);
  EXPECT_EQ(panel.open(), site);
  EXPECT_TRUE(hasLabel(panel, "••••••••••"));
  // The bullets above stand for the ten characters of "secret-one"; no label may hold the real
  // text, even in the open row.
  for (auto* l : find<Gtk::Label>(panel)) EXPECT_EQ(std::string(l->get_text()).find("secret"), std::string::npos);
  panel.toggle("mail." + site);
  EXPECT_EQ(panel.open(), "mail." + site);

  model.setSearchText("BOB" + mark_);
  model.setSearchText(mark_ + "nomatch");
  EXPECT_TRUE(hasLabel(panel, "Nothing matches."));
  // The search is put back before forgetting, so the missing row below is due to the removal and
  // not to the filter.
  model.setSearchText(mark_);
  model.forget({"mail." + site, "bob", "secret-two", std::nullopt, false});
  EXPECT_FALSE(hasLabel(panel, "mail." + site));
}

TEST(AccountListView, RowsInOrderPickTheirLogin) {
  if (!gdk_display_get_default()) GTEST_SKIP() << "needs a display";
  Gtk::init_gtkmm_internals();
  Suggesting asked{"t1", {10, 20, 500, 30}, {{"ex.com", "zoe", "a", 5.0, false}, {"ex.com", "", "b", std::nullopt, false}},
                   "ex.com", false};
  AccountList list(asked);
  // The margin follows the same rule as the frame: box top 20 + height 30 + gap 6 = 56.
  EXPECT_EQ(list.get_margin_top(), 56);
  std::vector<std::string> picked;
  list.picked.connect([&](const Login& l) { picked.push_back(l.password); });
  auto buttons = find<Gtk::Button>(list);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_TRUE(hasLabel(*buttons[0], "Z"));
  EXPECT_TRUE(hasLabel(*buttons[1], "No name"));
  // The signal is raised on the underlying GTK object, so the list needs no window or pointer to
  // be clicked.
  for (auto* b : buttons) g_signal_emit_by_name(b->gobj(), "clicked");
  EXPECT_EQ(picked, (std::vector<std::string>{"a", "b"}));
  for (auto* l : find<Gtk::Label>(list)) EXPECT_NE(std::string(l->get_text()), "a");
}

TEST(OfferNotice, NewLoginsMayBeNeverChangedOnesMayNot) {
  if (!gdk_display_get_default()) GTEST_SKIP() << "needs a display";
  Gtk::init_gtkmm_internals();
  Passwords::Hooks hooks;
  Passwords model(hooks, inlineRunner());
  // The last field of Offer tells a changed login from a new one, and with it the wording and
  // whether "Never here" is there.
  PasswordOffer fresh(model, Offer{{"ex.com", "ann", "p", std::nullopt, false}, false});
  EXPECT_TRUE(hasLabel(fresh, "Save the password for ann on ex.com?"));
  EXPECT_TRUE(hasLabel(fresh, "Never here"));
  PasswordOffer changed(model, Offer{{"ex.com", "", "p", std::nullopt, false}, true});
  EXPECT_TRUE(hasLabel(changed, "Update the password for  on ex.com?"));
  EXPECT_TRUE(hasLabel(changed, "Update"));
  EXPECT_FALSE(hasLabel(changed, "Never here"));
}

}  // namespace
}  // namespace tolva
