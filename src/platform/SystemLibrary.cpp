/*
 * Opens a library and looks up its functions, keeping the text of the latest failure for
 * problem().
 */
#include "platform/SystemLibrary.h"

#include <dlfcn.h>

namespace tolva {

SystemLibrary::SystemLibrary(const char* soname) {
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* error = dlerror();
    problem_ = error ? error : soname;
  }
}

void* SystemLibrary::symbol(const char* name) {
  if (!handle_) return nullptr;
  // Drops any older error, so the one read below belongs to this lookup.
  dlerror();
  void* found = dlsym(handle_, name);
  if (!found) {
    missing_ = true;
    const char* error = dlerror();
    problem_ = error ? error : name;
  }
  return found;
}

}  // namespace tolva
