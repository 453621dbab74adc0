#pragma once
#include <memory>

#include "FakePage.h"
#include "TempDir.h"
#include "core/Defaults.h"
#include "core/ManualClock.h"
#include "core/PreferenceHooks.h"
#include "core/Preferences.h"

namespace tolva::test {

// Settings of a test's own (a defaults file in a temporary folder, hooks that do nothing), a manual
// clock and the log its fake pages write to.
struct OwnSettings {
  TempDir dir;
  Defaults defaults{dir / "defaults.json"};
  PreferenceHooks hooks;
  Preferences prefs{defaults, hooks, Preferences::Environment{}};
  ManualClock clock;
  std::shared_ptr<FakePage::Log> log = std::make_shared<FakePage::Log>();
};

}  // namespace tolva::test
