/*
 * Asks the owner before showing a password and sets a timer that hides it again, with changed
 * emitted on the way in and out.
 */
#include "passwords/Reveal.h"

#include "core/Clock.h"

namespace tolva {

Reveal::Reveal(std::string host, Ask ask, Clock* clock) : host_(std::move(host)), ask_(std::move(ask)), clock_(clock) {}

Reveal::~Reveal() { lifetime_.end(); }

void Reveal::toggle() {
  if (shown_) {
    hide();
    return;
  }
  if (!ask_) return;
  // The answer may come after this object is destroyed, so the callback tests the token before
  // touching any member.
  auto alive = lifetime_.token();
  ask_("show the password for " + host_, [this, alive](bool yes, const std::string& why) {
    if (alive.expired()) return;  // the row is gone
    if (!yes && !why.empty()) refused.emit(why);
    revealed(yes);
  });
}

void Reveal::revealed(bool yes) {
  if (!yes) return;
  shown_ = true;
  Clock& clock = clock_ ? *clock_ : Clock::main();
  hiding_ = clock.after(15.0, [this] {
    shown_ = false;
    changed.emit();
  });
  changed.emit();
}

void Reveal::hide() {
  hiding_.cancel();
  if (!shown_) return;
  shown_ = false;
  changed.emit();
}

}  // namespace tolva
