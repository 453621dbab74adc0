/*
 * Feeds scroll events over a tab list into the one shared SpaceSwipe and answers the questions it
 * asks its host. A single host object stands between them and points at one browser at a time. The
 * scroll handlers go through start() first, so the browser whose list is being scrolled becomes
 * the one that is asked and moved. During a swipe the results go into that browser's spacesModel,
 * and finishAt() makes the switch.
 */
#include "browser/BrowserSwipe.h"

#include "browser/Browser.h"
#include "core/Preferences.h"

#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/widget.h>

#include <memory>

namespace tolva {

BrowserSwipe& BrowserSwipe::shared() {
  static BrowserSwipe host;
  return host;
}

SpaceSwipe& BrowserSwipe::start(Browser& browser) {
  auto& host = shared();
  if (host.browser_ != &browser) {
    // The old browser must drop its callback, or its later destruction would run gone() and detach
    // the new browser.
    if (host.browser_) host.browser_->remove_destroy_notify_callback(&host);
    host.browser_ = &browser;
    // The browser may go first (tests make many): forget it then.
    browser.add_destroy_notify_callback(&host, &BrowserSwipe::gone);
  }
  auto& swipe = SpaceSwipe::shared();
  // Repeated even for the same browser, so the swipe has this host before it handles an event.
  swipe.start(&host);
  return swipe;
}

void BrowserSwipe::attach(Gtk::Widget& list, Browser& browser) {
  auto scroll = Gtk::EventControllerScroll::create();
  scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES | Gtk::EventControllerScroll::Flags::KINETIC);
  scroll->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  // GTK reports a touchpad gesture as begin, deltas and end, then decelerates: the first delta after a begin
  // is the gesture's "began" event.
  auto fresh = std::make_shared<bool>(false);
  Browser* b = &browser;
  // A bare pointer, because a counted reference held by the controller's own handler would keep it
  // alive for good.
  auto* controller = scroll.get();
  scroll->signal_scroll_begin().connect([fresh, b] {
    start(*b);
    *fresh = true;
  });
  scroll->signal_scroll().connect(
      [fresh, b, controller](double dx, double dy) {
        auto& swipe = start(*b);
        bool precise = gtk_event_controller_scroll_get_unit(controller->gobj()) == GDK_SCROLL_UNIT_SURFACE;
        // A begin followed by three touchpad deltas gives began, changed, changed; a wheel step
        // gives none.
        auto phase = !precise ? SpaceSwipe::Phase::none : *fresh ? SpaceSwipe::Phase::began : SpaceSwipe::Phase::changed;
        *fresh = false;
        // Returning true tells GTK the scroll was used, so the list does not scroll as well.
        return swipe.handle(SpaceSwipe::fromGtk(dx, dy, precise, phase, false, true));
      },
      false);
  scroll->signal_scroll_end().connect([fresh, b] {
    *fresh = false;
    start(*b).handle(SpaceSwipe::fromGtk(0, 0, true, SpaceSwipe::Phase::ended, false, true));
  });
  list.add_controller(scroll);
}

// Runs while the browser is being destroyed, so it only forgets the pointer and leaves the browser
// alone.
void BrowserSwipe::gone(sigc::notifiable* self) {
  auto* host = static_cast<BrowserSwipe*>(self);
  host->browser_ = nullptr;
  SpaceSwipe::shared().start(nullptr);
}

bool BrowserSwipe::usesSpaces() const { return browser_ && browser_->prefs().usesSpaces.get(); }
bool BrowserSwipe::sidebar() const { return browser_ && browser_->prefs().sidebar.get(); }
double BrowserSwipe::sideWidth() const { return browser_ ? browser_->prefs().sideWidth.get() : 232; }
// A folded list that is peeking counts as visible.
bool BrowserSwipe::tabListHidden() const { return browser_ && browser_->folded() && !browser_->peeking(); }
int BrowserSwipe::spaceCount() const { return browser_ ? static_cast<int>(browser_->spacesModel.spaces().size()) : 0; }
int BrowserSwipe::currentPosition() const { return browser_ ? browser_->spacesModel.spacePosition() : 0; }

void BrowserSwipe::setOffset(double points, bool) {
  if (browser_) browser_->spacesModel.spaceSwipe.set(points);
}

void BrowserSwipe::setStep(int step) {
  if (browser_) browser_->spacesModel.spaceStep.set(step);
}

void BrowserSwipe::finishAt(int position) {
  if (!browser_) return;
  int n = spaceCount();
  // One past the last space means a new one: with three spaces, 0 to 2 switch, 3 starts making a
  // space, and -1 or 4 only ends the making.
  if (position == n) {
    browser_->spacesModel.makingSpace.set(true);
    return;
  }
  browser_->spacesModel.makingSpace.set(false);
  // A position that no longer exists (the list shrank meanwhile) switches nowhere.
  if (position >= 0 && position < n && usesSpaces()) browser_->switchSpace(browser_->spacesModel.spaces()[position].id);
}

}  // namespace tolva
