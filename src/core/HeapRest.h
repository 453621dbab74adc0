#pragma once
#include "core/Clock.h"
#include "core/Timer.h"

namespace tolva {

// While pages load, the large blocks they draw through (a frame is megabytes) are freed and taken again many
// times a second: kept inside the heap they are reused, where fresh mappings would cost thousands of page
// faults a load. Once the program has been quiet for a moment the freed memory goes back to the system.
class HeapRest {
 public:
  explicit HeapRest(Clock& clock, double quietSeconds = 3.0) : clock_(clock), quiet_(quietSeconds) {}

  // The allocator's bounds for the process: call once, before anything large is allocated.
  static void configure();
  // Something is busy: the freed memory goes back once nothing else has been for the quiet seconds.
  void busy();
  // Gives the freed memory back now.
  static void release();

 private:
  Clock& clock_;
  double quiet_;
  Timer timer_;
};

}  // namespace tolva
