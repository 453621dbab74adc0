#pragma once
#include <sigc++/trackable.h>

#include "browser/SpaceSwipe.h"

namespace Gtk {
class Widget;
}

namespace tolva {

class Browser;

// The swipe's view of the browser: positions, the offset the tab lists follow, and the switch at the end.
class BrowserSwipe : public SpaceSwipe::Host, public sigc::notifiable {
 public:
  // Points the shared swipe at this browser (the tab strip and the sidebar call it when they appear).
  static SpaceSwipe& start(Browser& browser);
  static BrowserSwipe& shared();
  // A capture-phase scroll watcher on a tab list: scroll events over it go through the shared swipe.
  static void attach(Gtk::Widget& list, Browser& browser);

  bool usesSpaces() const override;
  bool sidebar() const override;
  double sideWidth() const override;
  bool tabListHidden() const override;
  int spaceCount() const override;
  int currentPosition() const override;
  void setOffset(double points, bool animated) override;
  void setStep(int step) override;
  void finishAt(int position) override;

  Browser* browser() const { return browser_; }

 private:
  static void gone(sigc::notifiable* self);
  Browser* browser_ = nullptr;
};

}  // namespace tolva
