// Work put off to the end of the current turn runs even while the next frame is always due, as it is
// when something animates on a loaded machine; a plain idle callback would wait behind the frames.
#include <gtest/gtest.h>

#include <glib.h>
#include <sigc++/trackable.h>
#include <sigc++/adaptors/track_obj.h>

#include <memory>

#include "core/Soon.h"

using tolva::Soon;

namespace {

// A source always ready at GTK's drawing priority, as the frame clock is when painting a frame takes
// longer than the frame.
struct EndlessFrames {
  int frames = 0;
  guint id = g_timeout_add_full(
      G_PRIORITY_HIGH_IDLE + 20, 0,
      [](gpointer data) -> gboolean {
        ++static_cast<EndlessFrames*>(data)->frames;
        return G_SOURCE_CONTINUE;
      },
      this, nullptr);
  ~EndlessFrames() { g_source_remove(id); }
};

void turns(int count) {
  for (int i = 0; i < count; ++i) g_main_context_iteration(nullptr, FALSE);
}

}  // namespace

TEST(Soon, RunsWhileFramesFollowOneAnother) {
  bool idle = false, soon = false;
  {
    EndlessFrames frames;
    g_idle_add_once([](gpointer data) { *static_cast<bool*>(data) = true; }, &idle);
    Soon::run([&soon] { soon = true; });
    turns(50);
    EXPECT_TRUE(soon);
    EXPECT_GT(frames.frames, 0);
    EXPECT_FALSE(idle) << "the frames never left a turn free, so a plain idle callback waited";
  }
  // Once the frames stop, the idle callback runs too (and nothing is left queued).
  turns(5);
  EXPECT_TRUE(idle);
}

TEST(Soon, WorkOfAGoneObjectIsDropped) {
  int ran = 0;
  auto owner = std::make_unique<sigc::trackable>();
  Soon::run(sigc::track_obj([&ran] { ++ran; }, *owner));
  Soon::run([&ran] { ++ran; });
  owner.reset();
  turns(5);
  EXPECT_EQ(ran, 1);
}
