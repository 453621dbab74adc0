/*
 * Decides whether GL has to run on the processor. here() feeds the environment variable and the
 * device probe into decide(), where a yes-word outranks a present GPU, and keeps the answer for
 * the process's life.
 */
#include "platform/SoftwareGL.h"

#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace tolva {

namespace {

bool openable(const std::filesystem::path& device) { return ::access(device.c_str(), R_OK | W_OK) == 0; }

}  // namespace

bool SoftwareGL::decide(std::string_view alwaysSoftware, bool gpuDevice) {
  const std::string value(alwaysSoftware);
  for (const char* yes : {"1", "true", "y", "yes"})
    if (strcasecmp(value.c_str(), yes) == 0) return true;
  return !gpuDevice;
}

bool SoftwareGL::gpuDevicePresent(const std::filesystem::path& devices) {
  std::error_code error;
  // A missing folder sets error, which ends the loop at once and leaves the answer to the control
  // device.
  for (std::filesystem::directory_iterator it(devices, error), end; !error && it != end; it.increment(error))
    if (it->path().filename().string().starts_with("renderD") && openable(it->path())) return true;
  return openable("/dev/nvidiactl");
}

bool SoftwareGL::here() {
  static const bool decided = [] {
    const char* alwaysSoftware = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    return decide(alwaysSoftware ? alwaysSoftware : "", gpuDevicePresent());
  }();
  return decided;
}

}  // namespace tolva
