/*
 * Drives the address field with simulated keys and checks that field, model and offer rows agree.
 * Keys go in through the text widget's signals or the field's command(), the browser's address
 * model works out offers, completion, pick or refusal, and the omnibox shows the result. Pages are
 * fakes that write their loads to a shared log, so a test reads there what Return or a click
 * opened. Main loop work has to run between keys, which type() does through settle(); changes that
 * take longer are polled with a limit.
 */
#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <glib.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FakePage.h"
#include "StubAddresses.h"
#include "TempDir.h"
#include "TestLoop.h"
#include "browser/Browser.h"
#include "core/ManualClock.h"
#include "core/WriteQueue.h"
#include "pages/LoadFailure.h"
#include "pages/Tab.h"
#include "places/History.h"
#include "window/AddressField.h"
#include "window/OfferRow.h"
#include "window/Omnibox.h"

using namespace tolva;

namespace {

// Also readies gtkmm, which has to happen before the first widget is made.
bool haveDisplay() {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
  Gtk::init_gtkmm_internals();
  return true;
}

// A real browser on fake pages with a history in a folder of its own, and the address capsule over it.
class OmniboxField : public ::testing::Test {
 protected:
  // The history file lives in this folder, so it is declared first and therefore destroyed last,
  // after the members that may still use it.
  test::TempDir dir;
  ManualClock clock{1.8e9};
  std::shared_ptr<test::FakePage::Log> log = std::make_shared<test::FakePage::Log>();
  // Held by pointer because they can be built only after the display check and have to go in a
  // chosen order. After a skipped SetUp they are still null, and resetting them in TearDown does
  // nothing.
  std::unique_ptr<History> history;
  test::StubAddresses addresses;
  std::unique_ptr<Browser> browser;
  std::unique_ptr<Omnibox> omnibox;
  std::shared_ptr<Tab> tab;

  void SetUp() override {
    if (!haveDisplay()) GTEST_SKIP() << "needs a display";
    history = std::make_unique<History>(dir / "history.json", clock);
    // Two visits for arbor and one for bramble, so both "arb" and "bra" have a stored page to
    // match.
    history->record("https://arbor.example/trees", "Trees");
    history->record("https://arbor.example/trees", "Trees");
    history->record("https://bramble.example/", "Bramble");
    addresses.engine = [](const std::string& text) -> std::optional<std::string> {
      if (text.find_first_not_of(" \t\n") == std::string::npos) return std::nullopt;
      return "https://search.test/?q=" + text;
    };
    BrowserServices services;
    services.addresses = &addresses;
    browser = std::make_unique<Browser>(test::fakePages(log), services, clock);
    browser->history = history.get();
    tab = browser->makeTab(Privacy::normal, Purpose::browsing);
    browser->insert(tab);
    browser->tabList.activeID.set(tab->id());
    omnibox = std::make_unique<Omnibox>(*browser);
    settle();
  }

  void TearDown() override {
    // The reverse of building: the omnibox was made over the browser, and the browser holds a
    // plain pointer to the history without owning it. The flush comes last, so queued writes
    // finish while the folder still exists.
    omnibox.reset();
    browser.reset();
    history.reset();
    WriteQueue::shared().flush();
  }

  AddressField& field() { return omnibox->field(); }
  std::string text() { return field().get_text().raw(); }
  // The completion drawn as selected, else the field's own selection.
  std::pair<int, int> selection() {
    if (auto tail = field().completion()) return *tail;
    int from = 0, to = 0;
    // No selection is given as {-1, -1}, which no real selection can equal, so tests compare a
    // single value in both cases.
    if (!field().get_selection_bounds(from, to)) return {-1, -1};
    return {from, to};
  }

