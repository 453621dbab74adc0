/*
 * Drives the welcome sequence through a fixture that joins real preferences on a temporary JSON
 * store to two fakes, one for the import and one for the desktop. The tests press buttons by
 * calling the flow's methods, then read the outcome from the flow, the preferences, the store and
 * the fakes. Both fakes can hold a callback until the test releases it, so a test decides what
 * happens while an answer is outstanding. Fixture state carries over between the rounds of a
 * looped test unless the loop resets it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "browser/PanelsModel.h"
#include "browser/welcome/WelcomeDefaultBrowser.h"
#include "browser/welcome/WelcomeFlow.h"
#include "core/Defaults.h"
#include "core/PreferenceHooks.h"
#include "core/Preferences.h"

using namespace tolva;
using Part = WelcomeImport::Part;
using Brought = WelcomeImport::Brought;
using ImportError = WelcomeImport::Brought::ImportError;

namespace {

// An importer whose answers the test gives: at once for the parts named `instant`, later (by `answer`)
// for the others. Records every part asked for.
struct FakeImport : WelcomeImport {
  // Handed out at each sources() call, so changing the list while a flow is open changes what it
  // finds next.
  std::vector<Source> found;
  std::vector<Part> instant;
  std::vector<Part> asked;
  std::vector<std::pair<Part, std::function<void(Brought)>>> waiting;
  Brought passwords{87, ImportError::none}, bookmarks{12, ImportError::none}, history{3000, ImportError::none};
  std::string lastSource;

  std::vector<Source> sources() override { return found; }
  void bring(const Source& source, const std::vector<Part>& parts, std::function<void(Part, Brought)> done) override {
    lastSource = source.key;
    // An instant part calls back before bring() returns, while the rest queue up. With only
    // bookmarks instant, a request for all three ends with one answer given and two waiting, so
    // the flow must take answers in the middle of its own call.
    for (Part part : parts) {
      asked.push_back(part);
      if (std::find(instant.begin(), instant.end(), part) != instant.end())
        done(part, answerFor(part));
      else
        waiting.emplace_back(part, [done, part](Brought b) { done(part, b); });
    }
  }
  // Reads the fields at the time of answering, so a waiting part reports what they hold then, not
  // what they held when it was asked for.
  Brought answerFor(Part part) const {
    return part == Part::passwords ? passwords : part == Part::bookmarks ? bookmarks : history;
  }
  // Answers the waiting part.
  void answer(Part part) {
    for (auto it = waiting.begin(); it != waiting.end(); ++it)
      if (it->first == part) {
        // The entry is erased before the call, because a callback that asked for more parts would
        // grow the list and could invalidate the iterator. The erase invalidates it too, hence the
        // return straight after.
        auto done = std::move(it->second);
        waiting.erase(it);
        done(answerFor(part));
        return;
      }
    ADD_FAILURE() << "no waiting part";
  }
};

// Holds a single outstanding request: makeDefault() counts the call and keeps the callback, and
// nothing changes until reply(). A second request before the reply replaces the first callback.
struct FakeDesktop : WelcomeDefaultBrowser {
  bool isDefaultNow = false;
  bool accepts = true;  // whether the desktop takes the change
  int requests = 0;
  std::function<void(bool)> pending;
  bool isDefault() override { return isDefaultNow; }
  void makeDefault(std::function<void(bool)> done) override {
    ++requests;
    pending = std::move(done);
  }
  // Needs an earlier makeDefault(), since calling an empty std::function throws. isDefaultNow
  // changes before the callback runs, so isDefault() asked from inside it gives the new answer.
  void reply() {
    if (accepts) isDefaultNow = true;
    auto done = std::move(pending);
    done(accepts);
  }
};

// Members are destroyed in reverse order, so the flow goes first, while the preferences, panels
// and fakes it was built on still exist.
struct Welcome : ::testing::Test {
  test::TempDir dir;
  Defaults store{dir / "defaults.json"};
  PreferenceHooks hooks;
  std::unique_ptr<Preferences> prefs = std::make_unique<Preferences>(store, hooks, Preferences::Environment{});
  PanelsModel panels;
  FakeImport import;
  FakeDesktop desktop;
  std::unique_ptr<WelcomeFlow> flow;

  // Replaces any earlier flow with one on its first page; a reference from a previous open() is no
  // longer valid after this.
  WelcomeFlow& open() {
    panels.welcoming.set(true);
    flow = std::make_unique<WelcomeFlow>(*prefs, panels, import, desktop);
    return *flow;
  }
  // Replaces the list rather than adding to it. "Chrome" gets the key "key-Chrome", so a test can
  // tell that the key and not the name reached the importer.
  void found(std::vector<std::string> names) {
    import.found.clear();
    for (const auto& name : names) import.found.push_back({name, "key-" + name});
  }
};

}  // namespace

// Where each step of the buttons leads, and which buttons the page then offers.
TEST_F(Welcome, PagesFollowTheButtons) {
  struct Step {
    const char* what;
    std::function<void(WelcomeFlow&)> act;
    int page;
    bool forward, back, skip, last, shown;
  };
  // One flow runs through all the rows, so each starts on the page the previous one left. forward
  // tells the direction of the last move: it stays true after back on the first page, where
  // nothing moved, and turns false on the step from page 2 to 1.
  const std::vector<Step> steps = {
      {"start", [](WelcomeFlow&) {}, 0, true, false, true, false, true},
      {"back on the first page stays", [](WelcomeFlow& f) { f.back(); }, 0, true, false, true, false, true},
      {"next", [](WelcomeFlow& f) { f.next(); }, 1, true, true, true, false, true},
      {"next", [](WelcomeFlow& f) { f.next(); }, 2, true, true, true, false, true},
      {"back", [](WelcomeFlow& f) { f.back(); }, 1, false, true, true, false, true},
      {"next", [](WelcomeFlow& f) { f.next(); }, 2, true, true, true, false, true},
      {"next to the last", [](WelcomeFlow& f) { f.next(); }, 3, true, true, false, true, true},
      {"next on the last finishes", [](WelcomeFlow& f) { f.next(); }, 3, true, true, false, true, false},
  };
  WelcomeFlow& f = open();
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.act(f);
    EXPECT_EQ(f.page(), step.page);
    EXPECT_EQ(f.forward(), step.forward);
    EXPECT_EQ(f.showsBack(), step.back);
    EXPECT_EQ(f.showsSkip(), step.skip);
    EXPECT_EQ(f.onLastPage(), step.last);
    EXPECT_EQ(panels.welcoming(), step.shown);
    // Finishing hides the panel and sets the mark together, so the two are opposite at every step.
    EXPECT_EQ(prefs->welcomed.get(), !step.shown);
  }
  EXPECT_EQ(store.boolean("welcomed"), true);
}

// Skipping from any page but the last ends everything at once and applies nothing more.
TEST_F(Welcome, SkipEndsTheWholeSequenceAndKeepsTheChoices) {
  for (int page : {0, 1, 2}) {
    SCOPED_TRACE(page);
    // The round before left the mark set, so it is cleared for the check below to mean something.
    prefs->welcomed.set(false);
    found({"Chrome"});
    import.asked.clear();
    WelcomeFlow& f = open();
    for (int i = 0; i < page; ++i) f.next();
    const bool sidebar = prefs->sidebar.get();
    f.finish();
    EXPECT_FALSE(panels.welcoming());
    EXPECT_TRUE(prefs->welcomed.get());
    EXPECT_EQ(prefs->sidebar.get(), sidebar);
    EXPECT_TRUE(import.asked.empty());
    EXPECT_EQ(desktop.requests, 0);
  }
  // The next start does not welcome again.
  prefs = std::make_unique<Preferences>(store, hooks, Preferences::Environment{});
  EXPECT_TRUE(prefs->welcomed.get());
}

// What each choice stores, read back as the next start reads it.
TEST_F(Welcome, ChoicesAreStoredAtOnce) {
  struct Case {
    const char* what;
    std::function<void(WelcomeFlow&)> act;
    const char* key;
    nlohmann::json stored;
  };
  const std::vector<Case> cases = {
      {"down the side", [](WelcomeFlow& f) { f.chooseLayout(true); }, "sidebar", true},
      {"across the top", [](WelcomeFlow& f) { f.chooseLayout(false); }, "sidebar", false},
      {"the chosen one again", [](WelcomeFlow& f) { f.chooseLayout(false); }, "sidebar", false},
      {"site icons", [](WelcomeFlow& f) { f.chooseGlyph(Glyph::icons); }, "glyph", "icons"},
      {"letters", [](WelcomeFlow& f) { f.chooseGlyph(Glyph::letters); }, "glyph", "letters"},
  };
  WelcomeFlow& f = open();
  int changes = 0;
  f.changed.connect([&] { ++changes; });
  // The rows share a flow and a store. The third chooses a layout that is already set and must
  // still raise changed, so the count is compared with the one just before the act.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = changes;
    c.act(f);
    EXPECT_EQ(store.object(c.key), c.stored);
    EXPECT_GT(changes, before);
  }
  EXPECT_FALSE(f.sidebar());
  EXPECT_EQ(f.glyph(), Glyph::letters);
  // Still on the sequence, not yet welcomed; but a stored mark counts as welcomed at the next start.
  EXPECT_FALSE(prefs->welcomed.get());
  EXPECT_TRUE(panels.welcoming());
  prefs = std::make_unique<Preferences>(store, hooks, Preferences::Environment{});
  EXPECT_TRUE(prefs->welcomed.get());
}

// A layout or mark changed elsewhere while the panel is up (a key, the settings panel) shows on it.
TEST_F(Welcome, FollowsSettingsChangedElsewhere) {
  WelcomeFlow& f = open();
  int changes = 0;
  f.changed.connect([&] { ++changes; });
  prefs->sidebar.set(true);
  EXPECT_TRUE(f.sidebar());
  prefs->glyph.set(Glyph::icons);
  EXPECT_EQ(f.glyph(), Glyph::icons);
  EXPECT_EQ(changes, 2);
  // Gone with the flow.
  flow.reset();
  prefs->sidebar.set(false);
}

// source() follows the current list: an empty one gives nothing, a pick that is still listed wins,
// and otherwise the first entry counts.
TEST_F(Welcome, SourcePickedOrTheFirstFound) {
  WelcomeFlow& f = open();
  EXPECT_FALSE(f.source());
  found({"Chrome", "Brave"});
  EXPECT_EQ(f.source()->name, "Chrome");
  f.pick(import.found[1]);
  EXPECT_EQ(f.source()->name, "Brave");
  // A browser no longer found is no longer picked.
  found({"Chrome"});
  EXPECT_EQ(f.source()->name, "Chrome");
}

// Which parts run, the result line in the order the parts finished, and the button afterwards.
TEST_F(Welcome, ImportRunsTheWantedPartsAndReportsEachLine) {
  struct Case {
    const char* what;
    bool passwords, bookmarks, history;
    std::vector<Part> instant;
    std::vector<Part> answerOrder;  // of the later ones
    ImportError passwordError;
    std::vector<Part> asked;
    const char* line;
  };
  // asked follows the flow's own order, bookmarks, passwords, history, although the switches are
  // set in another, while line follows the order of completion. In the second row bookmarks finish
  // inside bringOver(), then history and passwords are answered, giving 12, 3000, 87.
  const std::vector<Case> cases = {
      {"bookmarks only, at once", false, true, false, {Part::bookmarks}, {}, ImportError::none, {Part::bookmarks},
       "12 bookmarks"},
      {"all three, passwords last", true, true, true, {Part::bookmarks}, {Part::history, Part::passwords},
       ImportError::none, {Part::bookmarks, Part::passwords, Part::history},
       "12 bookmarks · 3000 places · 87 passwords"},
      {"all three, key refused", true, true, true, {Part::bookmarks}, {Part::passwords, Part::history},
       ImportError::noPassphrase, {Part::bookmarks, Part::passwords, Part::history},
       "12 bookmarks · passwords: the keyring didn't hand over the key — allow it and try again · 3000 places"},
      {"passwords unreadable", true, false, false, {}, {Part::passwords}, ImportError::unreadable, {Part::passwords},
       "passwords: nothing readable"},
      {"history only", false, false, true, {}, {Part::history}, ImportError::none, {Part::history}, "3000 places"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    import = FakeImport{};
    found({"Chrome"});
    import.instant = c.instant;
    import.passwords.trouble = c.passwordError;
    // A refused key brings none of the passwords the fake holds; unreadable ones bring none either.
    if (c.passwordError != ImportError::none) import.passwords.count = 0;
    WelcomeFlow& f = open();
    f.setWants(Part::passwords, c.passwords);
    f.setWants(Part::bookmarks, c.bookmarks);
    f.setWants(Part::history, c.history);
    ASSERT_TRUE(f.canImport());
    f.bringOver();
    EXPECT_EQ(import.asked, c.asked);
    EXPECT_EQ(import.lastSource, "key-Chrome");
    // With no later answers this loop has no turns, and the import must already be over when
    // bringOver() returns.
    for (Part part : c.answerOrder) {
      EXPECT_TRUE(f.bringing());
      EXPECT_FALSE(f.canImport());
      // Switches changed while it runs do not reach it.
      f.setWants(Part::bookmarks, !f.wants(Part::bookmarks));
      import.answer(part);
    }
    EXPECT_FALSE(f.bringing());
    ASSERT_TRUE(f.brought());
    EXPECT_EQ(*f.brought(), c.line);
    // Once done, import is not offered again while this panel is up, whatever the switches say.
    f.setWants(Part::passwords, true);
    EXPECT_FALSE(f.canImport());
    f.bringOver();
    EXPECT_EQ(import.asked, c.asked);
  }
}

// The browser is found after the flow was opened, and one switch turned back on is enough to make
// canImport() true without reopening.
TEST_F(Welcome, ImportNeedsASourceAndAPart) {
  WelcomeFlow& f = open();
  // Nothing found: the button does nothing.
  f.bringOver();
  EXPECT_FALSE(f.bringing());
  EXPECT_TRUE(import.asked.empty());
  found({"Chrome"});
  for (Part part : {Part::passwords, Part::bookmarks, Part::history}) f.setWants(part, false);
  EXPECT_FALSE(f.canImport());
  f.bringOver();
  EXPECT_TRUE(import.asked.empty());
  f.setWants(Part::history, true);
  EXPECT_TRUE(f.canImport());
}

// No switch is set here, so the test relies on a new flow wanting all three parts. Bookmarks
// answer on page 1, passwords on page 2 and history after going back to page 1; the line collects
// them across the moves.
TEST_F(Welcome, ImportGoesOnAfterLeavingThePageAndAfterThePanelGoes) {
  found({"Chrome"});
  import.instant = {Part::bookmarks};
  WelcomeFlow& f = open();
  f.next();
  f.bringOver();
  f.next();
  import.answer(Part::passwords);
  f.back();
  import.answer(Part::history);
  ASSERT_TRUE(f.brought());
  EXPECT_EQ(*f.brought(), "12 bookmarks · 87 passwords · 3000 places");
  EXPECT_EQ(f.page(), 1);
}

// The fake still holds three callbacks when the flow is destroyed, and calling them must do no
// harm.
TEST_F(Welcome, AnAnswerAfterThePanelWentIsDropped) {
  found({"Chrome"});
  open().bringOver();
  flow.reset();
  import.answer(Part::bookmarks);
  import.answer(Part::passwords);
  import.answer(Part::history);
  EXPECT_TRUE(import.waiting.empty());
}

// Not default → asked (declined stays asked) → default once the desktop confirms it.
TEST_F(Welcome, DefaultBrowserRow) {
  struct Case {
    const char* what;
    bool defaultAtOpen, accepts;
    bool askedAfterPress, defaultAfterAnswer;
  };
  const std::vector<Case> cases = {
      {"already default", true, true, true, true},
      {"accepted", false, true, true, true},
      {"declined", false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    desktop = FakeDesktop{};
    desktop.isDefaultNow = c.defaultAtOpen;
    desktop.accepts = c.accepts;
    WelcomeFlow& f = open();
    EXPECT_EQ(f.isDefault(), c.defaultAtOpen);
    EXPECT_FALSE(f.asked());
    f.makeDefault();
    EXPECT_EQ(f.asked(), c.askedAfterPress);
    EXPECT_EQ(f.isDefault(), c.defaultAtOpen) << "unchanged until the desktop answers";
    desktop.reply();
    EXPECT_EQ(f.isDefault(), c.defaultAfterAnswer);
  }
  // A fresh showing reads it again and starts unasked.
  WelcomeFlow& again = open();
  // The last row was declined, so the desktop still says no; the new flow starts unasked although
  // the fake has already seen a request.
  EXPECT_FALSE(again.asked());
  EXPECT_FALSE(again.isDefault());
}

TEST(WelcomeLine, EachPartsWording) {
  struct Case {
    Part part;
    Brought brought;
    const char* line;
  };
  // The values are the count, the trouble, the unreadable profiles and the passwords whose key
  // doesn't fit. Trouble with a count of 0 replaces the count in the wording, while with 2
  // passwords it follows after a semicolon.
  const std::vector<Case> cases = {
      {Part::bookmarks, {0, ImportError::none}, "0 bookmarks"},
      {Part::bookmarks, {1, ImportError::none}, "1 bookmark"},
      {Part::history, {3000, ImportError::none}, "3000 places"},
      {Part::passwords, {2, ImportError::none}, "2 passwords"},
      {Part::passwords, {0, ImportError::noPassphrase},
       "passwords: the keyring didn't hand over the key — allow it and try again"},
      {Part::passwords, {2, ImportError::noPassphrase},
       "2 passwords; the keyring didn't hand over the key for the rest — allow it and try again"},
      {Part::passwords, {2, ImportError::none, 0, 1}, "2 passwords; 1 more: the key in the keyring doesn't fit"},
      {Part::passwords, {0, ImportError::unreadable}, "passwords: nothing readable"},
      {Part::history, {0, ImportError::none, 2}, "0 places; history of 2 profiles could not be read"},
      {Part::bookmarks, {6, ImportError::none, 1}, "6 bookmarks; bookmarks of 1 profile could not be read"},
      {Part::passwords, {3, ImportError::none, 1}, "3 passwords; saved passwords of 1 profile could not be read"},
  };
  for (const auto& c : cases) EXPECT_EQ(WelcomeFlow::line(c.part, c.brought), c.line);
}
