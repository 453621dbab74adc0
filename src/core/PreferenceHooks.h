#pragma once

#include "core/Look.h"

namespace tolva {

// What a setting change does to other parts of the browser. The program hands its own to the settings it
// makes; each answer here does nothing, so a part that is not there is simply not told.
class PreferenceHooks {
 public:
  virtual ~PreferenceHooks() = default;

  // Automation consent: whether it was given, giving it, taking it back. Without an answer the consent
  // counts as missing outside probe runs.
  virtual bool benchHasConsent() { return false; }
  virtual void benchGrantConsent() {}
  virtual void benchDeleteConsent() {}
  // The application's appearance, at start and on every change.
  virtual void applyLook(Look) {}
  // The filter-list updater takes the new refresh interval in hours.
  virtual void filterListInterval(double) {}
  // Automatic installing was switched on: install the release the updater holds back, if any.
  virtual void installIfWaiting() {}
  // fastPagesOn changed (or was set at start); the argument is its value before.
  virtual void applyPages120(bool /*previous*/) {}
  // Pages follow the spelling-correction switch.
  virtual void applyAutocorrect(bool /*on*/) {}
  // Starts the program again for a new interface language.
  virtual void relaunch() {}
};

}  // namespace tolva
