/*
 * Where SoftwareGL reports software GL, this turns GL off by two routes: an environment variable
 * that processes started later inherit, and a policy on each settings object handed in. Elsewhere
 * both calls leave things untouched.
 */
#include "pages/WebProcessGraphics.h"

#include "platform/SoftwareGL.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace tolva {

namespace {

// GTK 4.16 moved the switch from the debugging flags to a variable of its own.
constexpr unsigned disableSince = 16;

}  // namespace

const char* WebProcessGraphics::variable(unsigned minor) { return minor >= disableSince ? "GDK_DISABLE" : "GDK_DEBUG"; }

std::string WebProcessGraphics::withGLOff(unsigned minor, std::string_view current) {
  const std::string_view flag = minor >= disableSince ? "gl" : "gl-disable";
  std::string value(current);
  // Compares whole entries, so a longer word that merely contains the flag does not count. For
  // minor 16, "vulkan,gl" is found at position 7 and returned unchanged, while "vulkan" becomes
  // "vulkan,gl".
  for (std::size_t start = 0; start <= value.size();) {
    std::size_t end = value.find_first_of(",: ", start);
    if (end == std::string::npos) end = value.size();
    if (std::string_view(value).substr(start, end - start) == flag) return value;
    start = end + 1;
  }
  if (!value.empty()) value += ',';
  return value += flag;
}

void WebProcessGraphics::prepareProcesses() {
  if (!SoftwareGL::here()) return;
  const unsigned minor = gtk_get_minor_version();
  const char* name = variable(minor);
  const char* current = g_getenv(name);
  // Overwriting is harmless to flags already set, since the new value is built from the current
  // one.
  g_setenv(name, withGLOff(minor, current ? current : "").c_str(), TRUE);
}

void WebProcessGraphics::prepareSettings(WebKitSettings* settings) {
  if (SoftwareGL::here()) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace tolva
