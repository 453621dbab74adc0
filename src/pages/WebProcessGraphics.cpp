#include "pages/WebProcessGraphics.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <strings.h>

namespace tolva {

namespace {

// GTK 4.16 moved the switch from the debugging flags to a variable of its own.
constexpr unsigned disableSince = 16;

bool openable(const std::filesystem::path& device) { return ::access(device.c_str(), R_OK | W_OK) == 0; }

}  // namespace

bool WebProcessGraphics::softwareOnly(std::string_view alwaysSoftware, bool gpuDevice) {
  const std::string value(alwaysSoftware);
  for (const char* yes : {"1", "true", "y", "yes"})
    if (strcasecmp(value.c_str(), yes) == 0) return true;
  return !gpuDevice;
}

bool WebProcessGraphics::gpuDevicePresent() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
    if (entry.path().filename().string().starts_with("renderD") && openable(entry.path())) return true;
  return openable("/dev/nvidiactl");
}

const char* WebProcessGraphics::variable(unsigned minor) { return minor >= disableSince ? "GDK_DISABLE" : "GDK_DEBUG"; }

std::string WebProcessGraphics::withGLOff(unsigned minor, std::string_view current) {
  const std::string_view flag = minor >= disableSince ? "gl" : "gl-disable";
  std::string value(current);
  for (std::size_t start = 0; start <= value.size();) {
    std::size_t end = value.find_first_of(",: ", start);
    if (end == std::string::npos) end = value.size();
    if (std::string_view(value).substr(start, end - start) == flag) return value;
    start = end + 1;
  }
  if (!value.empty()) value += ',';
  return value += flag;
}

bool WebProcessGraphics::software() {
  static const bool decided = [] {
    const char* alwaysSoftware = g_getenv("LIBGL_ALWAYS_SOFTWARE");
    return softwareOnly(alwaysSoftware ? alwaysSoftware : "", gpuDevicePresent());
  }();
  return decided;
}

void WebProcessGraphics::prepareProcesses() {
  if (!software()) return;
  const unsigned minor = gtk_get_minor_version();
  const char* name = variable(minor);
  const char* current = g_getenv(name);
  g_setenv(name, withGLOff(minor, current ? current : "").c_str(), TRUE);
}

void WebProcessGraphics::prepareSettings(WebKitSettings* settings) {
  if (software()) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace tolva
