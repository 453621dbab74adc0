#include "browser/gestures/BrowserPull.h"

#include <memory>

#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/widget.h>

#include "browser/Browser.h"
#include "pages/Tab.h"

namespace tolva {

BrowserPull::BrowserPull(Browser& browser, Clock& clock) : browser_(browser), pull_(*this, clock) {}

void BrowserPull::attach(Gtk::Widget& stage) {
  auto scroll = Gtk::EventControllerScroll::create();
  scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
  scroll->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  // GTK tells a touchpad gesture as begin, deltas and end: the first delta after a begin is "began".
  auto fresh = std::make_shared<bool>(false);
  PagePull* pull = &pull_;
  auto* controller = scroll.get();
  scroll->signal_scroll_begin().connect([fresh] { *fresh = true; });
  scroll->signal_scroll().connect(
      [fresh, pull, controller](double dx, double dy) {
        bool precise = gtk_event_controller_scroll_get_unit(controller->gobj()) == GDK_SCROLL_UNIT_SURFACE;
        auto phase = *fresh ? PagePull::Phase::began : PagePull::Phase::changed;
        *fresh = false;
        pull->handle(PagePull::fromGtk(dx, dy, precise, phase));
        return false;  // the page scrolls as usual
      },
      false);
  scroll->signal_scroll_end().connect([fresh, pull] {
    *fresh = false;
    pull->handle(PagePull::fromGtk(0, 0, true, PagePull::Phase::ended));
  });
  stage.add_controller(scroll);
}

bool BrowserPull::canGo(bool back) const {
  Tab* tab = browser_.current();
  if (!tab || browser_.peekTab()) return false;  // a peek lies over the page: its scrolling is its own
  return back ? tab->canGoBack() : tab->canGoForward();
}

void BrowserPull::go(bool back) {
  if (back) browser_.pageCommands.goBack();
  else browser_.pageCommands.goForward();
}

}  // namespace tolva
