/*
 * Passes the settings' consent questions straight to the keyring item; a grant's result is dropped
 * here.
 */
#include "bench/BenchConsentHooks.h"

#include "bench/BenchConsent.h"

namespace tolva {

bool BenchConsentHooks::benchHasConsent() { return BenchConsent::has(); }

void BenchConsentHooks::benchGrantConsent() { BenchConsent::grant(); }

void BenchConsentHooks::benchDeleteConsent() { BenchConsent::revoke(); }

}  // namespace tolva
