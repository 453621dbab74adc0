#include "passwords/Reveal.h"

#include "core/Clock.h"

namespace tolva {

Reveal::Reveal(std::string host, Ask ask, Clock* clock) : host_(std::move(host)), ask_(std::move(ask)), clock_(clock) {}

Reveal::~Reveal() { *alive_ = false; }

void Reveal::toggle() {
  if (shown_) {
    hide();
    return;
  }
  if (!ask_) return;
  std::weak_ptr<bool> alive = alive_;
  ask_("show the password for " + host_, [this, alive](bool yes, const std::string& why) {
    auto a = alive.lock();
    if (!a || !*a) return;  // the row is gone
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
