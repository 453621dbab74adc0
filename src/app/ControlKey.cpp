/*
 * Reads the keyboard's modifier state through the default display's seat at the moment of the
 * call; with no display, seat or keyboard the answer is false.
 */
#include "app/ControlKey.h"

#include <gdkmm/device.h>
#include <gdkmm/display.h>
#include <gdkmm/seat.h>

namespace tolva {

bool ControlKey::held() {
  auto display = Gdk::Display::get_default();
  auto seat = display ? display->get_default_seat() : nullptr;
  auto keyboard = seat ? seat->get_keyboard() : nullptr;
  return keyboard && (keyboard->get_modifier_state() & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK;
}

}  // namespace tolva
