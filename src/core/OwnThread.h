#pragma once
#include <functional>

namespace tolva {

// Work that may keep a thread waiting (a keyring, a large folder) on a thread of its own; what follows it
// runs on the main loop once it is done. Nothing else waits behind it.
struct OwnThread {
  static void run(std::function<void()> work, std::function<void()> done);
};

}  // namespace tolva
