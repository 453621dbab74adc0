#include "pages/WebContext.h"

#include <webkit/webkit.h>

#include <algorithm>

#include "core/Defaults.h"
#include "core/Storage.h"
#include "platform/MachineFacts.h"

namespace tolva {

namespace {

constexpr unsigned leastLimit = 1024;
constexpr unsigned mostLimit = 4096;

}  // namespace

unsigned WebContext::limitFor(std::optional<double> machineBytes) {
  if (!machineBytes || *machineBytes <= 0) return leastLimit;
  const double quarter = *machineBytes / 4 / (1024.0 * 1024.0);
  return static_cast<unsigned>(std::clamp(quarter, double(leastLimit), double(mostLimit)));
}

unsigned WebContext::limit() {
  if (auto set = Storage::defaults().number("pages.memory"); set && *set >= 1) return static_cast<unsigned>(*set);
  const MachineFacts facts = MachineFacts::read();
  return limitFor(facts.memoryBytes > 0 ? std::optional<double>(facts.memoryBytes) : std::nullopt);
}

WebKitWebContext* WebContext::shared() {
  static WebKitWebContext* const context = [] {
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, limit());
    // Stopped at the limit itself; the engine's own releasing starts at its usual fractions of it.
    webkit_memory_pressure_settings_set_kill_threshold(settings, 1.0);
    // Each of the engine's looks reads the process's whole memory map on its main thread (15–20 ms), at
    // rest too. A runaway page is caught by the program's own watch (MemoryWatch, four times a second, a
    // few microseconds a look), so the engine keeps its half-minute default for its own releasing.
    webkit_memory_pressure_settings_set_poll_interval(settings, 30.0);
    auto* made = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings, nullptr));
    webkit_memory_pressure_settings_free(settings);
    return made;
  }();
  return context;
}

}  // namespace tolva
