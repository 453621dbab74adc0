/*
 * Opens connections until the display refuses one and keeps them all, so `press` can send its key
 * through the first of them.
 */
#include "DisplayCrowd.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tolva::test {

DisplayCrowd::DisplayCrowd(const std::string& display) {
  // X servers take a few hundred clients; this stops well beyond any of them.
  for (int i = 0; i < 4096; ++i) {
    Display* one = XOpenDisplay(display.c_str());
    if (!one) break;
    held_.push_back(one);
  }
}

DisplayCrowd::~DisplayCrowd() { leave(); }

bool DisplayCrowd::press(const std::string& key) {
  if (held_.empty()) return false;
  auto* display = static_cast<Display*>(held_.front());
  const KeySym sym = XStringToKeysym(key.c_str());
  // Only the key's code is sent, without modifiers, so "A" presses the same key as "a".
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
  if (!code) return false;
  const bool sent = XTestFakeKeyEvent(display, code, True, CurrentTime) && XTestFakeKeyEvent(display, code, False, CurrentTime);
  XSync(display, False);
  return sent;
}

void DisplayCrowd::leave() {
  for (void* one : held_) XCloseDisplay(static_cast<Display*>(one));
  // Emptying the list lets the destructor call this again without closing a connection twice.
  held_.clear();
}

}  // namespace tolva::test
