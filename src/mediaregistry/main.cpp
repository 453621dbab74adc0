// tolva-media-registry: brings the media framework's cache of plug-ins up to date, in a process of its own,
// so the registry the framework reads into memory while it checks never stays in the browser.
// Exit status 0 when the framework started (the cache is current), 1 when it is missing or failed.
#include <dlfcn.h>

int main() {
  // Opened by name, as the engine links it: a system without the framework has nothing to refresh.
  void* library = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) return 1;
  using Init = int (*)(int*, char***, void**);
  auto init = reinterpret_cast<Init>(dlsym(library, "gst_init_check"));
  // Initialising reads the cache and, when plug-ins changed or there is none, scans them in the
  // framework's helper process and writes it anew.
  return init && init(nullptr, nullptr, nullptr) ? 0 : 1;
}
