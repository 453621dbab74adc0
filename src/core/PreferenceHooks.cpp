/*
 * Passes a relaunch request straight on to InterfaceLanguage, keeping no state.
 */
#include "core/PreferenceHooks.h"

#include "core/InterfaceLanguage.h"

namespace tolva {

void PreferenceHooks::relaunch() { InterfaceLanguage::relaunch(); }

}  // namespace tolva
