/*
 * Connects touchpad and wheel scrolling over the tab lists to the space swipe, and carries out
 * what the swipe decides. Events go from attach into swipe_, which calls back through the host
 * methods: setOffset moves glide_, and finishAt switches the space. While glide_ moves, a chain of
 * one-shot timers advances it and publishes each value to spacesModel.spaceSwipe.
 */
#include "browser/gestures/BrowserSwipe.h"

#include "browser/Browser.h"
#include "core/Preferences.h"

#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/widget.h>

#include <memory>

namespace tolva {

BrowserSwipe::BrowserSwipe(Browser& browser, Clock& clock) : browser_(browser), clock_(clock), swipe_(clock) {
  // The host is handed over in the body, when glide_ and frame_, declared after swipe_, already
  // exist.
  swipe_.start(this);
}

void BrowserSwipe::attach(Gtk::Widget& list) {
  auto scroll = Gtk::EventControllerScroll::create();
  scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES | Gtk::EventControllerScroll::Flags::KINETIC);
  scroll->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  // GTK reports a touchpad gesture as begin, deltas and end, then decelerates: the first delta after a begin
  // is the gesture's "began" event.
  auto fresh = std::make_shared<bool>(false);
  SpaceSwipe* swipe = &swipe_;
  // A raw pointer, because a counted one held by the controller's own handler would keep the
  // controller alive for good.
  auto* controller = scroll.get();
  scroll->signal_scroll_begin().connect([fresh] { *fresh = true; });
  scroll->signal_scroll().connect(
      [fresh, swipe, controller](double dx, double dy) {
        bool precise = gtk_event_controller_scroll_get_unit(controller->gobj()) == GDK_SCROLL_UNIT_SURFACE;
        // A wheel notch has no gesture around it, so it gets no phase even if a begin was just
        // seen.
        auto phase = !precise ? SpaceSwipe::Phase::none : *fresh ? SpaceSwipe::Phase::began : SpaceSwipe::Phase::changed;
        *fresh = false;
        // The result tells GTK whether the event is used up; in the capture phase, true keeps it
        // from the list below.
        return swipe->handle(SpaceSwipe::fromGtk(dx, dy, precise, phase, false, true));
      },
      false);
  scroll->signal_scroll_end().connect([fresh, swipe] {
    *fresh = false;
    swipe->handle(SpaceSwipe::fromGtk(0, 0, true, SpaceSwipe::Phase::ended, false, true));
  });
  list.add_controller(scroll);
}

bool BrowserSwipe::usesSpaces() const { return browser_.prefs().usesSpaces.get(); }
bool BrowserSwipe::sidebar() const { return browser_.prefs().sidebar.get(); }
double BrowserSwipe::sideWidth() const { return browser_.prefs().sideWidth.get(); }
bool BrowserSwipe::tabListHidden() const { return browser_.sidebar.folded() && !browser_.sidebar.peeking(); }
int BrowserSwipe::spaceCount() const { return static_cast<int>(browser_.spacesModel.spaces().size()); }
int BrowserSwipe::currentPosition() const { return browser_.spacesModel.spacePosition(); }

void BrowserSwipe::setOffset(double points, Slide how) {
  switch (how) {
    case Slide::now: glide_.jump(points); break;
    case Slide::commit: glide_.ease(points, SpaceSwipe::commitSeconds, Easing::out()); break;
    case Slide::back: glide_.spring(points, AnimatedValue::quick); break;
  }
  browser_.spacesModel.spaceSwipe.set(glide_.value());
  // A jump is finished at once, so a frame left from an earlier slide is dropped.
  if (!glide_.moving()) {
    frame_.cancel();
    return;
  }
  // A slide that is redirected midway keeps the pending frame and its start time, so two timer
  // chains never run side by side.
  if (!frame_.pending()) {
    lastFrame_ = clock_.now();
    frame_ = clock_.after(frame, [this] { nextFrame(); });
  }
}

void BrowserSwipe::nextFrame() {
  const double now = clock_.now();
  // Advances by the time really passed: a frame that comes 0.05 s late in the chain still leaves
  // the slide on schedule.
  glide_.advance(now - lastFrame_);
  lastFrame_ = now;
  browser_.spacesModel.spaceSwipe.set(glide_.value());
  if (glide_.moving()) frame_ = clock_.after(frame, [this] { nextFrame(); });
}

void BrowserSwipe::setStep(int step) {
  browser_.spacesModel.spaceStep.set(step);
}

void BrowserSwipe::finishAt(int position) {
  int n = spaceCount();
  // One past the last space stands for making a new one: with 3 spaces, positions 0 to 2 switch
  // and 3 sets makingSpace.
  if (position == n) {
    browser_.spacesModel.makingSpace.set(true);
    return;
  }
  browser_.spacesModel.makingSpace.set(false);
  // A position that no longer exists (the list shrank meanwhile) switches nowhere.
  if (position >= 0 && position < n && usesSpaces()) browser_.spaces.switchTo(browser_.spacesModel.spaces()[position].id);
}

}  // namespace tolva
