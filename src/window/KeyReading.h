#pragma once
#include <gdk/gdk.h>

#include "browser/KeyRules.h"

namespace tolva {

// A key press of the toolkit as the key rules read it: the browser's roles of the modifiers, what the key
// types, and which key it is whatever the layout.
class KeyReading {
 public:
  // `event` may be null (a press made up by the program): then nothing marks its identity and the key is
  // read on the default display.
  static KeyPress from(const GdkEvent* event, guint keyval, guint keycode, GdkModifierType state);
  // What the key with this hardware code types without Shift on `layout`, or, when that is a letter of a
  // script other than Latin, on the first layout where it types a plain Latin character; lower-cased, empty
  // when the display has no such key.
  static std::string unshifted(GdkDisplay* display, guint keycode, int layout);
};

}  // namespace tolva
