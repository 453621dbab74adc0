#pragma once

#include "core/PreferenceHooks.h"

namespace tolva {

// Settings hooks whose automation consent is the Secret Service item; the rest do nothing unless a
// subclass answers them.
class BenchConsentHooks : public PreferenceHooks {
 public:
  bool benchHasConsent() override;
  void benchGrantConsent() override;
  void benchDeleteConsent() override;
};

}  // namespace tolva
