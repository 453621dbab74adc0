#pragma once
#include <optional>

#include "extensions/engine/ExtensionWindow.h"

namespace tolva {

// What only the window on screen knows (focus, state, frame); the window layer implements it.
class ExtensionWindowFacts {
 public:
  virtual ~ExtensionWindowFacts() = default;
  virtual bool focused() = 0;
  virtual ExtensionWindowState state() = 0;
  // None when the window is not on screen; the position only where the display gives it (not on Wayland).
  virtual std::optional<ExtensionWindowFrame> frame() = 0;
  virtual std::optional<ExtensionWindowFrame> screenFrame() = 0;
  // Brings the window to the front.
  virtual void present() = 0;
};

}  // namespace tolva
