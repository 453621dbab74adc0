#pragma once
#include <functional>

#include "core/Look.h"

namespace tolva {

// What a setting change does to other parts of the browser. Those parts fill these in at start-up,
// before Preferences::shared() is first used; an unset hook does nothing.
struct PreferenceHooks {
  // Automation consent: whether it was given, giving it, taking it back. Without benchHasConsent the
  // consent counts as missing outside probe runs.
  std::function<bool()> benchHasConsent;
  std::function<void()> benchGrantConsent;
  std::function<void()> benchDeleteConsent;
  // The application's appearance, at start and on every change.
  std::function<void(Look)> applyLook;
  // The filter-list updater takes the new refresh interval in hours.
  std::function<void(double)> filterListInterval;
  // Automatic installing was switched on: install the release the updater holds back, if any.
  std::function<void()> installIfWaiting;
  // fastPagesOn changed (or was set at start); the argument is its value before.
  std::function<void(bool previous)> applyPages120;
  // Pages follow the spelling-correction switch.
  std::function<void(bool on)> applyAutocorrect;
  // Starts the program again for a new interface language; unset means InterfaceLanguage::relaunch().
  std::function<void()> relaunch;

  // The hooks Preferences::shared() uses.
  static PreferenceHooks& shared() {
    static PreferenceHooks hooks;
    return hooks;
  }
};

}  // namespace tolva