  // What the main loop does between two keystrokes.
  static void settle() {
    // Runs only what is ready and returns once nothing is pending; it does not wait for a timer
    // that is not yet due.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // Keystrokes through the text widget's own key-binding signals: a character replaces the selection and
  // leaves the caret after it; "\b" is Backspace.
  void type(const std::string& keys) {
    // Steps by whole UTF-8 characters, since one byte of a longer character is not valid text for
    // the signal.
    for (const char* p = keys.c_str(); *p; p = g_utf8_next_char(p)) {
      std::string one(p, static_cast<const char*>(g_utf8_next_char(p)));
      if (one == "\b") {
        g_signal_emit_by_name(field().gobj(), "backspace");
        settle();
        continue;
      }
      field().delete_selection();
      g_signal_emit_by_name(field().gobj(), "insert-at-cursor", one.c_str());
      settle();
    }
  }
};

}  // namespace

TEST_F(OmniboxField, TypingCompletesWithTheRestSelected) {
  type("arb");
  ASSERT_FALSE(browser->address.offers().empty()) << "field '" << text() << "' typed '" << browser->address.typed() << "'";
  const std::string key = browser->address.offers().front().key;
  ASSERT_EQ(key.rfind("arb", 0), 0u) << key;
  const int whole = AddressField::characters(key);

  struct Case {
    const char* name;
    std::string keys;
    std::string text;
    std::pair<int, int> selected;  // {-1, -1}: nothing selected
    bool completes;
  };
  // In "arb\bo" the Backspace removes just the selected tail and leaves "arb"; the "o" then makes
  // "arbo" and completes again, with the selection starting at 4. In "arbo\b\b" the first
  // Backspace takes the tail and the second takes the "o", so the field ends on "arb" with no
  // completion.
  const std::vector<Case> cases = {
      {"three characters", "arb", key, {3, whole}, true},
      {"typing on over the selection", "arbo", key, {4, whole}, true},
      {"a deletion removes the completion", "arb\b", "arb", {-1, -1}, false},
      {"the next character completes again", "arb\bo", key, {4, whole}, true},
      {"one character never completes", "a", "a", {-1, -1}, false},
      {"a deletion inside the text", "arbo\b\b", "arb", {-1, -1}, false},
      {"text that matches nothing", "zzq", "zzq", {-1, -1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Model and field are both emptied, so a completion or a deletion from the previous case
    // cannot steer this one.
    browser->address.change("");
    field().set_text("");
    type(c.keys);
    EXPECT_EQ(text(), c.text);
    EXPECT_EQ(selection(), c.selected);
    EXPECT_EQ(browser->address.ending().has_value(), c.completes);
    EXPECT_EQ(field().synced(), text());
  }
  type("a");
  EXPECT_FALSE(browser->address.offers().empty()) << "a single character still brings offers";
}

// History keys hold no such characters (addresses are percent-encoded), so the model writes the completion
// here as the browser would: the selection must start after the typed characters, not after their bytes.
TEST_F(OmniboxField, TheCompletedCharactersAreCountedAsCharactersNotBytes) {
  struct Case {
    std::string typed, ending;
    std::pair<int, int> selected;
  };
  // The first typed text is 3 characters in 7 bytes, or 4 UTF-16 units, and its ending adds 8
  // characters: the selection is 3 to 11. Counting bytes would start it at 7 and UTF-16 units at
  // 4. The second goes from 2 characters to 3 in the same way.
  const std::vector<Case> cases = {
      {"f\xC3\xA9\xF0\x9F\x8D\x93", "-berries", {3, 11}},          // é in the plane, the strawberry outside it
      {"\xF0\x9F\x8D\x93\xF0\x9F\x8D\x93", "\xF0\x9F\x8D\x93", {2, 3}},  // completed by one more
      {"ab", "c\xF0\x9F\x8D\x93" "z", {2, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    browser->address.change(c.typed);
    browser->address.ending.set(c.ending);
    settle();
    EXPECT_EQ(text(), c.typed + c.ending);
    EXPECT_EQ(selection(), c.selected);
    browser->address.change("");
  }
}

TEST_F(OmniboxField, ArrowsPickOffersAndComeBackToTheTypedText) {
  type("arb");
  const std::string completed = text();
  const auto offers = browser->address.offers();
  ASSERT_GE(offers.size(), 2u);
  const int count = static_cast<int>(offers.size());
  auto row = [&](int i) { return offers[static_cast<std::size_t>(i)].key; };
  struct Step {
    unsigned key;
    std::optional<int> picked;
  };
  // Down walks the list and falls back to no pick after the last; Up from no pick takes the last.
  std::vector<Step> steps;
  // With two offers the steps are Down to 0, Down to 1, Down to no pick, Up to 1 and Up to 0.
  for (int i = 0; i < count; ++i) steps.push_back({GDK_KEY_Down, i});
  steps.push_back({GDK_KEY_Down, std::nullopt});
  steps.push_back({GDK_KEY_Up, count - 1});
  steps.push_back({GDK_KEY_Up, count > 1 ? std::optional<int>(count - 2) : std::nullopt});
  for (const auto& step : steps) {
    ASSERT_TRUE(field().command(step.key));
    EXPECT_EQ(browser->address.picked(), step.picked);
    // With no pick the field goes back to the completed text, not just to the three typed letters.
    const std::string want = step.picked ? row(*step.picked) : completed;
    EXPECT_EQ(text(), want);
    const int n = AddressField::characters(want);
    // The typed "arb" stays outside the selection, which runs from 3 to the end; a text of three
    // characters or fewer has nothing left to select.
    if (n > 3) {
      EXPECT_EQ(selection(), std::make_pair(3, n));
    }
  }
  // Rows follow the pick.
  auto rows = omnibox->rows();
  ASSERT_EQ(rows.size(), offers.size());
  for (int i = 0; i < count; ++i) EXPECT_EQ(rows[static_cast<std::size_t>(i)]->picked(), browser->address.picked() == i);
  // A plain letter is reported as not handled, so it remains for the text widget to insert.
  EXPECT_FALSE(field().command(GDK_KEY_a));
}

TEST_F(OmniboxField, ReturnLoadsTheCompletedTextOrThePickedOffer) {
  type("arb");
  const std::string completed = text();
  ASSERT_NE(completed, "arb");
  ASSERT_TRUE(field().command(GDK_KEY_Return));
  ASSERT_FALSE(log->loads.empty());
  // A completion leads to the page that was visited, as it was stored (scheme, port and path).
  EXPECT_EQ(log->loads.back(), "https://arbor.example/") << completed;
  EXPECT_FALSE(browser->address.editing());

  // Return ended the editing, so it is started again for the second half, where a pick and not a
  // completion decides the address.
  browser->address.edit();
  field().set_text("");
  type("bra");
  field().command(GDK_KEY_Down);
  // Copied before Return, because opening an offer can empty the list it came from.
  const Suggestion picked = browser->address.offers().front();
  field().command(GDK_KEY_Return);
  EXPECT_EQ(log->loads.back(), picked.url);
}

// The rows follow the offers key by key, kept or rebuilt, in order and with the pick where the model has it:
// typing on, Backspace, a pick, then more typing.
TEST_F(OmniboxField, RowsShowTheOffersAfterEveryKey) {
  auto matches = [&](const std::string& after) {
    const auto rows = omnibox->rows();
    const auto& offers = browser->address.offers();
    ASSERT_EQ(rows.size(), offers.size()) << after;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i]->offer(), offers[i]) << after << " row " << i;
      // An empty optional equals no number, so when the model has no pick this requires the row to
      // be unmarked.
      EXPECT_EQ(rows[i]->picked(), browser->address.picked() == static_cast<int>(i)) << after << " row " << i;
    }
  };
  // A round that has offers ends with Down, so the next key starts from a picked row and the old
  // mark must not linger on a row that is kept. The round with three Backspaces checks the rows
  // once, after the last of them.
  for (const std::string keys : {"b", "r", "a", "\b", "\b", "a", "r", "\b\b\b", "x"}) {
    type(keys);
    matches("after \"" + keys + "\"");
    if (!browser->address.offers().empty()) {
      field().command(GDK_KEY_Down);
      matches("after Down following \"" + keys + "\"");
    }
  }
}

TEST_F(OmniboxField, AClickedRowOpensItsOffer) {
  type("bra");
  auto rows = omnibox->rows();
  ASSERT_FALSE(rows.empty());
  // Copied first, since the rows are gone once the offer has opened.
  const std::string url = rows.front()->offer().url;
  rows.front()->click();
  // The load is awaited through the main loop and not expected directly after click().
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return !log->loads.empty(); }, 5));
  EXPECT_EQ(log->loads.back(), url);
  EXPECT_TRUE(browser->address.offers().empty());
  EXPECT_TRUE(omnibox->rows().empty());
}

