#include "platform/MediaRegistry.h"

#include <dlfcn.h>
#include <gio/gio.h>

#include <mutex>
#include <string>

#include "core/Storage.h"

namespace tolva {

void MediaRegistry::refreshInBackground() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The engine links the framework, so it is loaded already when there is one.
    void* library = dlopen("libgstreamer-1.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!library) return;
    dlclose(library);
    const auto helper = Storage::helper("tolva-media-registry");
    if (helper.empty()) return;
    const std::string program = helper.string();
    const char* argv[] = {program.c_str(), nullptr};
    GError* error = nullptr;
    GSubprocess* running = g_subprocess_newv(argv, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                                &error);
    if (!running) {
      g_warning("The media registry could not be refreshed: %s", error ? error->message : "unknown error");
      g_clear_error(&error);
      return;
    }
    // Reaped when it ends; the reference goes then.
    g_subprocess_wait_async(running, nullptr, +[](GObject* source, GAsyncResult* result, gpointer) {
      g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr);
      g_object_unref(source);
    }, nullptr);
  });
}

}  // namespace tolva
