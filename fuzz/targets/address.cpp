// What a person types into the address field, and the short forms of addresses shown in lists.
#include "../FuzzTarget.h"
#include "core/Address.h"

TOLVA_FUZZ_TARGET("address") {
  using namespace tolva;
  if (auto url = Address::typed(bytes)) (void)Address::shortTitle(*url);
  (void)Address::isHostLike(bytes);
  (void)Address::shortTitle(bytes);
}
