#pragma once
#include <functional>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkFrameClock GdkFrameClock;

namespace tolva {

// Steps one motion of a widget on its frames: each frame it is handed the time since the one before
// (a sixtieth of a second for the first) until it says it has come to rest.
class FrameSteps {
 public:
  // Advances the motion by that many seconds; true while it still moves.
  using Step = std::function<bool(double seconds)>;

  FrameSteps() = default;
  FrameSteps(const FrameSteps&) = delete;
  FrameSteps& operator=(const FrameSteps&) = delete;
  ~FrameSteps() { stop(); }

  // From the next frame of `widget` on, unless the steps already run (the new step replaces the old).
  void start(GtkWidget* widget, Step step);
  void stop();
  bool running() const { return id_ != 0; }

 private:
  static int tick(GtkWidget* widget, GdkFrameClock* clock, void* self);

  GtkWidget* widget_ = nullptr;
  unsigned id_ = 0;
  long long lastFrame_ = 0;
  Step step_;
};

}  // namespace tolva
