/*
 * Holds the primary selection through a 1x1 window that is never mapped, on a connection kept open
 * as long as the object lives.
 */
#include "PrimaryOwner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tolva::test {

PrimaryOwner::PrimaryOwner(const std::string& display) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return;
  display_ = x;
  window_ = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(x, XA_PRIMARY, window_, CurrentTime);
  // Setting the owner returns no usable result, so the server is asked who holds the selection
  // now.
  took_ = XGetSelectionOwner(x, XA_PRIMARY) == window_;
}

PrimaryOwner::~PrimaryOwner() {
  if (!display_) return;
  auto* x = static_cast<Display*>(display_);
  XDestroyWindow(x, window_);
  XCloseDisplay(x);
}

bool PrimaryOwner::holds() const {
  if (!display_) return false;
  auto* x = static_cast<Display*>(display_);
  return XGetSelectionOwner(x, XA_PRIMARY) == window_;
}

}  // namespace tolva::test
