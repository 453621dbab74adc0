// The browser's side of the floating video on fake pages: what the page's answer decides, landing, the
// panel's controls, and floating on leaving the application.
#include <gtest/gtest.h>

#include "BrowserFixture.h"
#include "browser/gestures/FloatVideo.h"

namespace tolva::test {
namespace {

// Stands in for the panel and the page. Opening and closing only change the members here, and
// scripts are collected in calls instead of being run, so a test plays the page by calling done
// with the answer it wants. Until then the request stays pending.
struct FloatVideoTest : BrowserFixture {
  bool open = false;
  std::vector<std::string> opened;  // tab ids
  int closes = 0;
  struct Call {
    std::string tab;
    std::string script;
    std::function<void(std::optional<nlohmann::json>)> done;
  };
  std::vector<Call> calls;
  // Read through a callback, so a test can switch the setting after the floater has been built.
  bool away = true;
  std::unique_ptr<FloatVideo> floater;

  void SetUp() override {
    BrowserFixture::SetUp();
    FloatVideo::Panel panel;
    panel.isOpen = [this] { return open; };
    panel.open = [this](Tab& tab) {
      open = true;
      opened.push_back(tab.id());
    };
    panel.close = [this] {
      open = false;
      ++closes;
    };
    floater = std::make_unique<FloatVideo>(
        *browser, std::move(panel),
        [this](Tab& tab, const std::string& script, std::function<void(std::optional<nlohmann::json>)> done) {
          calls.push_back({tab.id(), script, std::move(done)});
        },
        [this] { return away; });
  }
  void TearDown() override {
    // The floater was built on *browser and must be gone before the base fixture takes its parts
    // down.
    floater.reset();
    BrowserFixture::TearDown();
  }
  bool lastToast(const std::string& text) const {
    // The emptiness check comes first because back() needs at least one element.
    return !browser->toast.announced().empty() && browser->toast.announced().back() == text;
  }
};

// Only the answer "floating" opens the panel; another string, another type or no answer at all
// counts as nothing playing. The toast appears only when the person asked, so an automatic attempt
// fails silently.
TEST_F(FloatVideoTest, ThePagesAnswerDecidesWhetherTheVideoFloats) {
  struct Case {
    const char* what;
    std::optional<nlohmann::json> answer;
    bool automatic;
    bool floats;
    bool toast;
  };
  const std::vector<Case> cases = {
      {"playing", nlohmann::json("floating"), false, true, false},
      {"nothing plays", nlohmann::json("none"), false, false, true},
      {"the script failed", std::nullopt, false, false, true},
      {"a strange answer", nlohmann::json(1), false, false, true},
      {"nothing plays, automatically", nlohmann::json("none"), true, false, false},
      {"playing, automatically", nlohmann::json("floating"), true, true, false},
  };
  for (const auto& c : cases) {
    // Each round gets its own tab, and the stopFloating at the end matters too: a video still
    // floating would keep the next round's script from being sent.
    auto tab = add("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    choose(tab);
    calls.clear();
    opened.clear();
    const auto toasts = browser->toast.announced().size();
    floater->leaveFloat(tab.get(), c.automatic);
    ASSERT_EQ(calls.size(), 1u) << c.what;
    EXPECT_NE(calls[0].script.find("data-brenno-float"), std::string::npos) << c.what;
    calls[0].done(c.answer);
    EXPECT_EQ(opened.size(), c.floats ? 1u : 0u) << c.what;
    EXPECT_EQ(tab->floating(), c.floats) << c.what;
    EXPECT_EQ(browser->floating() == std::optional<std::string>(tab->id()), c.floats) << c.what;
    // An earlier round may have left the same text as the last toast, so the count has to have
    // grown as well.
    EXPECT_EQ(browser->toast.announced().size() > toasts && lastToast(FloatVideo::nothingPlaying), c.toast) << c.what;
    floater->stopFloating();
    EXPECT_FALSE(open);
    EXPECT_FALSE(tab->floating());
    EXPECT_FALSE(browser->floating().has_value());
  }
}

// The automatic flag limits floating to video sites, while a direct command works on other sites
// too. A blank tab or no tab sends no script in either case.
TEST_F(FloatVideoTest, AutomaticFloatsOnlyOnVideoSitesAndNeverTwice) {
  auto other = add("https://news.example/article");
  floater->leaveFloat(other.get(), true);
  EXPECT_TRUE(calls.empty()) << "not a video site";
  floater->leaveFloat(other.get(), false);
  EXPECT_EQ(calls.size(), 1u) << "the command floats on any site";
  calls.clear();
  auto blank = addBlank();
  floater->leaveFloat(blank.get(), false);
  floater->leaveFloat(nullptr, false);
  EXPECT_TRUE(calls.empty());

  auto video = add("https://vimeo.com/1");
  floater->leaveFloat(video.get(), false);
  calls.back().done(nlohmann::json("floating"));
  calls.clear();
  // The same tab was accepted as a command above, so only the video already floating can explain
  // the refusal.
  floater->leaveFloat(other.get(), false);
  EXPECT_TRUE(calls.empty()) << "one video floats at a time";
}

TEST_F(FloatVideoTest, LandingRunsTheReturnScriptAndClearingTheTabClosesThePanel) {
  auto tab = add("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
  floater->leaveFloat(tab.get(), false);
  calls.back().done(nlohmann::json("floating"));
  calls.clear();
  floater->stopFloating();
  // Clearing the floating tab closes the panel as well, as shown below, so the exact count makes
  // sure landing doesn't close it twice.
  EXPECT_EQ(closes, 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].script.find("landed"), std::string::npos);

  floater->leaveFloat(tab.get(), false);
  calls.back().done(nlohmann::json("floating"));
  ASSERT_TRUE(open);
  // Bypasses stopFloating, so the floater has to react to the change of the value itself.
  browser->floating.set(std::nullopt);
  EXPECT_FALSE(open) << "whatever clears the floating tab closes the panel";
}

TEST_F(FloatVideoTest, TheControlsReadOnlyWellFormedAnswers) {
  auto tab = add("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
  floater->leaveFloat(tab.get(), false);
  calls.back().done(nlohmann::json("floating"));

  // A progress answer must be exactly a number and a boolean. With one element, three elements or
  // a wrong type, the callback isn't called at all.
  struct ProgressCase {
    nlohmann::json answer;
    bool replied;
  };
  for (const auto& c : std::vector<ProgressCase>{{nlohmann::json::array({0.25, true}), true},
                                                 {nlohmann::json::array({0.25}), false},
                                                 {nlohmann::json::array({"x", true}), false},
                                                 {nlohmann::json::array({0.5, true, 1}), false},
                                                 {nlohmann::json("floating"), false}}) {
    calls.clear();
    bool heard = false;
    floater->progress([&](double fraction, bool playing) {
      heard = true;
      EXPECT_EQ(fraction, 0.25);
      EXPECT_TRUE(playing);
    });
    ASSERT_EQ(calls.size(), 1u);
    calls[0].done(c.answer);
    EXPECT_EQ(heard, c.replied) << c.answer.dump();
  }
  // Unlike progress, togglePlayback calls back even for a bad answer: false means paused, and a
  // missing or non-boolean answer counts as playing.
  for (const auto& [answer, playing] : std::vector<std::pair<std::optional<nlohmann::json>, bool>>{
           {nlohmann::json(false), false}, {nlohmann::json(true), true}, {std::nullopt, true}, {nlohmann::json(3), true}}) {
    calls.clear();
    std::optional<bool> heard;
    floater->togglePlayback([&](bool now) { heard = now; });
    calls[0].done(answer);
    EXPECT_EQ(heard, std::optional<bool>(playing));
  }
  // The seconds are written with sign and decimal, so -15 becomes "(-15.0)".
  EXPECT_NE(FloatVideo::skipScript(-15).find("(-15.0)"), std::string::npos);
  EXPECT_NE(FloatVideo::skipScript(15).find("(15.0)"), std::string::npos);

  floater->stopFloating();
  // Drops the calls made so far, so that anything found at the end came from skip or progress.
  calls.clear();
  floater->skip(15);
  floater->progress([](double, bool) { ADD_FAILURE() << "no floating tab, no reply"; });
  EXPECT_TRUE(calls.empty());
}

TEST_F(FloatVideoTest, AVideoLiftedByLeavingTheApplicationLandsOnReturn) {
  auto tab = add("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
  choose(tab);
  // Takes no tab, so the video has to come from the one chosen above.
  floater->appWentAway();
  ASSERT_EQ(calls.size(), 1u);
  calls[0].done(nlohmann::json("floating"));
  floater->appCameBack();
  EXPECT_FALSE(tab->floating()) << "lifted by leaving: lands on return";

  // A float already open before leaving stays.
  floater->leaveFloat(tab.get(), false);
  calls.back().done(nlohmann::json("floating"));
  // The same leave and return as before, but the person opened this float, so the floater must
  // remember which floats it lifted itself.
  floater->appWentAway();
  floater->appCameBack();
  EXPECT_TRUE(tab->floating());
  floater->stopFloating();

  // Nothing floats any more, so the setting alone must hold the script back.
  away = false;
  calls.clear();
  floater->appWentAway();
  EXPECT_TRUE(calls.empty()) << "the setting is off";
}

}  // namespace
}  // namespace tolva::test
