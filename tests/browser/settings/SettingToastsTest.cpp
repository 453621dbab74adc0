/*
 * Flips preferences that are attached to a real Browser object and reads back what its toast
 * announced, so the wording a person sees is checked end to end. The fixture joins test settings
 * to the browser and flushes the shared write queue when a test ends. The tests cover switches
 * that announce themselves, switches that stay silent, and the forgetting of capture answers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "OwnSettings.h"
#include "browser/Browser.h"
#include "core/Defaults.h"
#include "core/Storage.h"
#include "core/WriteQueue.h"

using namespace tolva;

namespace {

struct SettingToasts : ::testing::Test, test::OwnSettings {
  Browser browser{test::fakePages(log), BrowserServices{}, clock};
  SettingToasts() { browser.attachPreferences(prefs); }
  // The body runs before the browser and the OwnSettings base are destroyed, so the flush happens
  // while both still exist.
  ~SettingToasts() override { WriteQueue::shared().flush(); }
  // With nothing announced yet this gives an empty string, since back() on an empty list is
  // undefined.
  std::string lastToast() const { return browser.toast.announced().empty() ? "" : browser.toast.announced().back(); }
};

}  // namespace

// Each switch that tells its change names the value it takes, both ways.
TEST_F(SettingToasts, SwitchesTellTheirNewValue) {
  struct Case {
    const char* what;
    std::function<void(bool)> set;
    bool on;
    const char* told;
  };
  // All cases share one prefs object, so the second case of a pair flips the value the first one
  // set.
  const std::vector<Case> cases{
      {"blocking", [&](bool on) { prefs.shielded.set(on); }, false, "Blocking off — reload to see the difference"},
      {"blocking", [&](bool on) { prefs.shielded.set(on); }, true, "Ads and trackers blocked"},
      {"passkeys", [&](bool on) { prefs.passkeys.set(on); }, false, "Sites will ask for a password instead"},
      {"passkeys", [&](bool on) { prefs.passkeys.set(on); }, true, "Passkeys offered again — reload the page"},
      {"spelling", [&](bool on) { prefs.autocorrect.set(on); }, true, "Spell checking on"},
      {"spelling", [&](bool on) { prefs.autocorrect.set(on); }, false, "Spell checking off"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.on ? " on" : " off"));
    const size_t before = browser.toast.announced().size();
    c.set(c.on);
    // With 3 toasts before, 4 are expected; with 20 before, still 20, which allows for a list that
    // is full.
    EXPECT_EQ(browser.toast.announced().size(), std::min<size_t>(before + 1, 20));
    EXPECT_EQ(lastToast(), c.told);
  }
}

// Switches that change nothing the person is told about stay quiet.
TEST_F(SettingToasts, OtherSwitchesAreQuiet) {
  prefs.autoScroll.set(true);
  prefs.bookmarksBar.set(true);
  EXPECT_TRUE(browser.toast.announced().empty());
}

// Forgetting the camera and microphone answers removes every one of them and nothing else, and says so.
TEST_F(SettingToasts, ForgottenCaptureChoicesAreTold) {
  auto& stored = Storage::defaults();
  stored.set("capture.a.example.camera", true);
  stored.set("capture.b.example.microphone", false);
  // Begins with "capture" but not with "capture.", so a match that left out the dot would wrongly
  // remove it.
  stored.set("captured.elsewhere", true);
  browser.questions.forgetCaptureChoices();
  EXPECT_FALSE(stored.boolean("capture.a.example.camera").has_value());
  EXPECT_FALSE(stored.boolean("capture.b.example.microphone").has_value());
  EXPECT_EQ(stored.boolean("captured.elsewhere"), true);
  EXPECT_EQ(lastToast(), "Camera and microphone choices forgotten");
  // The forgetting leaves this key in place, so the test takes it out itself.
  stored.remove("captured.elsewhere");
}
