/*
 * Checks that the newest content of a file wins, whether the queue's worker or the caller writes
 * it, and that a manual clock runs work only when advanced.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TempDir.h"
#include "core/AtomicFile.h"
#include "core/ManualClock.h"
#include "core/WriteQueue.h"

using namespace tolva;

TEST(WriteQueue, NewerWriteAlwaysWins) {
  test::TempDir dir;
  auto file = dir / "session.json";
  WriteQueue queue;
  std::atomic<bool> release{false};
  // Hold the worker inside an older encode while the newer, synchronous save goes through.
  queue.write(dir / "other.json", [&] {
    while (!release) std::this_thread::yield();
    return std::string("other");
  });
  queue.write(file, [] { return std::string("old"); });
  // Released from another thread, so that `writeNow` may wait for the worker without hanging the
  // test.
  std::thread unblock([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release = true;
  });
  ASSERT_TRUE(queue.writeNow(file, "new"));
  unblock.join();
  queue.flush();
  EXPECT_EQ(*AtomicFile::read(file), "new");
  EXPECT_EQ(*AtomicFile::read(dir / "other.json"), "other");

  for (int i = 0; i < 50; ++i) queue.write(file, [i] { return std::to_string(i); });
  queue.flush();
  EXPECT_EQ(*AtomicFile::read(file), "49");
}

TEST(ManualClock, RunsDueWorkInOrderAndHonoursCancel) {
  ManualClock clock;
  std::vector<int> ran;
  auto a = clock.after(1.2, [&] { ran.push_back(1); });
  auto b = clock.after(0.5, [&] { ran.push_back(2); });
  auto c = clock.after(1.0, [&] { ran.push_back(3); });
  c.cancel();
  {
    // The handle goes out of scope at once, and that alone cancels the work: 4 never runs.
    auto dropped = clock.after(0.1, [&] { ran.push_back(4); });
  }
  // At 1.1 only the work due at 0.5 runs: 1.0 was cancelled and 1.2 is still ahead.
  clock.advance(1.1);
  EXPECT_EQ(ran, (std::vector<int>{2}));
  EXPECT_TRUE(a.pending());
  clock.advance(0.1);
  EXPECT_EQ(ran, (std::vector<int>{2, 1}));
  EXPECT_FALSE(a.pending());
}
