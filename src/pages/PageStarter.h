#pragma once

namespace tolva {

class Tab;

// Where a tab whose page needs a web process of its own waits its turn to start one. Starting a process
// holds the main thread until it is launched, so the browser starts them one at a time while the person
// is not typing; the tab calls start() when its turn comes. Implemented by the browser's PageStarts.
class PageStarter {
 public:
  virtual ~PageStarter() = default;
  // The tab now waits (Tab::waiting() is set).
  virtual void ask(Tab& tab) = 0;
  // The tab no longer waits: its page went before its turn came.
  virtual void forget(const Tab& tab) = 0;
};

}  // namespace tolva
