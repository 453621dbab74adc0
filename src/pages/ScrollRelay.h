#pragma once
#include <sigc++/connection.h>
#include <sigc++/signal.h>

namespace tolva {

class PageView;
struct PageReport;

// Scroll positions and horizontal-swipe answers of a page ("brennoScroll"). Bodies of any other shape
// are ignored without a word.
class ScrollRelay {
 public:
  ScrollRelay() = default;
  ~ScrollRelay() { detach(); }
  ScrollRelay(const ScrollRelay&) = delete;
  ScrollRelay& operator=(const ScrollRelay&) = delete;

  void attach(PageView& page);
  void detach() { connection_.disconnect(); }
  void receive(const PageReport& report);

  sigc::signal<void(double y, double max)> scrolled;
  sigc::signal<void(bool free)> swipeAnswer;

 private:
  sigc::connection connection_;
};

}  // namespace tolva
