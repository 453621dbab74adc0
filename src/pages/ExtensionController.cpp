/*
 * Keeps one unowned controller pointer, null until set; clear it before the controller is
 * destroyed.
 */
#include "pages/ExtensionController.h"

namespace tolva {

namespace {
ExtensionController* current = nullptr;
}

ExtensionController* ExtensionController::shared() { return current; }
void ExtensionController::setShared(ExtensionController* controller) { current = controller; }

}  // namespace tolva