TEST_F(OmniboxField, ARefusalShowsTheHintAndRedUntilTheNextEdit) {
  // Two spaces count as blank for the stub engine, so there is nowhere to go and Return is
  // refused.
  type("  ");
  field().command(GDK_KEY_Return);
  EXPECT_EQ(browser->address.refusals(), 1);
  EXPECT_TRUE(omnibox->refused());
  ASSERT_TRUE(omnibox->cardShown());
  EXPECT_EQ(omnibox->cardTitle(), *browser->address.refusalHint());
  EXPECT_EQ(text(), "  ") << "the refused text stays";
  field().command(GDK_KEY_Return);
  EXPECT_EQ(omnibox->shakes(), 2) << "every refusal shakes";

  // One edit clears the mark, the card and the hint together.
  type("x");
  EXPECT_FALSE(omnibox->refused());
  EXPECT_FALSE(omnibox->cardShown());
  EXPECT_FALSE(browser->address.refusalHint());
}

TEST_F(OmniboxField, TheCardShowsTheRefusalBeforeTheFailureOfThePage) {
  tab->go("https://broken.example/");
  LoadFailure failure;
  failure.code = 404;
  failure.url = "https://broken.example/";
  tab->failure.set(failure);
  ASSERT_TRUE(browser->address.showsOmnibox());
  ASSERT_TRUE(omnibox->cardShown());
  EXPECT_EQ(omnibox->cardTitle(), failure.title());
  EXPECT_NE(omnibox->cardDetail().find(failure.detail() + " \u00B7 "), std::string::npos);
  EXPECT_NE(omnibox->cardDetail().find("404"), std::string::npos);

  browser->address.edit();
  field().set_text("");
  // A tab character is blank to the stub engine too. The page's failure is still set at this
  // point, so the title checked below shows that the refusal takes precedence.
  type("\t");
  field().command(GDK_KEY_Return);
  ASSERT_TRUE(browser->address.refusalHint());
  EXPECT_EQ(omnibox->cardTitle(), *browser->address.refusalHint());

  // The card has two sources here, the failure and the refusal; it hides once the first is cleared
  // and the edit has dropped the second.
  tab->failure.set(std::nullopt);
  browser->address.change("");
  EXPECT_FALSE(omnibox->cardShown());
}

TEST_F(OmniboxField, TheScrimIsOnlyOverAPage) {
  EXPECT_FALSE(Omnibox::over(*browser)) << "a blank tab";
  tab->go("https://arbor.example/");
  EXPECT_TRUE(Omnibox::over(*browser));
  browser->tabList.activeID.set(std::nullopt);
  EXPECT_FALSE(Omnibox::over(*browser)) << "no tab";
}

TEST_F(OmniboxField, AFocusRequestTakesTheKeyboardWithEverythingSelected) {
  Gtk::Window window;
  window.set_child(*omnibox);
  window.present();
  tab->go("https://arbor.example/trees");
  browser->address.edit();
  const std::pair<int, int> all{0, AddressField::characters("https://arbor.example/trees")};
  // Focus and selection come through the main loop after the window is shown, so both are awaited
  // together; the numbers in the message tell which one failed.
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return field().has_focus() && selection() == all; }, 10))
      << "focused " << field().has_focus() << ", selected " << selection().first << "…" << selection().second;
  EXPECT_EQ(text(), "https://arbor.example/trees");
  // The fixture owns the omnibox, while the window is a local that is destroyed before TearDown;
  // taking the child out first keeps the window from tearing it down.
  window.unset_child();
}
