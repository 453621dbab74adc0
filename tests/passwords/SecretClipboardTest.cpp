/*
 * Checks that SecretClipboard removes a copied secret after ninety seconds, spares whatever was
 * copied since, and counts afresh for a second copy. Time moves only by the hand-driven clock,
 * while reads of the real clipboard are asynchronous and need the test loop.
 */
#include <gtest/gtest.h>
#include <gdk/gdk.h>

#include <optional>

#include "OwnDisplay.h"
#include "TestLoop.h"
#include "core/ManualClock.h"
#include "panels/SecretClipboard.h"

namespace tolva {
namespace {

using test::TestLoop;

// The clipboard is the X server's: on the display other tests share, any of them copying something takes
// it from these cases. So they run on a display of their own.
class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gdk_display_get_default()) GTEST_SKIP() << "needs a display";
    ASSERT_FALSE(own_.name().empty()) << "Xvfb did not start";
    display_ = gdk_display_open(own_.name().c_str());
    ASSERT_NE(display_, nullptr);
    clipboard_ = gdk_display_get_clipboard(display_);
  }
  void TearDown() override {
    // A skipped or failed set-up can leave no display to close.
    if (display_) gdk_display_close(display_);
  }
  // The callback writes to locals of this call through ctx, so the loop must run until it has
  // finished. The result is nullopt when no text could be read.
  std::optional<std::string> text() {
    std::optional<std::string> out;
    bool done = false;
    struct Ctx {
      std::optional<std::string>* out;
      bool* done;
    } ctx{&out, &done};
    gdk_clipboard_read_text_async(
        clipboard_, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
          auto* c = static_cast<Ctx*>(data);
          char* t = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(src), res, nullptr);
          if (t) *c->out = t;
          g_free(t);
          *c->done = true;
        },
        &ctx);
    TestLoop::runUntil([&] { return done; });
    return out;
  }
  test::OwnDisplay own_;
  GdkDisplay* display_ = nullptr;
  GdkClipboard* clipboard_ = nullptr;
  ManualClock clock_;
};

TEST_F(Clipboard, APasswordLeavesAfterNinetySeconds) {
  SecretClipboard secret(clipboard_, &clock_);
  secret.copy("hunter2");
  EXPECT_EQ(text(), "hunter2");
  GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard_);
  EXPECT_TRUE(gdk_content_formats_contain_mime_type(formats, "x-kde-passwordManagerHint"));
  // 89 and 1 make exactly 90, so the secret goes at the ninetieth second, not after it.
  clock_.advance(89);
  EXPECT_TRUE(secret.holdsOurs());
  clock_.advance(1);
  EXPECT_FALSE(secret.holdsOurs());
  EXPECT_EQ(gdk_clipboard_get_content(clipboard_), nullptr);
  EXPECT_EQ(text(), std::nullopt);
}

TEST_F(Clipboard, SomethingCopiedSinceStays) {
  SecretClipboard secret(clipboard_, &clock_);
  secret.copy("hunter2");
  clock_.advance(30);
  gdk_clipboard_set_text(clipboard_, "a note");
  // This reaches the ninetieth second of the first copy, when the note must be left alone.
  clock_.advance(60);
  EXPECT_EQ(text(), "a note");
}

TEST_F(Clipboard, ASecondCopyIsClearedNinetySecondsAfterItself) {
  SecretClipboard secret(clipboard_, &clock_);
  secret.copy("first");
  clock_.advance(60);
  secret.copy("second");
  // Now 120 seconds after the first copy but only 60 after the second, which shows that the first
  // deadline no longer applies.
  clock_.advance(60);
  EXPECT_EQ(text(), "second");
  clock_.advance(30);
  EXPECT_EQ(text(), std::nullopt);
}

}  // namespace
}  // namespace tolva
