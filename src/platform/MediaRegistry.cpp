#include "platform/MediaRegistry.h"

#include <dlfcn.h>
#include <glib.h>

#include <mutex>

namespace tolva {

namespace {

using Init = gboolean (*)(int*, char***, GError**);

gpointer refresh(gpointer init) {
  GError* error = nullptr;
  // Initialising reads the cache and, when plug-ins changed or there is none, scans them in a helper
  // process and writes it anew.
  if (!reinterpret_cast<Init>(init)(nullptr, nullptr, &error)) {
    g_warning("The media registry could not be refreshed: %s", error ? error->message : "unknown error");
    g_clear_error(&error);
  }
  return nullptr;
}

}  // namespace

void MediaRegistry::refreshInBackground() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The engine links the framework, so it is loaded already when there is one; a name it does not
    // bring is never loaded here.
    void* library = dlopen("libgstreamer-1.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!library) return;
    auto init = reinterpret_cast<Init>(dlsym(library, "gst_init_check"));
    if (!init) return;
    g_thread_unref(g_thread_new("media-registry", refresh, reinterpret_cast<gpointer>(init)));
  });
}

}  // namespace tolva
