#pragma once
#include <optional>

#include "browser/gestures/PagePull.h"
#include "core/Published.h"

namespace Gtk {
class Widget;
}

namespace tolva {

class Browser;

// The pull's view of one browser: the current tab's history, and the indicator the stage draws.
class BrowserPull : public PagePull::Host {
 public:
  BrowserPull(Browser& browser, Clock& clock);
  BrowserPull(const BrowserPull&) = delete;
  BrowserPull& operator=(const BrowserPull&) = delete;

  PagePull& gesture() { return pull_; }
  // A capture-phase scroll watcher on the page area; the page still scrolls as usual.
  void attach(Gtk::Widget& stage);

  Published<std::optional<PagePull::Pull>> shown;

  bool canGo(bool back) const override;
  void go(bool back) override;
  void show(const std::optional<PagePull::Pull>& pull) override { shown.set(pull); }

 private:
  Browser& browser_;
  PagePull pull_;
};

}  // namespace tolva
