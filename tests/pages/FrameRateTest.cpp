/*
 * Checks which WebKitSettings leave the rate near sixty as the preference goes on and off.
 * FrameRate::prepare treats settings when they are made, and FrameRate::apply carries a later
 * switch over to settings that already exist. The preference lives in the shared Preferences
 * object, so the fixture turns it off around each test.
 */
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <memory>

#include "core/Preferences.h"
#include "pages/FrameRate.h"
#include "pages/PageSetup.h"
#include "pages/PageView.h"

namespace tolva {
namespace {

// Switches "pages.120" as the setting does, then tells the frame rate what it was before.
void switchTo(bool on) {
  // apply is handed just the earlier state, so it has to be read before set overwrites it.
  const bool previous = fastPagesOn();
  Preferences::shared().fastPages.set(on);
  FrameRate::apply(previous);
}

class FastPages : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FrameRate::available()) GTEST_SKIP() << "this engine has no such feature";
    switchTo(false);
  }
  // googletest runs this after a skip in SetUp too.
  void TearDown() override { switchTo(false); }
};

TEST_F(FastPages, OnlyPagesBuiltWhileItIsOnLeaveSixty) {
  WebKitSettings* before = webkit_settings_new();
  FrameRate::prepare(before);
  EXPECT_TRUE(FrameRate::nearSixty(before));

  switchTo(true);
  WebKitSettings* during = webkit_settings_new();
  FrameRate::prepare(during);
  EXPECT_FALSE(FrameRate::nearSixty(during));
  EXPECT_TRUE(FrameRate::nearSixty(before));  // not a live page: left alone

  switchTo(false);
  EXPECT_TRUE(FrameRate::nearSixty(during));
  g_object_unref(before);
  g_object_unref(during);
}

TEST_F(FastPages, TurningItOnReachesOpenPagesAndOffRestoresThem) {
  // A PageView is a widget and needs a display; the other tests use bare settings objects.
  if (!gdk_display_get_default()) GTEST_SKIP() << "needs a display";
  auto setup = PageSetup::make(false);
  auto page = std::make_unique<PageView>(setup);
  EXPECT_TRUE(FrameRate::nearSixty(setup->settings()));
  switchTo(true);
  EXPECT_FALSE(FrameRate::nearSixty(setup->settings()));
  switchTo(false);
  EXPECT_TRUE(FrameRate::nearSixty(setup->settings()));
}

TEST_F(FastPages, SettingsGoneBeforeTheSwitchIsTurnedOffAreForgotten) {
  switchTo(true);
  WebKitSettings* brief = webkit_settings_new();
  FrameRate::prepare(brief);
  // Gives up the test's own reference while the switch is still on, so the restoring pass comes
  // after it.
  g_object_unref(brief);
  WebKitSettings* kept = webkit_settings_new();
  FrameRate::prepare(kept);
  switchTo(false);  // must not touch the freed settings
  EXPECT_TRUE(FrameRate::nearSixty(kept));
  g_object_unref(kept);
}

TEST_F(FastPages, SwitchingToTheSameValueChangesNothing) {
  switchTo(true);
  WebKitSettings* settings = webkit_settings_new();
  FrameRate::prepare(settings);
  // Previous and new value are both true here, and the prepared settings must keep their rate.
  switchTo(true);
  EXPECT_FALSE(FrameRate::nearSixty(settings));
  switchTo(false);
  g_object_unref(settings);
}

}  // namespace
}  // namespace tolva
